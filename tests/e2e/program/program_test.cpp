#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "program_run.h"

// The program as an operator starts it: it takes no arguments of its own beyond
// --help and --version and reads no environment of its own, so nothing given to it
// turns it into anything but the window with its event loop, or a clear refusal.

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vextan::test::ProgramRun;
using TempDir = vextan::test::ScratchDir;

// Screenshots were once a mode of the program, chosen by VEXTAN_SCREENSHOTS; they are
// a tool of their own now. The program started with that variable still shows its
// splash and window and runs until it is ended, writing nothing.
TEST(Program, IgnoresTheScreenshotVariableAndRunsItsWindow) {
    TempDir pictures;
    TempDir config;
    ProgramRun program("vextan", {"-platform", "offscreen"},
                       {"VEXTAN_SCREENSHOTS=" + pictures.path.string(),
                        "XDG_CONFIG_HOME=" + config.path.string(), "QT_QPA_PLATFORM=offscreen"},
                       ProgramRun::Errors::Inherited);
    // The splash window stands for 2 s; the screenshot mode used to end soon after.
    const std::optional<int> ended = program.awaitEnd(6s);
    EXPECT_FALSE(ended.has_value())
        << "the program ended by itself, with status " << ended.value_or(0);
    EXPECT_TRUE(fs::is_empty(pictures.path)) << "the program wrote into " << pictures.path;
}

struct Ending {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    const char* out;  ///< the start of standard output
    const char* err;  ///< standard error, whole
};

// Each of these ends at once, before any window or splash, and needs no display.
class ProgramEnds : public ::testing::TestWithParam<Ending> {};

TEST_P(ProgramEnds, WithItsStatusAndOneClearLine) {
    const Ending& e = GetParam();
    std::vector<std::string> env = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    env.insert(env.end(), e.env.begin(), e.env.end());
    ProgramRun program("vextan", e.args, env);
    EXPECT_EQ(program.finish(20s), e.status);
    EXPECT_EQ(program.out().rfind(e.out, 0), 0U) << program.out();
    EXPECT_EQ(program.err(), e.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramEnds,
    ::testing::Values(
        Ending{"Help", {"--help"}, {}, 0, "usage: vextan [QT OPTION ...]\n", ""},
        Ending{"Version", {"--version"}, {}, 0, "vextan 1.", ""},
        Ending{"UnknownOption",
               {"--bogus"},
               {},
               2,
               "",
               "vextan: unknown option: --bogus\nTry 'vextan --help' for the usage.\n"},
        Ending{"Argument",
               {"settings.json"},
               {},
               2,
               "",
               "vextan: unexpected argument: settings.json\nTry 'vextan --help' for the usage.\n"},
        Ending{"NoDisplaySet",
               {},
               {},
               1,
               "",
               "vextan: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is "
               "set; vextan-cli works without one\n"},
        // A display that is named but cannot be reached: Qt would abort (134).
        Ending{"DisplayUnreachable",
               {},
               {"DISPLAY=:97", "XDG_RUNTIME_DIR=/tmp"},
               1,
               "",
               "vextan: the window cannot open: no display could be reached (DISPLAY=:97, "
               "WAYLAND_DISPLAY=); vextan-cli works without one\n"}),
    [](const ::testing::TestParamInfo<Ending>& p) { return std::string(p.param.name); });

}  // namespace
