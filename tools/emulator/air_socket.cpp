#include "air_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vextan::emulator::tool {
namespace {

constexpr std::string_view kTag = "VXAIR1";

void putNumber(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

std::uint64_t takeNumber(std::string_view& in, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(in[static_cast<std::size_t>(i)]);
    }
    in.remove_prefix(static_cast<std::size_t>(bytes));
    return value;
}

/// Tag, family, network ID (4), has channel, channel (4), AES, key fingerprint (8).
constexpr std::size_t kHeader = kTag.size() + 1 + 4 + 1 + 4 + 1 + 8;

bool fillAddress(sockaddr_un& address, const std::string& path) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

/// Whether a program listens on the datagram socket at `address`: a datagram socket
/// connects to it only then, and is refused when the file outlived its program.
enum class Listener { Live, Stale, Unknown };

Listener listenerAt(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Listener::Unknown;
    const int connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int err = errno;
    ::close(fd);
    if (connected == 0) return Listener::Live;
    return err == ECONNREFUSED ? Listener::Stale : Listener::Unknown;
}

/// Removes the sockets of the folder that no program listens on any longer (left by
/// an emulator that was killed); a live one, and anything that is not a socket, stays.
void removeStaleSockets(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".sock") continue;
        const std::string path = entry.path().string();
        struct stat before {};
        sockaddr_un address{};
        if (::lstat(path.c_str(), &before) != 0 || !S_ISSOCK(before.st_mode) ||
            !fillAddress(address, path) || listenerAt(address) != Listener::Stale) {
            continue;
        }
        // Only the file that was found dead: a program that started since may have
        // put its own in its place.
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0 && now.st_dev == before.st_dev &&
            now.st_ino == before.st_ino) {
            ::unlink(path.c_str());
        }
    }
}

}  // namespace

std::optional<std::string> airFolder(std::string_view name, std::string& error) {
    if (name.find('/') != std::string_view::npos) return std::string(name);
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
                       });
    if (!plain) {
        error = "bad air name '" + std::string(name) +
                "' (letters, digits, '.', '_' and '-', or a folder with a '/')";
        return std::nullopt;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string base = runtime != nullptr && runtime[0] != '\0'
                                 ? std::string(runtime) + "/vextan-air"
                                 : "/tmp/vextan-air-" + std::to_string(::getuid());
    return base + "/" + std::string(name);
}

std::string encodePacket(const AirPacket& packet) {
    std::string out(kTag);
    out.push_back(static_cast<char>(packet.from.family));
    putNumber(out, packet.from.networkId, 4);
    out.push_back(packet.from.channel ? '\1' : '\0');
    putNumber(out, packet.from.channel.value_or(0), 4);
    out.push_back(packet.from.aes ? '\1' : '\0');
    putNumber(out, packet.from.keyFingerprint, 8);
    out += packet.bytes;
    return out;
}

std::optional<AirPacket> decodePacket(std::string_view datagram) {
    if (datagram.size() < kHeader || !datagram.starts_with(kTag)) return std::nullopt;
    datagram.remove_prefix(kTag.size());
    AirPacket packet;
    const auto family = static_cast<std::uint8_t>(datagram.front());
    if (family > static_cast<std::uint8_t>(Family::Unknown)) return std::nullopt;
    packet.from.family = static_cast<Family>(family);
    datagram.remove_prefix(1);
    packet.from.networkId = static_cast<std::uint32_t>(takeNumber(datagram, 4));
    const bool hasChannel = datagram.front() != '\0';
    datagram.remove_prefix(1);
    const auto channel = static_cast<std::uint32_t>(takeNumber(datagram, 4));
    if (hasChannel) packet.from.channel = channel;
    packet.from.aes = datagram.front() != '\0';
    datagram.remove_prefix(1);
    packet.from.keyFingerprint = takeNumber(datagram, 8);
    packet.bytes = std::string(datagram);
    return packet;
}

AirSocket::~AirSocket() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_path.empty()) ::unlink(m_path.c_str());
}

bool AirSocket::open(const std::string& folder, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot make the air folder " + folder + ": " + ec.message();
        return false;
    }
    // Only this user's programs share the air.
    ::chmod(folder.c_str(), 0700);
    m_folder = folder;
    removeStaleSockets(folder);
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    // The process's own name, unless a live socket holds it (a program of another
    // process namespace sharing the folder): that one is never taken over.
    const std::string stem = folder + "/" + std::to_string(::getpid());
    constexpr int kNames = 100;
    for (int n = 0; n < kNames; ++n) {
        const std::string path = stem + (n == 0 ? "" : "-" + std::to_string(n)) + ".sock";
        sockaddr_un address{};
        if (!fillAddress(address, path)) {
            error = "the air folder's path is too long for a socket: " + folder;
            return false;
        }
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            m_path = path;
            return true;
        }
        if (errno != EADDRINUSE) {
            error = "cannot bind " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    error = "cannot bind a socket in " + folder + ": every name is taken";
    return false;
}

void AirSocket::transmit(Nanos /*endedAt*/, const AirPacket& packet, const Modem& /*sender*/) {
    if (m_fd < 0) return;
    const std::string datagram = encodePacket(packet);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
        const std::string path = entry.path().string();
        if (path == m_path || entry.path().extension() != ".sock") continue;
        sockaddr_un address{};
        if (!fillAddress(address, path)) continue;
        // A full queue or a socket whose program has ended loses the packet, as the
        // air would.
        (void)::sendto(m_fd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                       reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
}

std::optional<AirPacket> AirSocket::receive() {
    char buffer[kMaxPacketBytes + 256];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) return std::nullopt;
        if (auto packet = decodePacket(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            return packet;
        }
    }
}

}  // namespace vextan::emulator::tool
