/*
 * Passes the port's open, close and write calls to the modem model, and the pump's questions about
 * time as well, so this adapter keeps no state beyond the model itself. Only the line settings are
 * translated on the way, when the host opens the port.
 */
#include "modem_peer.h"

#include <utility>

namespace vextan::sim {

ModemPeer::ModemPeer(emulator::ModemConfig config) : m_modem(std::move(config)) {}

emulator::HostLine ModemPeer::hostLineOf(const LineSettings& settings) {
    emulator::HostLine line;
    // A zero or negative rate becomes 0; cast directly, -1 would wrap to 4294967295.
    line.baud = settings.baudRate > 0 ? static_cast<std::uint32_t>(settings.baudRate) : 0;
    switch (settings.parity) {
        case Parity::None:
            line.parity = emulator::Parity::None;
            break;
        case Parity::Odd:
            line.parity = emulator::Parity::Odd;
            break;
        case Parity::Even:
            line.parity = emulator::Parity::Even;
            break;
    }
    return line;
}

void ModemPeer::hostOpened(Micros now, const LineSettings& settings) {
    m_modem.hostOpened(now, hostLineOf(settings));
}

void ModemPeer::hostClosed(Micros now) { m_modem.hostClosed(now); }

void ModemPeer::hostWrote(Micros now, const std::uint8_t* data, std::size_t count) {
    m_modem.receive(now, data, count);
}

std::optional<Micros> ModemPeer::nextEvent() const { return m_modem.nextEvent(); }

void ModemPeer::advanceTo(Micros now, std::vector<std::uint8_t>& out) {
    m_modem.advanceTo(now, out);
}

}  // namespace vextan::sim
