#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// The program as an operator starts it: it takes no arguments and reads no
// environment of its own, so nothing given to it turns it into anything but the
// window with its event loop.

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// $VEXTAN_BIN_DIR/vextan, as ctest sets it; else the program of this build.
std::string program() {
    if (const char* dir = std::getenv("VEXTAN_BIN_DIR"); dir != nullptr && dir[0] != '\0') {
        return std::string(dir) + "/vextan";
    }
    return VEXTAN_PROGRAM_BUILT;
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "vextan-prog-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Screenshots were once a mode of the program, chosen by VEXTAN_SCREENSHOTS; they are
// a tool of their own now. The program started with that variable and with
// arguments still shows its splash and window and runs until it is ended, writing
// nothing.
TEST(Program, IgnoresArgumentsAndTheScreenshotVariableAndRunsItsWindow) {
    const std::string exe = program();
    ASSERT_EQ(::access(exe.c_str(), X_OK), 0) << "cannot run " << exe;
    TempDir pictures;
    TempDir config;
    const std::string screenshots = "VEXTAN_SCREENSHOTS=" + pictures.path.string();
    const std::string home = "XDG_CONFIG_HOME=" + config.path.string();
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>("--screenshots"),
                            const_cast<char*>(pictures.path.c_str()), nullptr};
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::putenv(const_cast<char*>(screenshots.c_str()));
        ::putenv(const_cast<char*>(home.c_str()));
        ::putenv(const_cast<char*>("QT_QPA_PLATFORM=offscreen"));
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    // The splash window stands for 2 s; the screenshot mode used to end soon after.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 60 && ended == 0; ++i) {
        std::this_thread::sleep_for(100ms);
        ended = ::waitpid(pid, &status, WNOHANG);
    }
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    EXPECT_EQ(ended, 0) << "the program ended by itself, with status " << status;
    EXPECT_TRUE(fs::is_empty(pictures.path)) << "the program wrote into " << pictures.path;
}

}  // namespace
