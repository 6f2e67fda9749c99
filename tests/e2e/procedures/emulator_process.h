#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

// The emulator program on its own pseudo-terminal, for the real-time tests and the
// benchmark of the procedures.

namespace vextan::e2e {

/// $VEXTAN_BIN_DIR/vextan-emulator, as ctest sets it; else the program of this build.
inline std::string emulatorProgram() {
    if (const char* dir = std::getenv("VEXTAN_BIN_DIR"); dir != nullptr && dir[0] != '\0') {
        return std::string(dir) + "/vextan-emulator";
    }
#ifdef VEXTAN_EMULATOR_BUILT
    return VEXTAN_EMULATOR_BUILT;
#else
    return "build/bin/vextan-emulator";
#endif
}

/// One run of the emulator program, stopped (SIGTERM, then SIGKILL) when destroyed.
class EmulatorProcess {
public:
    /// Starts the program with `args`; `error` tells why when path() is empty.
    EmulatorProcess(const std::vector<std::string>& args, std::string& error) {
        const std::string exe = emulatorProgram();
        if (::access(exe.c_str(), X_OK) != 0) {
            error = "cannot run " + exe + " (build vextan-emulator, or set VEXTAN_BIN_DIR)";
            return;
        }
        int out[2];
        if (::pipe(out) != 0) {
            error = "cannot make a pipe";
            return;
        }
        // Built before the fork: the child only calls async-signal-safe functions.
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_out = out[0];
        m_path = firstLine(std::chrono::seconds(20));
        if (m_path.empty()) error = "the emulator printed no terminal path";
    }

    ~EmulatorProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            for (int i = 0; i < 200 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++i) {
                ::usleep(10'000);
            }
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) ::close(m_out);
    }

    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    /// The pseudo-terminal the program answers on.
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    std::string firstLine(std::chrono::milliseconds wait) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char c = 0;
            if (::read(m_out, &c, 1) != 1) break;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return {};
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_path;
};

}  // namespace vextan::e2e
