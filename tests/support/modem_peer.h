#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/modem.h"
#include "sim.h"

namespace vextan::sim {

/// The modem model as the far side of the simulated port: procedure tests run
/// against a modem of a given family on virtual time.
class ModemPeer : public Peer {
public:
    explicit ModemPeer(emulator::ModemConfig config = {});

    /// The model itself, for fault knobs, presets and checks.
    emulator::Modem& modem() { return m_modem; }
    [[nodiscard]] const emulator::Modem& modem() const { return m_modem; }

    void hostOpened(Micros now, const LineSettings& settings) override;
    void hostClosed(Micros now) override;
    void hostWrote(Micros now, const std::uint8_t* data, std::size_t count) override;
    [[nodiscard]] std::optional<Micros> nextEvent() const override;
    void advanceTo(Micros now, std::vector<std::uint8_t>& out) override;

    /// The host's line as the model takes it from the port's settings.
    static emulator::HostLine hostLineOf(const LineSettings& settings);

private:
    emulator::Modem m_modem;
};

}  // namespace vextan::sim
