#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "by_register.h"
#include "child_process.h"
#include "core_app.h"
#include "fake_window.h"
#include "link/port_names.h"
#include "plain_panels.h"
#include "pressed.h"
#include "procedures/procedures.h"
#include "registers/core.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_port.h"

// Read, Write and Restore in real time, through the real Qt serial adapter and event
// pump, against the emulator program on a pseudo-terminal. What the panel showed
// after a read-back must be what the emulator saved in its state file.

namespace vextan {
namespace {

using vextan::test::hexOf;

namespace fs = std::filesystem;

const std::string kKey = "00112233445566778899AABBCCDDEEFF";

/// The value a hex field stands for, as the modem shows it: the text after "0x"
/// without the blanks of unfilled positions and without leading zeros.
std::string hexOf(const HexField& field) {
    std::string value = field.text().substr(2);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    const auto digit = value.find_first_not_of('0');
    return digit == std::string::npos ? (value.empty() ? value : "0") : value.substr(digit);
}

std::string indexOf(const ListField& list) { return std::to_string(list.index()); }

/// The saved settings that the panel of `family` stands for, as NAME=VALUE pairs.
std::map<std::string, std::string> settingsShown(const PlainPanels& f, const std::string& family) {
    static const std::array<std::pair<const char*, const char*>, 6> kD6D7{
        {{"0", "0"}, {"1", "0"}, {"0", "1"}, {"1", "1"}, {"0", "7"}, {"0", "4"}}};
    static const std::array<std::pair<const char*, const char*>, 4> kCsRt{
        {{"0", "0"}, {"0", "2"}, {"3", "0"}, {"4", "0"}}};
    std::map<std::string, std::string> s;
    if (family == "24") {
        const auto flow = kD6D7.at(static_cast<std::size_t>(f.list("flow24List").index()));
        s = {{"CH", f.list("channel24List").text()},
             {"ID", hexOf(f.hex("networkId24Edit"))},
             {"DH", hexOf(f.hex("destHigh24Edit"))},
             {"DL", hexOf(f.hex("destLow24Edit"))},
             {"MY", hexOf(f.hex("sourceAddress24Edit"))},
             {"PL", indexOf(f.list("power24List"))},
             {"BD", indexOf(f.list("dataRate24List"))},
             {"NB", indexOf(f.list("parity24List"))},
             {"D6", flow.first},
             {"D7", flow.second},
             {"EE", indexOf(f.list("encryption24List"))},
             {"KY", "set"}};
    } else if (family == "868") {
        const auto flow = kD6D7.at(static_cast<std::size_t>(f.list("flow868List").index()));
        s = {{"ID", hexOf(f.hex("networkId868Edit"))},
             {"DH", hexOf(f.hex("destHigh868Edit"))},
             {"DL", hexOf(f.hex("destLow868Edit"))},
             {"PL", indexOf(f.list("power868List"))},
             {"BD", indexOf(f.list("dataRate868List"))},
             {"NB", indexOf(f.list("parity868List"))},
             {"D6", flow.first},
             {"D7", flow.second},
             {"EE", indexOf(f.list("encryption868List"))},
             {"KY", "set"}};
    } else {
        const auto flow = kCsRt.at(static_cast<std::size_t>(f.list("flow920List").index()));
        s = {{"HP", f.list("hoppingChannelList").text()},
             {"ID", hexOf(f.hex("networkId920Edit"))},
             {"DT", hexOf(f.hex("address920Edit"))},
             {"PL", indexOf(f.list("power920List"))},
             {"BD", indexOf(f.list("dataRate920List"))},
             {"NB", indexOf(f.list("parity920List"))},
             {"CS", flow.first},
             {"RT", flow.second},
             {"RP", "28"}};
    }
    return s;
}

/// The settings in the emulator's state file, without its family lines.
std::map<std::string, std::string> settingsSaved(const fs::path& file) {
    std::ifstream in(file);
    std::map<std::string, std::string> s;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq);
        if (name == "family" || name == "series") continue;
        s[name] = line.substr(eq + 1);
    }
    return s;
}

