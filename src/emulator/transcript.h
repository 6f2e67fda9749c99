#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "emulator/modem.h"

namespace vextan::emulator {

/// Hides the AES key in the bytes the host sends before they are logged: every
/// byte after "ATKY" (either case, blanks between its letters skipped) up to the
/// next CR is replaced by '*'. The
/// masking works on the stream, so a key split over several reads is hidden too.
class KeyMask {
public:
    /// The byte to log in place of `byte`.
    std::uint8_t pass(std::uint8_t byte);

private:
    std::string m_tail;
    bool m_masking = false;
};

/// One line of a transcript: the time in seconds with microseconds, the direction,
/// the bytes as quoted text (C escapes for the others) and in hex, e.g.
/// `   12.345678 host->modem "ATHV\r" 41 54 48 56 0D`.
std::string transcriptLine(Micros at, std::string_view direction, const std::uint8_t* data,
                           std::size_t count);

}  // namespace vextan::emulator
