#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace vextan::emulator {

/// Time on the line, in nanoseconds: a bit at 115200 baud lasts 8680.5 ns, so
/// microseconds would round every bit edge.
using Nanos = std::uint64_t;

constexpr Nanos kNanosPerSecond = 1'000'000'000;

/// Parity as the modem's parity register numbers it (0 NONE, 1 EVEN, 2 ODD,
/// 3 MARK, 4 SPACE).
enum class Parity : std::uint8_t { None = 0, Even = 1, Odd = 2, Mark = 3, Space = 4 };

/// The character format of one end of the line: 8 data bits, the parity bit if
/// any, 1 stop bit.
struct Frame {
    std::uint32_t baud = 9600;
    Parity parity = Parity::None;

    friend bool operator==(const Frame&, const Frame&) = default;
    /// Bits in one character: start, 8 data, parity if any, stop.
    [[nodiscard]] unsigned bits() const { return parity == Parity::None ? 10U : 11U; }
    /// The moment `halfBits` half bit periods after `start`, computed from `start`
    /// each time so that rounding never accumulates along a character.
    [[nodiscard]] Nanos at(Nanos start, std::uint64_t halfBits) const {
        return start + (halfBits * kNanosPerSecond) / (2ULL * baud);
    }
};

/// A character as a receiving UART took it off the line.
struct Character {
    Nanos at = 0;  ///< the moment its stop bit was sampled
    std::uint8_t byte = 0;
    bool framingError = false;  ///< the stop bit was low
    bool parityError = false;   ///< the parity bit did not match the receiver's parity
};

/// One direction of an asynchronous serial line, at the level of bits: a UART
/// transmitter puts characters on it in its own format, and a UART receiver at the
/// far end samples them in the receiver's format. When the two formats differ the
/// receiver takes wrong characters off the line, the way a real one does: at another
/// baud rate it samples the bits at the wrong moments, with another parity it takes
/// a parity bit for a stop bit or a start bit for a stop bit. The result is fully
/// determined by the bytes, their times and the two formats.
///
/// The line is append-only in time: a character is put on the line no earlier than
/// the end of the one before it and never before the time it is handed over, so
/// what a receiver sampled up to a moment never changes afterwards.
class SerialLine {
public:
    /// Puts one character on the line, starting at `at` or when the line is free.
    /// Returns the time its stop bit ends.
    Nanos transmit(Nanos at, std::uint8_t byte, const Frame& frame);
    /// The time the transmitter's last stop bit ends (the line is idle after it).
    [[nodiscard]] Nanos idleFrom() const { return m_idleFrom; }

    /// When the receiver, in `frame`, will have the next character, if a start bit
    /// is already on the line. A start bit that turns out to be a glitch still
    /// reports its time; taking it then yields nothing.
    [[nodiscard]] std::optional<Nanos> nextCharacterAt(const Frame& frame) const;
    /// Takes the next character if the receiver has it by `upTo`. Returns nothing
    /// when no complete character is on the line by then.
    std::optional<Character> receive(Nanos upTo, const Frame& frame);
    /// Skips whatever the receiver has not taken up to `at` (a receiver opened or
    /// restarted then).
    void restartReceiver(Nanos at);
    /// The transmitter stops at `at` (the far end lost power): the line goes idle
    /// there and a character cut short stays cut.
    void cutTransmitter(Nanos at);

private:
    struct Edge {
        Nanos at;
        bool high;
    };
    /// Line level just before `at`: a sample taken at the very moment of an edge
    /// sees the level before it.
    [[nodiscard]] bool levelBefore(Nanos at) const;
    [[nodiscard]] std::optional<Nanos> fallFrom(Nanos from) const;
    void drop(Nanos before);

    std::deque<Edge> m_edges;
    bool m_baseHigh = true;  ///< level before the first kept edge
    Nanos m_idleFrom = 0;
    Nanos m_scanFrom = 0;
};

}  // namespace vextan::emulator
