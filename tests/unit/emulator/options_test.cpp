#include "tools/emulator/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "by_name.h"

// The emulator program's command line: each option, the rules between options, and
// what the program prints and returns for a command line it cannot run.

namespace vextan::emulator::tool {
namespace {

/// argv for a command line, the program name first.
class Argv {
public:
    explicit Argv(const std::vector<std::string>& args) : m_args{"vextan-emulator"} {
        m_args.insert(m_args.end(), args.begin(), args.end());
        for (auto& a : m_args) m_pointers.push_back(a.data());
        m_pointers.push_back(nullptr);
    }
    [[nodiscard]] int argc() const { return static_cast<int>(m_args.size()); }
    char** argv() { return m_pointers.data(); }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_pointers;
};

/// What the options come to, in plain values, so that a case states all of it.
struct Summary {
    Family family = Family::Band24;
    int series = 1;
    std::string hv = "1846";
    std::string fw = "10CD";
    std::string serialHigh = "13A200";
    std::string serialLow = "40A1B2C3";
    Micros guard = 1'000'000;
    Micros commandTimeout = 10'000'000;
    std::optional<std::uint32_t> baudIndex;
    std::optional<Parity> parity;
    std::optional<int> temperature;
    std::optional<std::uint32_t> dutyCycle;
    std::string stateFile;
    std::string transcriptFile;
    std::string link;
    std::string portsDir;
    bool help = false;