/// The window of plain fields on the real port and pump, and a fresh emulator with a
/// state file in a folder of its own.
class PtyProcedures {
public:
    explicit PtyProcedures(std::vector<std::string> args) {
        std::string tmpl = (fs::temp_directory_path() / "vextan-proc-XXXXXX").string();
        m_dir = ::mkdtemp(tmpl.data());
        stateFile = m_dir / "modem.state";
        args.push_back("--state");
        args.push_back(stateFile.string());
        // The program's guard wait before "+++" lasts at least 1.0 s, so against a
        // modem that wants exactly 1000 ms of silence the margin can be a few
        // milliseconds; the emulator program times bytes when it reads them, and a
        // busy machine that holds it back for a moment would cost the "+++". A guard
        // time of 500 ms leaves half a second for that and keeps these tests about the
        // procedures, not about scheduling; the guard time itself is tested on the
        // virtual clock.
        args.push_back("--guard-time");
        args.push_back("500");
        m_emulator = std::make_unique<test::EmulatorProcess>(args, error);
        pump.setTickHandler([this] { core.channel.onTick(); });
        editPcLine([this](PcLine& line) { line.port = m_emulator->path(); });
    }
    ~PtyProcedures() {
        core.connection.close();
        m_emulator.reset();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    PtyProcedures(const PtyProcedures&) = delete;
    PtyProcedures& operator=(const PtyProcedures&) = delete;

    /// The operator changes the PC lists (handed over as the window hands them).
    template <class Change>
    void editPcLine(Change change) {
        PcLine line = core.connection.line();
        change(line);
        core.connection.takeLine(line);
    }

    /// Runs an entry point the way the window does: one exchange, errors to the box.
    bool run(const std::function<bool(Core&)>& handler) {
        bool result = false;
        core.exchange([&] { result = handler(core); });
        return result;
    }

    // First: the timer and the port need the application object.
    QCoreApplication& app = test::coreApp();
    std::string error;
    fs::path stateFile;
    QtSerialPort port;
    QtEventPump pump;
    sim::FakeWindow win;
    PlainPanels form;
    Core core{port, pump, win, form.fields, PortNames("/nonexistent")};

private:
    fs::path m_dir;
    std::unique_ptr<test::EmulatorProcess> m_emulator;
};

/// The whole communication window, a line each, for a failure message.
std::string logOf(const sim::FakeWindow& win) {
    std::string text;
    for (const std::string& line : win.lines) text += line + "\n";
    for (const std::string& message : win.messages) text += "[message] " + message + "\n";
    return text;
}

struct FamilyEdit {
    const char* name;
    const char* family;
    std::vector<std::string> args;
    test::PanelValues edit;
    friend void PrintTo(const FamilyEdit& e, std::ostream* os) { *os << e.name; }
};

class PtyReadWriteTest : public ::testing::TestWithParam<FamilyEdit> {};

TEST_P(PtyReadWriteTest, ReadEditWriteReadBackAndTheStateFileHoldsWhatThePanelShows) {
    const FamilyEdit& e = GetParam();
    PtyProcedures rig(e.args);
    ASSERT_TRUE(rig.error.empty()) << rig.error;
    ASSERT_TRUE(rig.core.guarded([&] { rig.core.connection.open(); }));

    ASSERT_TRUE(rig.run(readClicked)) << logOf(rig.win);
    test::fillPanel(rig.form, rig.core.modemFamily, e.edit);
    ASSERT_TRUE(rig.run(writeClicked)) << logOf(rig.win);
    const auto shownBeforeReadBack = settingsShown(rig.form, e.family);

    test::scramblePanels(rig.form);
    ASSERT_TRUE(rig.run(readClicked)) << logOf(rig.win);

    const auto shown = settingsShown(rig.form, e.family);
    EXPECT_EQ(shown, shownBeforeReadBack);
    EXPECT_EQ(settingsSaved(rig.stateFile), shown);
    EXPECT_TRUE(rig.win.errors.empty());
    EXPECT_EQ(rig.win.messages, (std::vector<std::string>{"Reading modem settings complete!",
                                                          "Writing modem settings complete!",
                                                          "Reading modem settings complete!"}));
}

INSTANTIATE_TEST_SUITE_P(Families, PtyReadWriteTest,
                         ::testing::Values(FamilyEdit{"Band24",
                                                      "24",
                                                      {"--family", "24", "--series", "3"},
                                                      {{"ATCH", "18"},
                                                       {"ATID", "0x2222"},
                                                       {"ATDH", "0x13A200"},
                                                       {"ATDL", "0x40A1B2C3"},
                                                       {"ATMY", "0xBEEF"},
                                                       {"ATPL", 1},
                                                       {"ATNB", 2},
                                                       {"ATD6D7", 4},
                                                       {"ATEE", 1},
                                                       {"ATKY", "0x" + kKey}}},
                                           FamilyEdit{"Band868",
                                                      "868",
                                                      {"--family", "868"},
                                                      {{"ATID", "0x1234"},
                                                       {"ATDH", "0x1"},
                                                       {"ATDL", "0xABCD"},
                                                       {"ATPL", 2},
                                                       {"ATNB", 1},
                                                       {"ATD6D7", 5},
                                                       {"ATEE", 1},
                                                       {"ATKY", "0x" + kKey}}},
                                           FamilyEdit{"Band920",
                                                      "920",
                                                      {"--family", "920"},
                                                      {{"ATHP", "4"},
                                                       {"ATID", "0x0100"},
                                                       {"ATDT", "0xFFFF"},
                                                       {"ATPL", 0},
                                                       {"ATNB", 3},
                                                       {"ATCSRT", 2}}}),
                         [](const ::testing::TestParamInfo<FamilyEdit>& p) {
                             return std::string(p.param.name);
                         });

TEST(PtyRestore, ModemAt19200EvenComesBackAt9600NoParityAndSavesTheFactoryValues) {
    PtyProcedures rig({"--family", "868", "--baud", "19200", "--parity", "even"});
    ASSERT_TRUE(rig.error.empty()) << rig.error;
    rig.editPcLine([](PcLine& line) {
        line.baud = "19200";
        line.parity = "EVEN";
    });
    ASSERT_TRUE(rig.core.guarded([&] { rig.core.connection.open(); }));
    ASSERT_TRUE(rig.run(readClicked)) << logOf(rig.win);
    hexOf(rig.form, 868, "ATKY").setText("0x" + kKey);

    ASSERT_TRUE(rig.run(restoreClicked)) << logOf(rig.win);

    EXPECT_EQ(rig.win.pcLine.baud, "9600");
    EXPECT_EQ(rig.win.pcLine.parity, "NONE");
    EXPECT_EQ(rig.core.connection.line().baud, "9600");
    test::scramblePanels(rig.form);
    ASSERT_TRUE(rig.run(readClicked)) << logOf(rig.win);
    const std::map<std::string, std::string> factory{
        {"ID", "7FFF"}, {"DH", "0"}, {"DL", "FFFF"}, {"PL", "4"}, {"BD", "3"},
        {"NB", "0"},    {"D6", "0"}, {"D7", "0"},    {"EE", "0"}, {"KY", "set"}};
    EXPECT_EQ(settingsShown(rig.form, "868"), factory);
    EXPECT_EQ(settingsSaved(rig.stateFile), factory);
    EXPECT_TRUE(rig.win.errors.empty());
}

}  // namespace
}  // namespace vextan
