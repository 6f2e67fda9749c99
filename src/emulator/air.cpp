/*
 * Carries packets between modems that share one medium and works out how long they occupy it. A
 * modem hands over a packet whose air time has ended; loss and garbling are then rolled separately
 * for each other member, and a copy goes into that member's arrival queue. Whether the receiver
 * understands it is decided there on arrival, through hears(). One generator serves the whole
 * medium, so the order of joining and of packets decides which ones suffer.
 */
#include "emulator/air.h"

#include <algorithm>
#include <cctype>

#include "emulator/modem.h"

namespace vextan::emulator {

bool AirStation::hears(const AirStation& sender) const {
    if (family == Family::Unknown || family != sender.family || networkId != sender.networkId ||
        channel != sender.channel || aes != sender.aes) {
        return false;
    }
    // With encryption on, a packet is understood only with the same key; an unknown
    // key understands nothing.
    return !aes || (keyFingerprint != 0 && keyFingerprint == sender.keyFingerprint);
}

std::uint64_t keyFingerprint(std::string_view hexDigits) {
    // FNV-1a over the digits in upper case: equal keys give equal values, and the
    // value is no way back to the key's 128 bits.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : hexDigits) {
        hash ^= static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(c)));
        hash *= 0x100000001b3ULL;
    }
    // Zero is reserved for "no known key", which hears() rejects, so a real key that hashes to it
    // is moved to 1.
    return hash == 0 ? 1 : hash;
}

std::uint32_t airRate(Family family) {
    switch (family) {
        case Family::Band24:
            return 250'000;
        case Family::Band868:
            return 24'000;
        case Family::Band920:
            return 50'000;
        case Family::Unknown:
            break;
    }
    return 9'600;
}

Nanos airTime(Family family, std::size_t bytes) {
    return static_cast<Nanos>(bytes) * 8U * kNanosPerSecond / airRate(family);
}

Air::Air(AirConditions conditions) : m_conditions(conditions), m_random(conditions.seed) {}

Air::~Air() {
    for (Modem* modem : m_members) modem->setAir(nullptr);
}

void Air::join(Modem& modem) {
    if (std::find(m_members.begin(), m_members.end(), &modem) == m_members.end()) {
        m_members.push_back(&modem);
    }
    modem.setAir(this);
}

void Air::leave(Modem& modem) {
    m_members.erase(std::remove(m_members.begin(), m_members.end(), &modem), m_members.end());
    modem.setAir(nullptr);
}

bool Air::chance(double percent) {
    if (percent <= 0) return false;
    // The 32-bit draw is scaled to 0 up to but not including 100, so 100 percent always holds.
    return static_cast<double>(next()) * 100.0 / 4294967296.0 < percent;
}

void Air::transmit(Nanos endedAt, const AirPacket& packet, const Modem& sender) {
    ++m_counts.sent;
    for (Modem* member : m_members) {
        if (member == &sender) continue;
        if (chance(m_conditions.lossPercent)) {
            ++m_counts.lost;
            continue;
        }
        ++m_counts.carried;
        AirPacket arriving = packet;
        if (!arriving.bytes.empty() && chance(m_conditions.garblePercent)) {
            ++m_counts.garbled;
            const std::size_t at = next() % arriving.bytes.size();
            // The mask is 1 to 255, never 0, so the XOR is sure to change the byte.
            const auto flip = static_cast<char>(1U + next() % 255U);
            arriving.bytes[at] = static_cast<char>(arriving.bytes[at] ^ flip);
        }
        member->airArrive(endedAt + m_conditions.delay, std::move(arriving));
    }
}

}  // namespace vextan::emulator
