#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/profile.h"
#include "emulator/serial_line.h"
#include "emulator/xorshift.h"

namespace vextan::emulator {

class Modem;

/// What a modem's radio is tuned to when it sends or hears a packet: two modems talk
/// only when every part is the same. The destination addresses (DH, DL, MY, DT) are
/// not part of it: the model does not know how a modem uses them, so every modem
/// that is tuned alike hears every packet.
struct AirStation {
    Family family = Family::Unknown;
    std::uint32_t networkId = 0;
    /// The channel (2.4 GHz) or hopping channel (920 MHz); none for 868 MHz.
    std::optional<std::uint32_t> channel;
    bool aes = false;
    /// A fingerprint of the AES key in force; 0 for none or for a key that is set
    /// but unknown (taken from a state file), which matches no other.
    std::uint64_t keyFingerprint = 0;

    friend bool operator==(const AirStation&, const AirStation&) = default;
    /// Whether a modem tuned as this one hears a packet sent by `sender`.
    [[nodiscard]] bool hears(const AirStation& sender) const;
};

/// A fingerprint of a key of 32 hex digits (either case) that tells equal keys from
/// different ones without carrying the key; never 0.
std::uint64_t keyFingerprint(std::string_view hexDigits);

/// One packet on the air: who sent it and the bytes its host sent.
struct AirPacket {
    AirStation from;
    std::string bytes;
};

/// The air data rate the model gives a family, in bits per second. An assumption:
/// 250 000 for 2.4 GHz, 24 000 for 868 MHz, 50 000 for 920 MHz.
std::uint32_t airRate(Family family);

/// How long `bytes` take on the air for a family: 8 bits a byte at its air rate,
/// with no preamble, header, acknowledgement or retry.
Nanos airTime(Family family, std::size_t bytes);

/// A packet is closed when the host has been quiet for this many character times of
/// the modem's interface...
inline constexpr unsigned kPacketGapCharacters = 3;
/// ...or when it holds this many bytes.
inline constexpr std::size_t kMaxPacketBytes = 256;

/// Where a modem's radio sends: the medium it joined. transmit() is called by
/// `sender` when a packet's last bit has left its antenna.
class AirLink {
public:
    virtual ~AirLink() = default;
    virtual void transmit(Nanos endedAt, const AirPacket& packet, const Modem& sender) = 0;
};

/// Knobs of the medium that make a worse link, decided packet by packet from a
/// seeded generator, so that a run is exactly repeatable.
struct AirConditions {
    /// Packets lost on their way to each receiver, in percent.
    double lossPercent = 0;
    /// Added to each packet's way, after its air time.
    Nanos delay = 0;
    /// Packets that arrive with one byte changed, in percent.
    double garblePercent = 0;
    std::uint32_t seed = 1;
};

/// A shared medium on the model's clock: every packet a member sends reaches each
/// other member (subject to the conditions), which hears it if tuned alike and in
/// data mode. Members must be driven on one clock; the air has no events of its own,
/// since an arrival is put straight into the receiving modem's queue.
class Air : public AirLink {
public:
    explicit Air(AirConditions conditions = {});
    Air(const Air&) = delete;
    Air& operator=(const Air&) = delete;
    ~Air() override;

    /// The modem sends over this air from now on and hears its other members.
    void join(Modem& modem);
    void leave(Modem& modem);

    /// Read at each packet.
    AirConditions& conditions() { return m_conditions; }

    void transmit(Nanos endedAt, const AirPacket& packet, const Modem& sender) override;

    /// Packets sent, and what became of them on their way to a receiver.
    struct Counts {
        std::uint64_t sent = 0;
        std::uint64_t lost = 0;
        std::uint64_t garbled = 0;
        std::uint64_t carried = 0;  ///< reached a receiver (garbled or not)
    };
    [[nodiscard]] const Counts& counts() const { return m_counts; }

private:
    std::uint32_t next() { return m_random.next(); }
    /// True with a chance of `percent`.
    bool chance(double percent);

    AirConditions m_conditions;
    XorShift32 m_random;
    std::vector<Modem*> m_members;
    Counts m_counts;
};

}  // namespace vextan::emulator
