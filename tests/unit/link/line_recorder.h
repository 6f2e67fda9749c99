#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim.h"

// The host's transmit line as the modem's receiver meets it: every byte the host
// wrote, put on the line at the line rate of the port when it was written, each byte
// starting when it was written or when the byte before it has left, whichever is later.
// From that, the silence the line carried before each "+++".

namespace vextan::test {

/// A peer in front of another that records the host's bytes on the line in
/// nanoseconds of virtual time and hands everything on unchanged.
class LineRecorder : public sim::Peer {
public:
    using Nanos = std::uint64_t;

    explicit LineRecorder(sim::Peer& inner) : m_inner(inner) {}

    struct OnLine {
        Nanos start;  ///< its start bit goes out
        Nanos end;    ///< its stop bit ends
        std::uint8_t byte;
    };

    void hostOpened(sim::Micros now, const LineSettings& settings) override {
        if (!m_firstOpen) m_firstOpen = now * 1000;
        m_settings = settings;
        m_inner.hostOpened(now, settings);
    }
    void hostClosed(sim::Micros now) override { m_inner.hostClosed(now); }
    void hostWrote(sim::Micros now, const std::uint8_t* data, std::size_t count) override {
        const Nanos bits = m_settings.parity == Parity::None ? 10 : 11;
        const Nanos length = bits * Nanos{1'000'000'000} / static_cast<Nanos>(m_settings.baudRate);
        for (std::size_t i = 0; i < count; ++i) {
            Nanos start = now * 1000;
            if (!m_line.empty() && m_line.back().end > start) start = m_line.back().end;
            m_line.push_back({start, start + length, data[i]});
        }
        m_inner.hostWrote(now, data, count);
    }
    [[nodiscard]] std::optional<sim::Micros> nextEvent() const override {
        return m_inner.nextEvent();
    }
    void advanceTo(sim::Micros now, std::vector<std::uint8_t>& out) override {
        m_inner.advanceTo(now, out);
    }

    [[nodiscard]] const std::vector<OnLine>& line() const { return m_line; }

    /// For each "+++" on the line, in order, the silence before its first plus, in
    /// seconds: from the end of the byte before it, or for the first byte of all from
    /// the first open of the port (nothing is known of the line before).
    [[nodiscard]] std::vector<double> silencesBeforePluses() const {
        std::vector<double> silences;
        // The stream splits into commands as the modem takes them: "+++" alone, any
        // other command up to its CR.
        std::size_t commandStart = 0;
        for (std::size_t i = 0; i < m_line.size(); ++i) {
            const std::size_t length = i - commandStart + 1;
            const bool pluses = length == 3 && m_line[commandStart].byte == '+' &&
                                m_line[commandStart + 1].byte == '+' && m_line[i].byte == '+';
            if (pluses) {
                const Nanos quietFrom =
                    commandStart == 0 ? m_firstOpen.value_or(0) : m_line[commandStart - 1].end;
                silences.push_back(static_cast<double>(m_line[commandStart].start - quietFrom) /
                                   1e9);
            }
            if (pluses || m_line[i].byte == '\r') commandStart = i + 1;
        }
        return silences;
    }

private:
    sim::Peer& m_inner;
    LineSettings m_settings;
    std::optional<Nanos> m_firstOpen;
    std::vector<OnLine> m_line;
};

}  // namespace vextan::test
