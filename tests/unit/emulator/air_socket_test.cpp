#include "tools/emulator/air_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "emulator/modem.h"

// The air between emulator programs: where its folder is, what a datagram carries,
// and that a packet reaches the other sockets of the folder and not its sender.

namespace vextan::emulator::tool {
namespace {

namespace fs = std::filesystem;

TEST(AirFolder, ANameLivesInTheRuntimeFolderAndAPathIsTakenAsItIs) {
    std::string error;
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(airFolder("bench", error), "/run/user/1234/vextan-air/bench");
    EXPECT_EQ(airFolder("/tmp/my air", error), "/tmp/my air");
    EXPECT_EQ(airFolder("./here", error), "./here");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(airFolder("bench", error),
              "/tmp/vextan-air-" + std::to_string(::getuid()) + "/bench");
    for (const char* bad : {"", ".", "..", "a b", "x;rm", "\xC3\xA9"}) {
        error.clear();
        EXPECT_FALSE(airFolder(bad, error)) << bad;
        EXPECT_NE(error.find("bad air name"), std::string::npos);
    }
}

TEST(AirDatagram, CarriesTheTuningAndTheBytesButNotTheKey) {
    AirPacket packet;
    packet.from.family = Family::Band920;
    packet.from.networkId = 0x7FFE;
    packet.from.channel = 6;
    packet.from.aes = true;
    packet.from.keyFingerprint = keyFingerprint("000102030405060708090A0B0C0D0E0F");
    packet.bytes = std::string("\0\x01\xFFpayload", 10);
    const std::string datagram = encodePacket(packet);
    EXPECT_EQ(datagram.find("000102030405060708090A0B0C0D0E0F"), std::string::npos);
    const auto back = decodePacket(datagram);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->from, packet.from);
    EXPECT_EQ(back->bytes, packet.bytes);

    packet.from.family = Family::Band868;
    packet.from.channel.reset();
    EXPECT_EQ(decodePacket(encodePacket(packet))->from.channel, std::nullopt);
    EXPECT_FALSE(decodePacket("VXAIR1"));
    EXPECT_FALSE(decodePacket("hello, this is no packet at all"));
}

TEST(AirSocketPair, APacketReachesTheOtherSocketsOnly) {
    const fs::path folder =
        fs::temp_directory_path() / ("vextan-air-test-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    Modem modem;
    AirPacket packet{modem.airStation(), "PING"};
    {
        AirSocket first;
        std::string error;
        ASSERT_TRUE(first.open(folder.string(), error)) << error;
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        // A second program's socket, under another name in the same folder.
        const pid_t child = ::fork();
        if (child == 0) {
            int code = 2;
            {
                AirSocket second;
                std::string e;
                if (second.open(folder.string(), e)) {
                    ::usleep(300'000);
                    const auto heard = second.receive();
                    code = heard && heard->bytes == "PING" ? 0 : 1;
                }
            }
            ::_exit(code);
        }
        ::usleep(100'000);
        first.transmit(0, packet, modem);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(first.receive());
    }
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
}

/// A datagram socket bound at `path`; -1 when that fails.
int boundSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

/// The name the socket `fd` is bound to.
std::string boundName(int fd) {
    sockaddr_un address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
    return address.sun_path;
}

// An emulator killed with its socket file left behind: the next start removes every
// such file and takes its own name again, while a socket that a program still
// listens on, even under the very name, stays its own.
TEST(AirSocketFolder, StaleSocketsAreRemovedAndLiveOnesNeverTaken) {
    const fs::path folder =
        fs::temp_directory_path() / ("vextan-air-stale-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string own = (folder / (std::to_string(::getpid()) + ".sock")).string();
    const std::string stale = (folder / "4000001.sock").string();
    const std::string live = (folder / "4000002.sock").string();
    const std::string notASocket = (folder / "4000003.sock").string();
    for (const std::string& path : {own, stale}) {
        const int fd = boundSocket(path);
        ASSERT_GE(fd, 0) << path;
        ::close(fd);  // the file stays, with nobody behind it
    }
    const int liveFd = boundSocket(live);
    ASSERT_GE(liveFd, 0);
    std::ofstream(notASocket) << "x";
    {
        AirSocket air;
        std::string error;
        ASSERT_TRUE(air.open(folder.string(), error)) << error;
        EXPECT_EQ(boundName(air.fd()), own) << "the stale socket's name is taken again";
        EXPECT_FALSE(fs::exists(stale));
        EXPECT_TRUE(fs::exists(live));
        EXPECT_TRUE(fs::exists(notASocket));
    }
    EXPECT_FALSE(fs::exists(own));

    // A live socket under the own name: another name, and the live one untouched.
    const int ownLive = boundSocket(own);
    ASSERT_GE(ownLive, 0);
    {
        AirSocket air;
        std::string error;
        ASSERT_TRUE(air.open(folder.string(), error)) << error;
        EXPECT_EQ(boundName(air.fd()),
                  (folder / (std::to_string(::getpid()) + "-1.sock")).string());
        Modem modem;
        air.transmit(0, AirPacket{modem.airStation(), "PING"}, modem);
    }
    char buffer[512];
    EXPECT_GT(::recv(ownLive, buffer, sizeof buffer, MSG_DONTWAIT), 0)
        << "the live socket under the own name no longer hears the air";
    EXPECT_GT(::recv(liveFd, buffer, sizeof buffer, MSG_DONTWAIT), 0);
    ::close(ownLive);
    ::close(liveFd);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace vextan::emulator::tool
