#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/port_lock.h"
#include "program_run.h"

// Two emulator programs on one air, each on its own pseudo-terminal, and vextan-cli's
// compare, pair and link-test between them, in real time. Each run is bounded.

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vextan::test::EmulatorRun;
using vextan::test::ProgramRun;
using TempDir = vextan::test::ScratchDir;

/// Two emulator programs on the air in `dir`, with a guard time of 500 ms (see the
/// other end-to-end tests of vextan-cli for why).
struct TwoEmulators {
    TwoEmulators(const TempDir& dir, std::vector<std::string> argsA, std::vector<std::string> argsB)
        : a(with(dir, std::move(argsA))),
          b(with(dir, std::move(argsB))),
          ptyA(a.path()),
          ptyB(b.path()) {}

    static std::vector<std::string> with(const TempDir& dir, std::vector<std::string> args) {
        args = vextan::test::withHalfSecondGuard(std::move(args));
        args.insert(args.end(), {"--air", (dir.path / "air").string()});
        return args;
    }

    /// vextan-cli with `args`, the first port and the second in place of A and B;
    /// its exit code, its output in `out` and `err`.
    int cli(std::vector<std::string> args, std::string& out, std::string& err) {
        for (std::string& arg : args) {
            if (arg == "A") arg = ptyA;
            if (arg == "B") arg = ptyB;
            if (arg == "port:A") arg = "port:" + ptyA;
            if (arg == "port:B") arg = "port:" + ptyB;
        }
        ProgramRun run("vextan-cli", args);
        const int code = run.finish(60s);
        out = run.out();
        err = run.err();
        return code;
    }

    EmulatorRun a;
    EmulatorRun b;
    std::string ptyA;
    std::string ptyB;
};

TEST(TwoModemsOnOneAir, LinkTestCarriesEveryFrameBothWays) {
    TempDir dir;
    TwoEmulators modems(dir, {"--family", "868"}, {"--family", "868"});
    ASSERT_FALSE(modems.ptyA.empty());
    ASSERT_FALSE(modems.ptyB.empty());
    std::string out;
    std::string err;
    EXPECT_EQ(modems.cli({"link-test", "--port", "A", "--to", "B", "--count", "10"}, out, err), 0)
        << err;
    EXPECT_NE(out.find("sent 10, received 10, lost 0, corrupted 0"), std::string::npos) << out;
    EXPECT_NE(out.rfind("sent 10, received 10, lost 0, corrupted 0"),
              out.find("sent 10, received 10"));
}

// A hang-up (a closed terminal or SSH session) ends a link test as SIGTERM does: with
// the report so far, and both ports closed, their locks released.
TEST(TwoModemsOnOneAir, AHangUpEndsALinkTestAndReleasesBothPorts) {
    TempDir dir;
    TwoEmulators modems(dir, {"--family", "868"}, {"--family", "868"});
    ASSERT_FALSE(modems.ptyA.empty());
    ASSERT_FALSE(modems.ptyB.empty());
    std::vector<std::string> locks;
    for (const std::string& pty : {modems.ptyA, modems.ptyB}) {
        locks.push_back(vextan::portlock::lockPath(pty, vextan::portlock::standardFolders()));
        ::unlink(locks.back().c_str());  // the pseudo-terminal is new
    }
    ProgramRun run("vextan-cli",
                   {"link-test", "--port", modems.ptyA, "--to", modems.ptyB, "--duration", "60"});
    // Both ports held, then frames on the way.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((!fs::exists(locks[0]) || !fs::exists(locks[1])) &&
           std::chrono::steady_clock::now() < deadline) {
        ::usleep(10'000);
    }
    for (const std::string& lock : locks) ASSERT_TRUE(fs::exists(lock)) << lock;
    ::sleep(3);
    run.signal(SIGHUP);
    EXPECT_EQ(run.finish(30s), 128 + SIGHUP) << run.err();
    EXPECT_NE(run.err().find("interrupted: the link test was stopped"), std::string::npos)
        << run.err();
    for (const std::string& lock : locks) EXPECT_FALSE(fs::exists(lock)) << "left: " << lock;
}

TEST(TwoModemsOnOneAir, CompareFindsTheMismatchAndPairMendsIt) {
    TempDir dir;
    const std::string state = (dir.path / "b.state").string();
    std::ofstream(state) << "family=24\nseries=1\nID=1234\nCH=D\n";
    TwoEmulators modems(dir, {"--family", "24"}, {"--family", "24", "--state", state});
    ASSERT_FALSE(modems.ptyB.empty());
    std::string out;
    std::string err;
    EXPECT_EQ(modems.cli({"compare", "port:A", "port:B"}, out, err), 1) << err;
    EXPECT_NE(out.find("must match: Channel Number differs\nmust match: Network ID differs\n"),
              std::string::npos)
        << out;
    const std::string key = "00112233445566778899AABBCCDDEEFF";
    EXPECT_EQ(modems.cli({"pair", "--port", "A", "--to", "B", "--key", key}, out, err), 0) << err;
    EXPECT_NE(out.find(" now matches "), std::string::npos) << out;
    EXPECT_NE(out.find("sent 20, received 20, lost 0"), std::string::npos) << out;
    EXPECT_EQ((out + err).find("00112233"), std::string::npos);
    EXPECT_EQ(modems.cli({"compare", "port:A", "port:B"}, out, err), 0) << err;
}

TEST(TwoModemsOnOneAir, ModemsThatCannotTalkFailClearly) {
    TempDir dir;
    TwoEmulators modems(dir, {"--family", "24"}, {"--family", "868"});
    ASSERT_FALSE(modems.ptyB.empty());
    std::string out;
    std::string err;
    EXPECT_EQ(modems.cli({"link-test", "--port", "A", "--to", "B", "--count", "5"}, out, err), 1);
    EXPECT_NE(err.find("error: the link lost frames: 100.0% from "), std::string::npos) << err;
    EXPECT_EQ(modems.cli({"pair", "--port", "A", "--to", "B"}, out, err), 2);
    EXPECT_NE(err.find("holds a 868 MHz modem and "), std::string::npos) << err;
    EXPECT_NE(err.find("a 2.4 GHz modem: modems of two families cannot talk; nothing written"),
              std::string::npos)
        << err;
}

}  // namespace
