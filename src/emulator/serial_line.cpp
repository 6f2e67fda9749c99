/*
 * Models one direction of a serial line as a queue of level changes kept in time order.
 * Transmitting appends edges in the sender's format; receiving looks for a fall at or after
 * m_scanFrom, samples the levels in the receiver's own format, then advances m_scanFrom and
 * discards older edges, folding their level into m_baseHigh. The binary searches depend on the
 * edges staying sorted by time.
 */
#include "emulator/serial_line.h"

#include <algorithm>
#include <bit>

namespace vextan::emulator {
namespace {

bool parityBit(std::uint8_t byte, Parity parity) {
    // 0x07 has three ones, so even parity sends a 1 to make four, and odd parity sends a 0.
    const bool oddOnes = (std::popcount(byte) & 1) != 0;
    switch (parity) {
        case Parity::Even:
            return oddOnes;
        case Parity::Odd:
            return !oddOnes;
        case Parity::Mark:
            return true;
        case Parity::Space:
        case Parity::None:
            break;
    }
    return false;
}

/// Level of bit `index` of a character: start, data bits from the lowest, parity,
/// stop.
bool frameBit(std::uint8_t byte, const Frame& frame, unsigned index) {
    if (index == 0) {
        return false;
    }
    if (index <= 8) {
        return ((static_cast<unsigned>(byte) >> (index - 1)) & 1U) != 0;
    }
    if (index == 9 && frame.parity != Parity::None) {
        return parityBit(byte, frame.parity);
    }
    return true;
}

/// Half-bit offset of the middle of bit `index`, where a receiver samples it.
std::uint64_t middleOf(unsigned index) { return 2ULL * index + 1; }

}  // namespace

Nanos SerialLine::transmit(Nanos at, std::uint8_t byte, const Frame& frame) {
    const Nanos start = std::max(at, m_idleFrom);
    bool level = m_edges.empty() ? m_baseHigh : m_edges.back().high;
    for (unsigned index = 0; index < frame.bits(); ++index) {
        const bool bit = frameBit(byte, frame, index);
        // Only changes of level are stored: 0x00 without parity leaves just a fall at half-bit 0
        // and a rise at half-bit 18, where the stop bit begins.
        if (bit != level) {
            m_edges.push_back({frame.at(start, 2ULL * index), bit});
            level = bit;
        }
    }
    m_idleFrom = frame.at(start, 2ULL * frame.bits());
    return m_idleFrom;
}

bool SerialLine::levelBefore(Nanos at) const {
    const auto after = std::partition_point(m_edges.begin(), m_edges.end(),
                                            [at](const Edge& e) { return e.at < at; });
    return after == m_edges.begin() ? m_baseHigh : std::prev(after)->high;
}

std::optional<Nanos> SerialLine::fallFrom(Nanos from) const {
    auto it = std::partition_point(m_edges.begin(), m_edges.end(),
                                   [from](const Edge& e) { return e.at < from; });
    for (; it != m_edges.end(); ++it) {
        if (!it->high) {
            return it->at;
        }
    }
    return std::nullopt;
}

std::optional<Nanos> SerialLine::nextCharacterAt(const Frame& frame) const {
    Nanos from = m_scanFrom;
    while (const auto start = fallFrom(from)) {
        const Nanos middle = frame.at(*start, middleOf(0));
        if (levelBefore(middle)) {
            from = middle;  // a glitch, not a start bit
            continue;
        }
        return frame.at(*start, middleOf(frame.bits() - 1));
    }
    return std::nullopt;
}

std::optional<Character> SerialLine::receive(Nanos upTo, const Frame& frame) {
    while (const auto start = fallFrom(m_scanFrom)) {
        const Nanos stopSample = frame.at(*start, middleOf(frame.bits() - 1));
        // Nothing of this character has been consumed yet, so a later call with a larger upTo
        // finds the same falling edge.
        if (stopSample > upTo) {
            return std::nullopt;
        }
        const Nanos middle = frame.at(*start, middleOf(0));
        if (levelBefore(middle)) {
            m_scanFrom = middle;
            drop(m_scanFrom);
            continue;
        }
        Character c;
        c.at = stopSample;
        for (unsigned bit = 0; bit < 8; ++bit) {
            // Bit 0 is sampled at half-bit 3 and bit 7 at half-bit 17, counted from the falling
            // edge.
            if (levelBefore(frame.at(*start, middleOf(bit + 1)))) {
                c.byte = static_cast<std::uint8_t>(c.byte | (1U << bit));
            }
        }
        if (frame.parity != Parity::None) {
            c.parityError =
                levelBefore(frame.at(*start, middleOf(9))) != parityBit(c.byte, frame.parity);
        }
        c.framingError = !levelBefore(stopSample);
        // Scanning resumes in the middle of the stop bit, so a start bit that comes slightly early
        // is still found. After a low stop bit the line must rise and fall again before another
        // character begins.
        m_scanFrom = stopSample;
        drop(m_scanFrom);
        return c;
    }
    return std::nullopt;
}

void SerialLine::restartReceiver(Nanos at) {
    // The scan position never moves back, because edges before it have already been dropped.
    m_scanFrom = std::max(m_scanFrom, at);
    drop(m_scanFrom);
}

void SerialLine::cutTransmitter(Nanos at) {
    while (!m_edges.empty() && m_edges.back().at >= at) {
        m_edges.pop_back();
    }
    const bool level = m_edges.empty() ? m_baseHigh : m_edges.back().high;
    // A line cut while low gets a rising edge at the cut, since idle is high.
    if (!level) {
        m_edges.push_back({at, true});
    }
    m_idleFrom = std::min(m_idleFrom, at);
}

void SerialLine::drop(Nanos before) {
    while (!m_edges.empty() && m_edges.front().at < before) {
        // The level must be saved before the pop, or samples ahead of the next edge would read a
        // stale one.
        m_baseHigh = m_edges.front().high;
        m_edges.pop_front();
    }
}

}  // namespace vextan::emulator
