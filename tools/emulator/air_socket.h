#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "emulator/air.h"

namespace vextan::emulator::tool {

/// The folder of the air `name`: `name` itself when it holds a '/', else
/// $XDG_RUNTIME_DIR/vextan-air/NAME (/tmp/vextan-air-UID/NAME without
/// XDG_RUNTIME_DIR). Nothing, with the reason in `error`, for a name that is empty,
/// "." or "..", or holds other characters than letters, digits, '.', '_' and '-'.
std::optional<std::string> airFolder(std::string_view name, std::string& error);

/// A packet as one datagram: a tag, the sender's tuning (the key only as its
/// fingerprint) and the bytes.
std::string encodePacket(const AirPacket& packet);
/// The packet of a datagram; nothing for one that is not a packet of this format.
std::optional<AirPacket> decodePacket(std::string_view datagram);

/// The air between emulator programs: a folder of Unix datagram sockets, one per
/// modem. A packet goes to every other socket in the folder; a socket whose program
/// is gone refuses it and is passed over.
class AirSocket : public AirLink {
public:
    AirSocket() = default;
    AirSocket(const AirSocket&) = delete;
    AirSocket& operator=(const AirSocket&) = delete;
    /// Closes the socket and removes its file.
    ~AirSocket() override;

    /// Makes the folder (mode 0700) if needed, removes the sockets in it that no
    /// program listens on any longer (left by a killed emulator), and binds this
    /// modem's socket there, under the process id; a live socket is never taken over.
    bool open(const std::string& folder, std::string& error);
    [[nodiscard]] int fd() const { return m_fd; }
    [[nodiscard]] const std::string& folder() const { return m_folder; }

    void transmit(Nanos endedAt, const AirPacket& packet, const Modem& sender) override;
    /// The next datagram waiting, if any, as a packet; a datagram of another format
    /// is skipped.
    std::optional<AirPacket> receive();

private:
    int m_fd = -1;
    std::string m_folder;
    std::string m_path;
};

}  // namespace vextan::emulator::tool