    bool operator==(const Summary&) const = default;
    friend void PrintTo(const Summary& s, std::ostream* os) {
        *os << "family " << familyCode(s.family) << " series " << s.series << " hv " << s.hv
            << " fw " << s.fw << " serial " << s.serialHigh << ':' << s.serialLow << " guard "
            << s.guard << " timeout " << s.commandTimeout << " baud index "
            << (s.baudIndex ? std::to_string(*s.baudIndex) : "-") << " parity "
            << (s.parity ? std::to_string(static_cast<int>(*s.parity)) : "-") << " temperature "
            << (s.temperature ? std::to_string(*s.temperature) : "-") << " duty cycle "
            << (s.dutyCycle ? std::to_string(*s.dutyCycle) : "-") << " state '" << s.stateFile
            << "' transcript '" << s.transcriptFile << "' link '" << s.link << "' ports dir '"
            << s.portsDir << "' help " << s.help;
    }
};

Summary summarise(const Options& o) {
    const Identity& id = o.config.identity;
    Summary s;
    s.family = id.family;
    s.series = id.series;
    s.hv = id.hardwareVersion;
    s.fw = id.firmwareVersion;
    s.serialHigh = id.serialHigh;
    s.serialLow = id.serialLow;
    s.guard = o.config.guardTime;
    s.commandTimeout = o.config.commandTimeout;
    s.baudIndex = o.baudIndex;
    s.parity = o.parity;
    s.temperature = o.temperature;
    s.dutyCycle = o.dutyCycle;
    s.stateFile = o.stateFile;
    s.transcriptFile = o.transcriptFile;
    s.link = o.link;
    s.portsDir = o.portsDir;
    s.help = o.help;
    return s;
}

struct Good {
    const char* name;
    std::vector<std::string> args;
    std::function<void(Summary&)> change;  ///< from the defaults to what is expected
    friend void PrintTo(const Good& g, std::ostream* os) { *os << g.name; }
};

using vextan::test::ByName;

std::vector<Good> goodCases() {
    return {
        {"defaults", {}, [](Summary&) {}},
        {"family_868",
         {"--family", "868"},
         [](Summary& s) {
             s.family = Family::Band868;
             s.series = 0;
             s.hv = "1D44";
             s.fw = "8075";
         }},
        {"family_2_4_with_equals",
         {"--family=2.4", "--series=2"},
         [](Summary& s) {
             s.series = 2;
             s.hv = "2D45";
             s.fw = "1122";
         }},
        {"family_unknown_any_case",
         {"--family", "UNKNOWN"},
         [](Summary& s) {
             s.family = Family::Unknown;
             s.series = 0;
             s.hv = "5A5A";
             s.fw = "1000";
         }},
        {"series_ignored_off_2_4",
         {"--family", "920", "--series", "3"},
         [](Summary& s) {
             s.family = Family::Band920;
             s.series = 0;
             s.hv = "2345";
             s.fw = "1012";
         }},
        {"hv_sets_family_and_series",
         {"--hv", "2E01"},
         [](Summary& s) {
             s.series = 2;
             s.hv = "2E01";
             s.fw = "1122";
         }},
        {"hv_series_3_code",
         {"--hv", "424B", "--family", "24", "--series", "3"},
         [](Summary& s) {
             s.series = 3;
             s.hv = "424B";
             s.fw = "2064";
         }},
        {"hv_868_with_series_given",
         {"--series", "2", "--hv", "1D05", "--family", "868"},
         [](Summary& s) {
             s.family = Family::Band868;
             s.series = 0;
             s.hv = "1D05";
             s.fw = "8075";
         }},
        {"hv_of_no_family_is_unknown",
         {"--hv", "9999"},
         [](Summary& s) {
             s.family = Family::Unknown;
             s.series = 0;
             s.hv = "9999";
             s.fw = "1000";
         }},
        {"fw_and_serial",
         {"--fw", "ABCD", "--serial", "13a200:0"},
         [](Summary& s) {
             s.fw = "ABCD";
             s.serialHigh = "13a200";
             s.serialLow = "0";
         }},
        {"serial_eight_digits_each",
         {"--serial=FFFFFFFF:00000000"},
         [](Summary& s) {
             s.serialHigh = "FFFFFFFF";
             s.serialLow = "00000000";
         }},
        {"baud_lowest", {"--baud", "1200"}, [](Summary& s) { s.baudIndex = 0; }},
        {"baud_highest", {"--baud=115200"}, [](Summary& s) { s.baudIndex = 7; }},
        {"baud_19200_920",
         {"--family", "920", "--baud", "19200"},
         [](Summary& s) {
             s.family = Family::Band920;
             s.series = 0;
             s.hv = "2345";
             s.fw = "1012";
             s.baudIndex = 4;
         }},
        {"parity_each_name_any_case",
         {"--parity", "Mark"},
         [](Summary& s) { s.parity = Parity::Mark; }},
        {"parity_space", {"--parity=space"}, [](Summary& s) { s.parity = Parity::Space; }},
        {"parity_none", {"--parity", "none"}, [](Summary& s) { s.parity = Parity::None; }},
        {"guard_and_timeout_lowest",
         {"--guard-time", "1", "--command-timeout", "1"},
         [](Summary& s) {
             s.guard = 1'000;
             s.commandTimeout = 1'000;
         }},
        {"guard_and_timeout_highest",
         {"--guard-time=60000", "--command-timeout=3600000"},
         [](Summary& s) {
             s.guard = 60'000'000;
             s.commandTimeout = 3'600'000'000;
         }},
        {"temperature_and_duty_cycle_limits",
         {"--temperature", "-4095", "--duty-cycle", "65535"},
         [](Summary& s) {
             s.temperature = -4095;
             s.dutyCycle = 65535;
         }},
        {"link_lowest", {"--link", "COM1"}, [](Summary& s) { s.link = "com1"; }},
        {"link_highest_lower_case", {"--link=com255"}, [](Summary& s) { s.link = "com255"; }},
        {"files_and_ports_dir",
         {"--state", "m.state", "--transcript=t.txt", "--ports-dir", "/tmp/ports"},
         [](Summary& s) {
             s.stateFile = "m.state";
             s.transcriptFile = "t.txt";
             s.portsDir = "/tmp/ports";
         }},
        {"value_that_looks_like_an_option",
         {"--fw", "--state"},
         [](Summary& s) { s.fw = "--state"; }},
        {"later_option_wins",
         {"--baud", "1200", "--baud", "4800"},
         [](Summary& s) { s.baudIndex = 2; }},
        {"help", {"--help"}, [](Summary& s) { s.help = true; }},
        {"help_short", {"-h"}, [](Summary& s) { s.help = true; }},
        {"help_ends_the_reading", {"--help", "--bogus"}, [](Summary& s) { s.help = true; }},
    };
}

class GoodCommandLine : public ::testing::TestWithParam<Good> {};

TEST_P(GoodCommandLine, GivesItsOptions) {
    const Good& g = GetParam();
    Argv argv(g.args);
    std::string error;
    const auto options = parseOptions(argv.argc(), argv.argv(), error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(error, "");
    Summary expected;
    g.change(expected);
    EXPECT_EQ(summarise(*options), expected);
}

INSTANTIATE_TEST_SUITE_P(Emulator, GoodCommandLine, ::testing::ValuesIn(goodCases()), ByName{});

struct Bad {
    const char* name;
    std::vector<std::string> args;
    const char* error;
    friend void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }
};

class BadCommandLine : public ::testing::TestWithParam<Bad> {};

TEST_P(BadCommandLine, IsRefusedWithItsReason) {
    const Bad& b = GetParam();
    Argv argv(b.args);
    std::string error;
    EXPECT_FALSE(parseOptions(argv.argc(), argv.argv(), error).has_value());
    EXPECT_EQ(error, b.error);
}

constexpr const char* kBadBaud =
    "bad value '1234' for --baud (1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200)";

INSTANTIATE_TEST_SUITE_P(
    Emulator, BadCommandLine,
    ::testing::Values(
        Bad{"operand", {"stray"}, "unexpected argument 'stray'"},
        Bad{"short_option", {"-x"}, "unexpected argument '-x'"},
        Bad{"missing_value", {"--family", "868", "--state"}, "--state needs a value"},
        Bad{"unknown_option", {"--speed", "9600"}, "unknown option --speed"},
        Bad{"unknown_option_with_equals", {"--speed=9600"}, "unknown option --speed"},
        Bad{"option_swallows_help", {"--bogus", "--help"}, "unknown option --bogus"},
        Bad{"family", {"--family", "433"}, "bad value '433' for --family"},
        Bad{"family_empty", {"--family="}, "bad value '' for --family"},
        Bad{"series_zero", {"--series", "0"}, "bad value '0' for --series"},
        Bad{"series_four", {"--series", "4"}, "bad value '4' for --series"},
        Bad{"series_not_a_number", {"--series", "2x"}, "bad value '2x' for --series"},
        Bad{"serial_without_colon", {"--serial", "13A200"}, "bad value '13A200' for --serial"},
        Bad{"serial_empty_low", {"--serial", "13A200:"}, "bad value '13A200:' for --serial"},
        Bad{"serial_nine_digits",
            {"--serial", "123456789:0"},
            "bad value '123456789:0' for --serial"},
        Bad{"serial_not_hex", {"--serial", "13A200:4G"}, "bad value '13A200:4G' for --serial"},
        Bad{"temperature_too_high",
            {"--temperature", "4096"},
            "bad value '4096' for --temperature"},
        Bad{"duty_cycle_negative", {"--duty-cycle", "-1"}, "bad value '-1' for --duty-cycle"},
        Bad{"duty_cycle_too_high", {"--duty-cycle", "65536"}, "bad value '65536' for --duty-cycle"},
        Bad{"baud_unknown_rate", {"--baud", "1234"}, kBadBaud},
        Bad{"baud_not_a_number",
            {"--baud=9600.0"},
            "bad value '9600.0' for --baud (1200, 2400, 4800, 9600, 19200, 38400, 57600 or "
            "115200)"},
        Bad{"parity_number", {"--parity", "1"}, "bad value '1' for --parity"},
        Bad{"guard_zero", {"--guard-time", "0"}, "bad value '0' for --guard-time"},
        Bad{"guard_too_long", {"--guard-time", "60001"}, "bad value '60001' for --guard-time"},
        Bad{"timeout_zero", {"--command-timeout", "0"}, "bad value '0' for --command-timeout"},
        Bad{"timeout_too_long",
            {"--command-timeout", "3600001"},
            "bad value '3600001' for --command-timeout"},
        Bad{"link_zero", {"--link", "COM0"}, "bad value 'COM0' for --link (COM1 to COM255)"},
        Bad{"link_too_high",
            {"--link", "COM256"},
            "bad value 'COM256' for --link (COM1 to COM255)"},
        Bad{"link_leading_zero",
            {"--link", "COM01"},
            "bad value 'COM01' for --link (COM1 to COM255)"},
        Bad{"link_plus", {"--link", "com+1"}, "bad value 'com+1' for --link (COM1 to COM255)"},
        Bad{"link_no_number", {"--link", "COM"}, "bad value 'COM' for --link (COM1 to COM255)"},
        Bad{"link_other_name",
            {"--link", "ttyS1"},
            "bad value 'ttyS1' for --link (COM1 to COM255)"},
        Bad{"hv_against_family",
            {"--hv", "1846", "--family", "868"},
            "--hv 1846 does not fit the --family or --series given"},
        Bad{"hv_against_family_given_first",
            {"--family", "24", "--hv", "2345"},
            "--hv 2345 does not fit the --family or --series given"},
        Bad{"hv_against_series",
            {"--hv", "2D45", "--series", "1"},
            "--hv 2D45 does not fit the --family or --series given"},
        Bad{"unknown_hv_against_family",
            {"--hv", "9999", "--family", "24"},
            "--hv 9999 does not fit the --family or --series given"},
        Bad{"baud_on_unknown_family",
            {"--family", "unknown", "--baud", "9600"},
            "--baud and --parity need a modem of a known family"},
        Bad{"parity_on_unknown_hv",
            {"--parity", "odd", "--hv", "9999"},
            "--baud and --parity need a modem of a known family"},
        Bad{"baud_115200_on_920",
            {"--baud", "115200", "--family", "920"},
            "a 920 MHz modem does not run at 115200 baud"},
        Bad{"baud_115200_on_920_hv",
            {"--hv", "2345", "--baud=115200"},
            "a 920 MHz modem does not run at 115200 baud"}),
    ByName{});

/// One run of readCommandLine with what it printed.
struct Read {
    CommandLine line;
    std::string out;
    std::string err;
};

Read read(const std::vector<std::string>& args) {
    Argv argv(args);
    std::ostringstream out;
    std::ostringstream err;
    Read r{readCommandLine(argv.argc(), argv.argv(), out, err), "", ""};
    r.out = out.str();
    r.err = err.str();
    return r;
}

TEST(EmulatorCommandLine, MistakeExitsTwoWithTheReasonAndAHint) {
    const Read r = read({"--family", "868", "--baud", "1234"});
    EXPECT_FALSE(r.line.options.has_value());
    EXPECT_EQ(r.line.exitCode, 2);
    EXPECT_EQ(r.err,
              "vextan-emulator: " + std::string(kBadBaud) + "\nTry 'vextan-emulator --help'.\n");
    EXPECT_EQ(r.out, "");
}

TEST(EmulatorCommandLine, HelpPrintsTheUsageAndExitsZero) {
    const Read r = read({"--family", "868", "--help"});
    EXPECT_FALSE(r.line.options.has_value());
    EXPECT_EQ(r.line.exitCode, 0);
    EXPECT_EQ(r.out, usage());
    EXPECT_EQ(r.err, "");
    for (const char* option :
         {"--family", "--series", "--hv", "--fw", "--serial", "--temperature", "--duty-cycle",
          "--baud", "--parity", "--guard-time", "--command-timeout", "--state", "--transcript",
          "--link COMn", "--ports-dir", "--help"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
}

TEST(EmulatorCommandLine, GoodLineGivesOptionsAndPrintsNothing) {
    const Read r = read({"--family", "868", "--guard-time", "300"});
    ASSERT_TRUE(r.line.options.has_value());
    EXPECT_EQ(r.line.options->config.identity.family, Family::Band868);
    EXPECT_EQ(r.line.options->config.guardTime, 300'000);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

struct AirCase {
    std::vector<std::string> args;
    const char* error;  ///< empty: taken
};

TEST(AirOptions, TakeANameALossAndADelay) {
    Argv argv({"--air", "bench", "--air-loss", "12.5", "--air-delay=50"});
    std::string error;
    const auto o = parseOptions(argv.argc(), argv.argv(), error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->air, "bench");
    EXPECT_DOUBLE_EQ(o->airLossPercent, 12.5);
    EXPECT_EQ(o->airDelay, 50'000U);
    const std::vector<AirCase> bad{
        {{"--air-loss", "5"}, "--air-loss and --air-delay need --air"},
        {{"--air", "x", "--air-loss", "101"}, "bad value '101' for --air-loss (0 to 100)"},
        {{"--air", "x", "--air-loss", "-1"}, "bad value '-1' for --air-loss (0 to 100)"},
        {{"--air", "x", "--air-loss", "5%"}, "bad value '5%' for --air-loss (0 to 100)"},
        {{"--air", "x", "--air-delay", "60001"}, "bad value '60001' for --air-delay (0 to 60000)"},
        {{"--air="}, "bad value '' for --air"},
    };
    for (const AirCase& c : bad) {
        Argv a(c.args);
        std::string e;
        EXPECT_FALSE(parseOptions(a.argc(), a.argv(), e)) << c.error;
        EXPECT_EQ(e, c.error);
    }
    for (const char* rate : {"250 kbit/s", "24 kbit/s", "50 kbit/s"}) {
        EXPECT_NE(usage().find(rate), std::string::npos) << rate;
    }
}

}  // namespace
}  // namespace vextan::emulator::tool
