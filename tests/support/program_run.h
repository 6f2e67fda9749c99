#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

// The programs of this build as a test runs them: each trouble fails the test.

namespace vextan::test {

/// Fails the running test with `why`.
inline void failTest(const std::string& why) { ADD_FAILURE() << why; }

/// The program `name` of this build, run with `args` (and `env` added); standard
/// error on a pipe, or on a pseudo-terminal with `errors` Terminal.
class ProgramRun : public ChildProcess {
public:
    ProgramRun(const std::string& name, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}, Errors errors = Errors::Pipe)
        : ChildProcess(programPath(name), args, env, errors, failTest) {}
};

/// The emulator program with `args`, its troubles failing the test.
class EmulatorRun : public EmulatorProcess {
public:
    explicit EmulatorRun(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {},
                         std::chrono::milliseconds pathWait = std::chrono::seconds(20))
        : EmulatorProcess(args, failTest, env, pathWait) {}
};

/// The lines of a program's output, without their newlines.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

/// Writes `text` to `path`, replacing what was there.
inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

/// `args` with a guard time of 500 ms, for the emulator program that vextan-cli
/// talks to. The program's guard wait before "+++" is at least 1.0 s, and the emulator
/// program times bytes when it reads them: against exactly 1000 ms the margin would be
/// a few milliseconds, and a busy machine that holds the emulator back for a moment
/// would cost the "+++". Half the guard time leaves 500 ms; the guard time itself is
/// tested on the virtual clock.
inline std::vector<std::string> withHalfSecondGuard(std::vector<std::string> args) {
    args.insert(args.end(), {"--guard-time", "500"});
    return args;
}

}  // namespace vextan::test
