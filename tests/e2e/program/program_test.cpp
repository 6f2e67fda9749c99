#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "program_run.h"

// The program as an operator starts it: it takes no arguments and reads no
// environment of its own, so nothing given to it turns it into anything but the
// window with its event loop.

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vextan::test::ProgramRun;
using TempDir = vextan::test::ScratchDir;

// Screenshots were once a mode of the program, chosen by VEXTAN_SCREENSHOTS; they are
// a tool of their own now. The program started with that variable and with
// arguments still shows its splash and window and runs until it is ended, writing
// nothing.
TEST(Program, IgnoresArgumentsAndTheScreenshotVariableAndRunsItsWindow) {
    TempDir pictures;
    TempDir config;
    ProgramRun program("vextan", {"--screenshots", pictures.path.string()},
                       {"VEXTAN_SCREENSHOTS=" + pictures.path.string(),
                        "XDG_CONFIG_HOME=" + config.path.string(), "QT_QPA_PLATFORM=offscreen"},
                       ProgramRun::Errors::Inherited);
    // The splash window stands for 2 s; the screenshot mode used to end soon after.
    const std::optional<int> ended = program.awaitEnd(6s);
    EXPECT_FALSE(ended.has_value())
        << "the program ended by itself, with status " << ended.value_or(0);
    EXPECT_TRUE(fs::is_empty(pictures.path)) << "the program wrote into " << pictures.path;
}

}  // namespace
