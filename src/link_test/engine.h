#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The link test between two modems in data mode, as a protocol engine: it is fed the
// bytes each port received and the time, and hands back the bytes to write, so that
// it runs the same on the virtual clock of the tests and on the real one.

namespace vextan::linktest {

/// Time in microseconds on the one clock both ports are read on.
using Micros = std::uint64_t;

/// The two ends: frames go from A to B and from B to A.
enum class Direction { AtoB = 0, BtoA = 1 };

struct Settings {
    /// Bytes of one frame, check value included: 16 to 256.
    std::size_t frameBytes = 32;
    /// Frames per second in each direction.
    double ratePerSecond = 10;
    /// Frames to send in each direction; 0 when `duration` decides.
    std::uint64_t count = 100;
    /// How long to send when `count` is 0 (0 and 0: until stopped).
    Micros duration = 0;
    /// After the last frame, how long to wait for late ones.
    Micros drain = 2'000'000;
    /// The PC line's rate in baud (8 data bits, 1 stop bit, no parity counted as 10
    /// bits a byte), the yardstick of the throughput.
    std::uint32_t lineBaud = 9600;
};

/// The smallest and largest frame.
inline constexpr std::size_t kMinFrameBytes = 16;
inline constexpr std::size_t kMaxFrameBytes = 256;

/// What became of the frames of one direction.
struct DirectionReport {
    std::uint64_t sent = 0;
    /// Frames that arrived intact, each counted once.
    std::uint64_t received = 0;
    /// Frames of which nothing recognisable arrived.
    std::uint64_t lost = 0;
    /// Frames whose bytes arrived with a wrong check value.
    std::uint64_t corrupted = 0;
    /// Intact frames that arrived again.
    std::uint64_t duplicated = 0;
    /// Intact frames that arrived after a frame sent later.
    std::uint64_t outOfOrder = 0;
    /// From the write of a frame to the arrival of its last byte, of intact frames.
    std::optional<Micros> latencyMedian;
    std::optional<Micros> latencyP95;
    std::optional<Micros> latencyMax;
    /// Data bits of intact frames per second, from the first write to the last arrival.
    double throughputBitsPerSecond = 0;
    /// The line's data rate: 8 of every 10 bits at the line's baud rate.
    double lineBitsPerSecond = 0;

    /// Lost and corrupted frames as a share of the frames sent, in percent.
    [[nodiscard]] double lossPercent() const;
};

struct Report {
    DirectionReport aToB;
    DirectionReport bToA;
    Micros elapsed = 0;
};

/// One frame as sent, and what became of it; for charts and CSV files.
struct FrameRecord {
    Direction direction = Direction::AtoB;
    std::uint32_t sequence = 0;
    Micros sentAt = 0;
    std::optional<Micros> receivedAt;
};

/// A frame: "VX", the direction ('A' from A, 'B' from B), the sequence number (4
/// bytes, most significant first), filler bytes, and the CRC-32 of everything before
/// it (4 bytes, most significant first).
std::string buildFrame(Direction direction, std::uint32_t sequence, std::size_t frameBytes);

class Engine {
public:
    /// The test starts at `start`: the first frame each way is due then.
    Engine(Settings settings, Micros start);

    /// The frames due by `now` (all of them, when the caller comes late), to be
    /// written at once; their send time is `now`.
    struct Writes {
        std::string toA;  ///< to port A: frames from A to B
        std::string toB;
    };
    Writes poll(Micros now);

    /// Bytes port A (or B) received by `now`: frames from the other end.
    void receivedAtA(Micros now, const std::uint8_t* data, std::size_t count);
    void receivedAtB(Micros now, const std::uint8_t* data, std::size_t count);

    /// Sending stops now (an interrupt): no frame more goes out; late frames are
    /// still counted until the drain time is over.
    void stopSending(Micros now);
    /// All frames are out (or sending was stopped).
    [[nodiscard]] bool sendingDone() const;
    /// Sending is done and the drain time after the last frame is over.
    [[nodiscard]] bool finished(Micros now) const;
    /// When the next frame is due; none once sending is done.
    [[nodiscard]] std::optional<Micros> nextSendAt() const;

    /// The counts so far. Frames still within the drain time of their sending are
    /// not yet counted as lost.
    [[nodiscard]] Report report(Micros now) const;
    [[nodiscard]] const std::vector<FrameRecord>& frames() const { return m_frames; }
    [[nodiscard]] const Settings& settings() const { return m_settings; }

private:
    struct Side {
        std::uint32_t nextSequence = 0;
        std::vector<std::size_t> recordOf;  ///< frame record by sequence
        std::string buffer;
        std::uint64_t junk = 0;  ///< bytes that were no intact frame, not yet judged
        std::uint64_t received = 0;
        std::uint64_t corrupted = 0;
        std::uint64_t duplicated = 0;
        std::uint64_t outOfOrder = 0;
        std::optional<std::uint32_t> highest;
        Micros lastArrival = 0;
    };
    void receive(Direction direction, Micros now, const std::uint8_t* data, std::size_t count);
    void judgeJunk(Side& side);
    [[nodiscard]] bool due(const Side& side, Micros now) const;
    [[nodiscard]] Micros dueAt(const Side& side) const;
    [[nodiscard]] DirectionReport reportOf(Direction direction, Micros now) const;

    Settings m_settings;
    Micros m_start;
    Micros m_period;
    std::optional<Micros> m_stoppedAt;
    Micros m_lastSend = 0;
    Side m_sides[2];
    std::vector<FrameRecord> m_frames;
};

}  // namespace vextan::linktest
