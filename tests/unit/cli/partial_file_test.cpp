/*
 * Runs the write and verify commands against a simulated modem with settings files that hold only
 * part of a family's fields, and loads such files straight into the settings fields. For write,
 * the commands the modem recorded are compared with the full expected sequence; for verify, the
 * exit code and the printed differences are. The remaining tests call the settings file functions
 * directly to show which fields count as held and when a file is complete.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "by_name.h"
#include "by_register.h"
#include "cli/session.h"
#include "cli_run.h"
#include "fake_window.h"
#include "link/port_names.h"
#include "modem_peer.h"
#include "plain_panels.h"
#include "registers/settings_file.h"
#include "sim.h"

// A settings file that holds only some fields, as a template does: what write and
// verify send and compare, and what loading it leaves in the other fields.

namespace vextan {
namespace {

using vextan::test::hexOf;
using vextan::test::labelOf;
using vextan::test::listOf;

using vextan::test::ByName;
using vextan::test::TempFile;

using emulator::Family;

// Only the identity is set; the registers keep the simulator's defaults until a test presets them.
emulator::ModemConfig modemOf(Family family) {
    emulator::ModemConfig config;
    config.identity = emulator::defaultIdentity(family, 1);
    return config;
}

struct CliRun {
    int code = 0;
    std::string out;
    std::string err;
    std::vector<std::string> commands;  // as the modem heard them, without CR
};

// The caller owns the peer, so it can preset registers before the run. The commands are copied
// from all the exchanges the modem holds, which is why each run in these tests gets a new peer.
CliRun runCli(sim::ModemPeer& peer, const std::vector<std::string>& args) {
    vextan::test::Cli cli;
    CliRun run;
    run.code = cli.run(peer, args);
    run.out = cli.out;
    run.err = cli.err;
    for (const auto& exchange : peer.modem().exchanges()) run.commands.push_back(exchange.command);
    return run;
}

// One settings file, given as its JSON text, and the register commands that writing it must send.
struct WriteCase {
    const char* name;
    Family family;
    const char* file;
    // After the identification's "+++", "ATHV", "ATCN": hex fields go at their full
    // width, blanks and all, as the window sends them.
    std::vector<std::string> written;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class PartialWrite : public ::testing::TestWithParam<WriteCase> {};

// Only the file's registers go out, in the family's write order whatever the file's
// order; identity and status values in the file are never written.
TEST_P(PartialWrite, SendsTheFilesRegistersInWriteOrderThenSaves) {
    const WriteCase& c = GetParam();
    TempFile file(c.file);
    sim::ModemPeer peer(modemOf(c.family));
    const CliRun run = runCli(peer, {"write", file.path()});
    ASSERT_EQ(run.code, 0) << run.err;
    // The identification is a command mode session of its own, closed by ATCN, so a second "+++"
    // opens the one that writes. ATWR has to come before the last ATCN, while the modem still
    // takes commands.
    std::vector<std::string> expected{"+++", "ATHV", "ATCN", "+++"};
    expected.insert(expected.end(), c.written.begin(), c.written.end());
    expected.insert(expected.end(), {"ATWR", "ATCN"});
    EXPECT_EQ(run.commands, expected);
}

// In the first case the file has ATPL before ATID, yet ATID goes out first, with "12" filled up to
// four places. ATDL is eight wide, so "BEEF" gets four blanks. The single value 4 of ATD6D7
// becomes two commands, ATD60 and ATD77. The key is recorded as 32 asterisks, one for each hex
// digit, so that case proves that a key was sent but not which one. The last case shows that a
// partial file brings no further register with it.
INSTANTIATE_TEST_SUITE_P(
    SettingsFile, PartialWrite,
    ::testing::Values(WriteCase{"two_fields_out_of_order",
                                Family::Band868,
                                R"({"family":868,"ATPL":2,"ATID":"12"})",
                                {"ATID12  ", "ATPL2"}},
                      WriteCase{
                          "identity_is_never_written",
                          Family::Band868,
                          R"({"family":868,"ATVR":"9","ATHV":"1D05","ATSHSL":"1","ATTP":"1°C",)"
                          R"("ATDC":"1%","model":"X","ATDL":"BEEF"})",
                          {"ATDLBEEF    "}},
                      WriteCase{"pair_and_text_list",
                                Family::Band24,
                                R"({"family":24,"ATD6D7":4,"ATCH":"D"})",
                                {"ATCHD", "ATD60", "ATD77"}},
                      WriteCase{"key_only",
                                Family::Band24,
                                R"({"family":24,"ATKY":"00112233445566778899AABBCCDDEEFF"})",
                                {"ATKY********************************"}},
                      WriteCase{"no_fixed_register_for_a_template",
                                Family::Band920,
                                R"({"family":920,"ATDT":"5"})",
                                {"ATDT5   "}}),
    ByName{});

TEST(PartialFile, LoadingFillsOnlyTheFieldsTheFileHolds) {
    sim::Pump pump;
    sim::FakeWindow win;
    PlainPanels form;
    // The fields start with values that differ from the file's, so both a wrongly loaded and a
    // wrongly cleared field would show.
    hexOf(form, 868, "ATID").setText("0x7FFF");
    hexOf(form, 868, "ATDL").setText("0xFFFF");
    listOf(form, 868, "ATPL").setIndex(4);
    labelOf(form, 868, "ATSHSL").setText("13A20040A1B2C3");
    const auto file = parseSettingsFile(R"({"family":868,"ATID":"12","ATSHSL":"99"})");
    ASSERT_TRUE(file);
    ASSERT_TRUE(loadSettings(*file, form.fields));
    // The loaded "12" is padded with blanks to the field's four places after the 0x.
    EXPECT_EQ(hexOf(form, 868, "ATID").text(), "0x12  ");
    // Only the value is compared, because this field is wider than four digits and may hold blanks
    // behind it.
    EXPECT_EQ(hexOf(form, 868, "ATDL").text().substr(0, 6), "0xFFFF");
    EXPECT_EQ(listOf(form, 868, "ATPL").index(), 4);
    EXPECT_EQ(labelOf(form, 868, "ATSHSL").text(), "13A20040A1B2C3") << "identity must not load";
}

TEST(PartialFile, CompletenessAndHeldFields) {
    const auto partial = parseSettingsFile(R"({"family":920,"ATID":"1","ATHV":"2301"})");
    ASSERT_TRUE(partial);
    EXPECT_FALSE(isComplete(*partial));
    EXPECT_TRUE(holdsField(*partial, "ATID"));
    // ATHV is in the file, but as an identity value it does not count as a held field.
    EXPECT_FALSE(holdsField(*partial, "ATHV"));
    EXPECT_FALSE(holdsField(*partial, "ATRP"));
    EXPECT_FALSE(holdsField(*partial, "ATPL"));
    // The selection is a predicate on register names; an empty one means that nothing is filtered.
    const auto selection = fileSelection(*partial);
    ASSERT_TRUE(selection);
    EXPECT_TRUE(selection("ATID"));
    EXPECT_FALSE(selection("ATDT"));

    const auto full = parseSettingsFile(
        R"({"family":920,"ATHP":"0","ATID":"3332","ATDT":"0","ATPL":4,"ATBD":3,"ATNB":0,)"
        R"("ATCSRT":0})");
    ASSERT_TRUE(full);
    // A file is complete without identity values; this one holds none.
    EXPECT_TRUE(isComplete(*full));
    EXPECT_FALSE(fileSelection(*full)) << "a full file writes the whole sequence";
}

// Verify compares the fields of the file only: the modem's other settings may be
// anything.
TEST(PartialFile, VerifyComparesOnlyTheFilesFields) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    // The modem holds "12" and the file "0012": the values are compared as numbers, so leading
    // zeros make no difference. The preset DL is not in the file and must not be reported.
    ASSERT_TRUE(peer.modem().preset("ID", "12"));
    ASSERT_TRUE(peer.modem().preset("DL", "1"));
    TempFile same(R"({"family":868,"ATID":"0012"})");
    const CliRun equal = runCli(peer, {"verify", same.path()});
    EXPECT_EQ(equal.code, 0) << equal.err;
    EXPECT_EQ(equal.out, "");

    sim::ModemPeer other(modemOf(Family::Band868));
    ASSERT_TRUE(other.modem().preset("ID", "13"));
    const CliRun differs = runCli(other, {"verify", same.path()});
    // A difference gives exit code 1 and goes to the output, not the error text. The file's side
    // is printed with its four digits and the modem's as it answered.
    EXPECT_EQ(differs.code, 1);
    EXPECT_EQ(differs.out, "Network ID: panel 0x0012, modem 0x13\n");
}

}  // namespace
}  // namespace vextan
