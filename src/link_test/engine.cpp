/*
 * Measures a link in both directions by sending numbered, checksummed frames from each end and
 * matching what arrives at the other. Polling builds the frames that have come due and records
 * their send times; the receive calls cut incoming bytes into frames and mark those records; a
 * report turns the records into counts, latencies and throughput. A frame is "VX", a direction
 * letter, a four-byte sequence number, filler and a CRC-32. The engine reads no clock and opens no
 * port: the caller supplies times on the same clock as the start and carries the bytes.
 */
#include "link_test/engine.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace vextan::linktest {
namespace {

constexpr std::size_t kHeader = 7;  // "VX", direction, sequence
constexpr std::size_t kCheck = 4;

char directionByte(Direction direction) { return direction == Direction::AtoB ? 'A' : 'B'; }

std::uint32_t crcOf(const char* data, std::size_t count) {
    return static_cast<std::uint32_t>(::crc32(
        ::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data), static_cast<uInt>(count)));
}

std::uint32_t bigEndian(const char* data) {
    std::uint32_t value = 0;
    // The cast to an unsigned byte stops a negative char from being sign-extended over the bytes
    // already gathered.
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(data[i]);
    return value;
}

void putBigEndian(std::string& out, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

/// The value below which `share` of the sorted values lie (nearest rank).
Micros percentile(const std::vector<Micros>& sorted, double share) {
    // The list must not be empty. With 10 values, a share of 0.95 gives ceil(9.5) = 10, the last
    // value, and 0.5 gives the fifth.
    const auto rank =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

double DirectionReport::lossPercent() const {
    if (sent == 0) return 0;
    return 100.0 * static_cast<double>(lost + corrupted) / static_cast<double>(sent);
}

std::string buildFrame(Direction direction, std::uint32_t sequence, std::size_t frameBytes) {
    frameBytes = std::clamp(frameBytes, kMinFrameBytes, kMaxFrameBytes);
    std::string frame = "VX";
    frame.push_back(directionByte(direction));
    putBigEndian(frame, sequence);
    // Filler that changes from frame to frame, so that a byte moved from one frame
    // to the next does not pass as its own.
    for (std::size_t i = kHeader; i < frameBytes - kCheck; ++i) {
        frame.push_back(static_cast<char>((sequence * 7U + i * 13U) & 0xFF));
    }
    // The checksum covers everything before it, mark and sequence included, so receive() checks
    // the same n - kCheck bytes.
    putBigEndian(frame, crcOf(frame.data(), frame.size()));
    return frame;
}

Engine::Engine(Settings settings, Micros start)
    : m_settings(settings),
      m_start(start),
      m_period(static_cast<Micros>(1e6 / std::max(settings.ratePerSecond, 0.001))) {
    // The same clamp as in buildFrame, so that the length receive() cuts by is the length that was
    // sent.
    m_settings.frameBytes = std::clamp(m_settings.frameBytes, kMinFrameBytes, kMaxFrameBytes);
}

// Counted from the start and not from the previous send, so a late poll does not shift the frames
// after it.
Micros Engine::dueAt(const Side& side) const { return m_start + side.nextSequence * m_period; }

// A count takes precedence over a duration, and with both zero sending goes on until stopSending.
// A frame due exactly at the end of the duration is not sent: one second at 4 frames a second
// gives those due at 0, 250, 500 and 750 ms.
bool Engine::due(const Side& side, Micros now) const {
    if (m_stoppedAt) return false;
    if (m_settings.count != 0) {
        if (side.nextSequence >= m_settings.count) return false;
    } else if (m_settings.duration != 0 && dueAt(side) >= m_start + m_settings.duration) {
        return false;
    }
    return dueAt(side) <= now;
}

Engine::Writes Engine::poll(Micros now) {
    Writes writes;
    for (const Direction direction : {Direction::AtoB, Direction::BtoA}) {
        Side& side = m_sides[static_cast<int>(direction)];
        std::string& out = direction == Direction::AtoB ? writes.toA : writes.toB;
        // A late poll sends all the overdue frames at once, each stamped with the actual time, so
        // the delay does not count as latency.
        while (due(side, now)) {
            out += buildFrame(direction, side.nextSequence, m_settings.frameBytes);
            // The index is taken before the record is added. Entry s of recordOf thus leads to the
            // record of sequence s, which receive() relies on.
            side.recordOf.push_back(m_frames.size());
            m_frames.push_back({direction, side.nextSequence, now, std::nullopt});
            ++side.nextSequence;
            m_lastSend = now;
        }
    }
    return writes;
}

void Engine::stopSending(Micros now) {
    if (!m_stoppedAt) m_stoppedAt = now;
}

bool Engine::sendingDone() const {
    if (m_stoppedAt) return true;
    const auto allOut = [this](const Side& side) {
        if (m_settings.count != 0) return side.nextSequence >= m_settings.count;
        return m_settings.duration != 0 && dueAt(side) >= m_start + m_settings.duration;
    };
    return allOut(m_sides[0]) && allOut(m_sides[1]);
}

bool Engine::finished(Micros now) const {
    if (!sendingDone()) return false;
    // The drain time gives frames still under way a chance to arrive; it runs from the last send
    // or the stop, whichever is later.
    const Micros last = std::max(m_lastSend, m_stoppedAt.value_or(0));
    return now >= last + m_settings.drain;
}

std::optional<Micros> Engine::nextSendAt() const {
    if (sendingDone()) return std::nullopt;
    return std::min(dueAt(m_sides[0]), dueAt(m_sides[1]));
}

void Engine::receivedAtA(Micros now, const std::uint8_t* data, std::size_t count) {
    // Port A hears what B sent.
    receive(Direction::BtoA, now, data, count);
}

void Engine::receivedAtB(Micros now, const std::uint8_t* data, std::size_t count) {
    receive(Direction::AtoB, now, data, count);
}

void Engine::judgeJunk(Side& side) {
    // Bytes that were no intact frame stand for the frames they were, to the
    // nearest whole frame: a frame with one changed byte is one corrupted frame.
    const std::size_t n = m_settings.frameBytes;
    // With 32-byte frames, 15 stray bytes count as no frame, 16 to 47 as one and 48 as two.
    side.corrupted += (side.junk + n / 2) / n;
    side.junk = 0;
}

void Engine::receive(Direction direction, Micros now, const std::uint8_t* data, std::size_t count) {
    Side& side = m_sides[static_cast<int>(direction)];
    side.buffer.append(reinterpret_cast<const char*>(data), count);
    const std::size_t n = m_settings.frameBytes;
    const std::string magic = std::string("VX") + directionByte(direction);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t found = side.buffer.find(magic, pos);
        if (found == std::string::npos) {
            // Keep a tail that may be the start of the next frame's mark.
            std::size_t keep = 0;
            // Tries the longest tail first. A buffer ending in "VX" keeps both bytes and one
            // ending in "V" keeps one, so a mark split between two calls is still found.
            for (std::size_t k = std::min<std::size_t>(magic.size() - 1, side.buffer.size() - pos);
                 k > 0; --k) {
                if (side.buffer.compare(side.buffer.size() - k, k, magic, 0, k) == 0) {
                    keep = k;
                    break;
                }
            }
            side.junk += side.buffer.size() - pos - keep;
            side.buffer.erase(0, side.buffer.size() - keep);
            return;
        }
        side.junk += found - pos;
        // The frame is incomplete: it stays at the front of the buffer, uncounted, until more
        // bytes come.
        if (side.buffer.size() - found < n) {
            side.buffer.erase(0, found);
            return;
        }
        const char* frame = side.buffer.data() + found;
        const std::uint32_t sequence = bigEndian(frame + 3);
        // The sequence check also guards the recordOf lookup below, as only numbers already sent
        // have an entry.
        const bool intact = crcOf(frame, n - kCheck) == bigEndian(frame + n - kCheck) &&
                            sequence < side.recordOf.size();
        if (!intact) {
            // Only one byte is skipped, so an intact frame that begins inside a damaged or
            // shortened one is still found. The rest of the damaged frame joins the junk as the
            // search moves on.
            ++side.junk;
            pos = found + 1;
            continue;
        }
        // Rounding at each intact frame keeps stray bytes from separate places from adding up to a
        // corrupted frame.
        judgeJunk(side);
        FrameRecord& record = m_frames[side.recordOf[sequence]];
        if (record.receivedAt) {
            ++side.duplicated;
        } else {
            record.receivedAt = now;
            ++side.received;
            // Arrivals 0, 2, 1 count one frame out of order, the 1; the gap before 2 counts
            // nothing.
            if (side.highest && sequence < *side.highest) ++side.outOfOrder;
            side.highest = std::max(side.highest.value_or(0), sequence);
            side.lastArrival = now;
        }
        pos = found + n;
    }
}

DirectionReport Engine::reportOf(Direction direction, Micros now) const {
    const Side& side = m_sides[static_cast<int>(direction)];
    DirectionReport r;
    r.sent = side.nextSequence;
    r.received = side.received;
    r.duplicated = side.duplicated;
    r.outOfOrder = side.outOfOrder;
    const std::size_t n = m_settings.frameBytes;
    // Adds the junk not yet judged without clearing it, so a report can be made in mid-run and
    // changes nothing.
    const std::uint64_t corrupted = side.corrupted + (side.junk + n / 2) / n;
    std::vector<Micros> latencies;
    latencies.reserve(side.received);
    std::uint64_t pending = 0;
    for (const std::size_t index : side.recordOf) {
        const FrameRecord& record = m_frames[index];
        if (record.receivedAt) {
            latencies.push_back(*record.receivedAt - record.sentAt);
        } else if (!finished(now) && now < record.sentAt + m_settings.drain) {
            // Still within its drain time, the frame is neither lost nor received yet.
            ++pending;
        }
    }
    const std::uint64_t missing = r.sent - r.received - pending;
    // Noise can make more junk than there are missing frames, so the cap keeps the sums right.
    // With 10 sent, 7 received and 1 pending, 2 are missing: 3 corrupted becomes 2 with none lost,
    // while 1 corrupted leaves 1 lost.
    r.corrupted = std::min(corrupted, missing);
    r.lost = missing - r.corrupted;
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        r.latencyMedian = percentile(latencies, 0.5);
        r.latencyP95 = percentile(latencies, 0.95);
        r.latencyMax = latencies.back();
    }
    // Eight data bits take ten on the line with the start and stop bits, so 9600 baud carries
    // 7680.
    r.lineBitsPerSecond = m_settings.lineBaud * 0.8;
    if (side.received > 0 && side.lastArrival > m_start) {
        // Counts whole frames, header and checksum included, up to the last new arrival, so idle
        // time after it does not lower the rate.
        r.throughputBitsPerSecond = static_cast<double>(side.received * n * 8) * 1e6 /
                                    static_cast<double>(side.lastArrival - m_start);
    }
    return r;
}

Report Engine::report(Micros now) const {
    Report report;
    report.aToB = reportOf(Direction::AtoB, now);
    report.bToA = reportOf(Direction::BtoA, now);
    report.elapsed = now > m_start ? now - m_start : 0;
    return report;
}

}  // namespace vextan::linktest
