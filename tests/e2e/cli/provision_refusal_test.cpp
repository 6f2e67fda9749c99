#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_run.h"

// vextan-cli provision refuses a bad units file before it opens any port: the
// modem's line is never touched and no byte reaches it.

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ProvisionRefusal, AUnitsFileThatIsNotUtf8OpensNoPort) {
    vextan::test::ScratchDir dir;
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The slave stays open here, so that the master reports bytes and not a hang-up.
    // A speed the program never sets: opening the port would change it.
    termios before{};
    ASSERT_EQ(::tcgetattr(master, &before), 0);
    ::cfsetspeed(&before, B1200);
    ASSERT_EQ(::tcsetattr(master, TCSANOW, &before), 0);

    std::ofstream(dir.path / "line.json") << R"({"family":868,"ATPL":2})";
    // Latin-1, as a spreadsheet may save it.
    std::ofstream(dir.path / "units.csv", std::ios::binary)
        << "unit,ATDL\nPumpe 1,11\nK\xFChlhaus 7,12\n";
    const fs::path record = dir.path / "records.sqlite";
    vextan::test::ProgramRun cli(
        "vextan-cli",
        {"provision", "--template", (dir.path / "line.json").string(), "--units",
         (dir.path / "units.csv").string(), "--record", record.string(), "--port", name});
    EXPECT_EQ(cli.finish(30s), 2) << cli.err();
    EXPECT_EQ(cli.err(), "vextan-cli: " + (dir.path / "units.csv").string() +
                             ": row 3, column \"unit\": not valid UTF-8 (byte 0xFC at position "
                             "2); save the units file as UTF-8\n");
    EXPECT_EQ(cli.out(), "");

    pollfd p{master, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 200), 0) << "the modem was sent something";
    termios after{};
    ASSERT_EQ(::tcgetattr(master, &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), B1200) << "the port was opened";
    EXPECT_FALSE(fs::exists(record)) << "the record was made for a run that never started";
    ::close(slave);
    ::close(master);
}

}  // namespace
