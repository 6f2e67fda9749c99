#pragma once

#include <cstdint>

namespace vextan::emulator {

/// The model's source of chance (line noise, loss on the air): Marsaglia's 32-bit
/// xorshift, so that a seed gives the same run on every machine.
class XorShift32 {
public:
    /// A seed of 0 would give only zeros; it starts from 1 instead.
    explicit XorShift32(std::uint32_t seed = 1) : m_state(seed == 0 ? 1 : seed) {}

    std::uint32_t next() {
        std::uint32_t x = m_state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        m_state = x;
        return x;
    }

private:
    std::uint32_t m_state;
};

}  // namespace vextan::emulator
