#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fake_window.h"
#include "link/port_names.h"
#include "modem_peer.h"
#include "sim.h"
#include "station/provisioning.h"
#include "station/record.h"

// One port of a station on virtual time: its own pump and simulated port, with a
// modem model on the far side.

namespace vextan::station::test {

/// A folder removed again at the end of the test.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        m_path =
            (std::filesystem::temp_directory_path() /
             ("vextan-station-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                .string();
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

inline emulator::ModemConfig modemOf(emulator::Family family, const std::string& serialLow) {
    emulator::ModemConfig config;
    config.identity = emulator::defaultIdentity(family, 1);
    config.identity.serialLow = serialLow;
    return config;
}

/// A modem model whose line is pulled (the port lost) right after it hears a command
/// that begins with `dropOn`.
class UnpluggedPeer : public sim::ModemPeer {
public:
    using ModemPeer::ModemPeer;
    sim::Pump* pump = nullptr;
    std::string dropOn;

    void hostWrote(sim::Micros now, const std::uint8_t* data, std::size_t count) override {
        ModemPeer::hostWrote(now, data, count);
        m_heard.append(reinterpret_cast<const char*>(data), count);
        if (!m_dropped && !dropOn.empty() && m_heard.find(dropOn) != std::string::npos) {
            m_dropped = true;
            pump->schedule(now + 5 * sim::kMs, [this] { pump->port.lose("the device went away"); });
        }
    }

private:
    std::string m_heard;
    bool m_dropped = false;
};

/// A port of the station over the simulated line.
struct PortRig {
    sim::Pump pump;
    sim::FakeWindow window;
    std::vector<PortEvent> events;
    PortRun run;

    /// `start`: the virtual time the port starts at, for a modem that an earlier
    /// port met already (its model's clock must not go back).
    PortRig(sim::Peer& peer, const std::string& name, const StationJob& job, RecordStore& store,
            UnitPool& pool, sim::Micros start = 0)
        : pump(start + 50 * sim::kMs),
          run(pump.port, pump, window, PortNames("/nonexistent"), PcLine{name}, job, store, pool) {
        pump.now = start;
        pump.setPeer(&peer);
        pump.setTickHandler([this] { run.tick(); });
        run.setListener([this](const PortEvent& e) { events.push_back(e); });
    }
};

}  // namespace vextan::station::test
