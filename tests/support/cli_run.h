#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/session.h"
#include "link/port_names.h"
#include "sim.h"
#include "temp_file.h"

namespace vextan::test {

/// The command line over the simulated port; one clock for every run of a test.
struct Cli {
    sim::Pump pump;
    std::string out;
    std::string err;

    /// Standard error passes for a terminal.
    bool errIsTerminal = false;
    /// A signal sent at the first tick at which what the host sent satisfies `when`.
    int signal = 0;
    std::function<bool(const std::string& sent)> when;

    int run(sim::Peer& peer, const std::vector<std::string>& args) {
        pump.setPeer(&peer);
        std::ostringstream o;
        std::ostringstream e;
        std::function<void(int)> interrupt;
        cli::Console console;
        console.errIsTerminal = errIsTerminal;
        console.hookInterrupt = [&interrupt](std::function<void(int)> h) {
            interrupt = std::move(h);
        };
        bool sent = false;
        const auto hookTick = [&](std::function<void()> onTick) {
            if (!onTick) {
                pump.setTickHandler({});
                return;
            }
            pump.setTickHandler([&, onTick] {
                onTick();
                if (signal == 0 || sent || !when(pump.port.sentText())) return;
                sent = true;
                ASSERT_TRUE(interrupt) << "no interrupt handler while the command runs";
                interrupt(signal);
            });
        };
        const int code = cli::runCommandLine(args, pump.port, pump, PortNames("/nonexistent"),
                                             hookTick, o, e, console);
        out = o.str();
        err = e.str();
        return code;
    }

    /// Everything the host sent, from `from` on.
    [[nodiscard]] std::string sentSince(std::size_t from) const {
        return pump.port.sentText().substr(from);
    }
};

/// Whether `text` holds `part` anywhere, for what a command printed.
inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace vextan::test
