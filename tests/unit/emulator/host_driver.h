#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "by_name.h"
#include "emulator/modem.h"

namespace vextan::emulator::test {

constexpr Micros kMs = 1000;
constexpr Micros kSec = 1000 * kMs;

using vextan::test::ByName;

/// A byte the host received and when.
struct Arrival {
    Micros at;
    std::uint8_t byte;
};

/// Plays the host's end of the line against a modem on virtual time: sends text at
/// chosen moments and records every byte that comes back with its time.
class Host {
public:
    explicit Host(ModemConfig config = {}, HostLine line = {}) : modem(std::move(config)) {
        modem.hostOpened(0, line);
    }

    Modem modem;
    Micros now = 0;
    std::vector<Arrival> arrivals;
    /// How long after each event the driver looks at the model, as a program on a
    /// busy machine wakes up late from its wait.
    Micros lateness = 0;

    /// Runs the model up to `t`, event by event, collecting what reaches the host.
    void runTo(Micros t) {
        for (int guard = 0; guard < 1'000'000; ++guard) {
            const auto next = modem.nextEvent();
            if (!next || *next + lateness >= t) {
                step(t);
                return;
            }
            step(*next + lateness);
        }
        ADD_FAILURE() << "the model never settles";
    }

    void sendAt(Micros t, std::string_view text) {
        runTo(t);
        modem.receive(t, text);
    }

    /// Sends a command now and returns what came back within `wait`.
    std::string ask(std::string_view command, Micros wait = 200 * kMs) {
        const Micros start = now;
        sendAt(start, command);
        runTo(start + wait);
        return receivedSince(start);
    }

    /// A guard time of silence, "+++", and the trailing guard time; returns what
    /// came back.
    std::string enterCommandMode(Micros guard = 1000 * kMs) {
        const Micros start = now + guard + 50 * kMs;
        sendAt(start, "+++");
        runTo(start + guard + 100 * kMs);
        return receivedSince(start);
    }

    [[nodiscard]] std::string receivedSince(Micros from) const {
        std::string text;
        for (const auto& a : arrivals) {
            if (a.at >= from) {
                text.push_back(static_cast<char>(a.byte));
            }
        }
        return text;
    }

    [[nodiscard]] std::optional<Micros> firstArrivalSince(Micros from) const {
        for (const auto& a : arrivals) {
            if (a.at >= from) {
                return a.at;
            }
        }
        return std::nullopt;
    }

private:
    void step(Micros t) {
        std::vector<std::uint8_t> out;
        modem.advanceTo(t, out);
        now = std::max(now, t);
        for (auto b : out) {
            arrivals.push_back({now, b});
        }
    }
};

/// The first line the configuration program would make of received bytes: control
/// bytes before it skipped, ended by CR; nothing when no CR came.
inline std::optional<std::string> firstLine(std::string_view bytes) {
    std::string line;
    for (char c : bytes) {
        if (line.empty() && static_cast<unsigned char>(c) < 0x20) {
            continue;
        }
        if (c == '\r') {
            return line;
        }
        line.push_back(c);
    }
    return std::nullopt;
}

}  // namespace vextan::emulator::test
