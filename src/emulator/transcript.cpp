/*
 * Prepares serial traffic for a log, with a stateful filter that stars out key bytes and a
 * formatter that renders a run of bytes as one line.
 */
#include "emulator/transcript.h"

#include <cctype>
#include <cstdio>

namespace vextan::emulator {

std::uint8_t KeyMask::pass(std::uint8_t byte) {
    if (byte == '\r') {
        m_masking = false;
        // Clearing the tail keeps letters on both sides of a CR from joining: "AT", CR, "KY" does
        // not start masking.
        m_tail.clear();
        return byte;
    }
    // Tested before the blank check, so blanks inside the key are starred too.
    if (m_masking) {
        return '*';
    }
    // The modem skips blanks in a command: "AT KY" writes the key as "ATKY" does.
    if (byte == ' ') {
        return byte;
    }
    m_tail.push_back(static_cast<char>(std::toupper(byte)));
    // Keeps a window of the last four non-blank bytes, so "XATKY" still matches once the X has
    // slid out.
    if (m_tail.size() > 4) {
        m_tail.erase(m_tail.begin());
    }
    // The Y that completes the match is still logged as it is; masking starts with the next byte.
    m_masking = m_tail == "ATKY";
    return byte;
}

std::string transcriptLine(Micros at, std::string_view direction, const std::uint8_t* data,
                           std::size_t count) {
    char stamp[32];
    // The fraction is zero-padded to six digits: 1000005 gives 1.000005.
    std::snprintf(stamp, sizeof stamp, "%6llu.%06llu ",
                  static_cast<unsigned long long>(at / 1'000'000),
                  static_cast<unsigned long long>(at % 1'000'000));
    std::string text = "\"";
    std::string hexes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = data[i];
        char buf[8];
        std::snprintf(buf, sizeof buf, " %02X", b);
        hexes += buf;
        switch (b) {
            case '\r':
                text += "\\r";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\t':
                text += "\\t";
                break;
            case '"':
            case '\\':
                text += '\\';
                text += static_cast<char>(b);
                break;
            default:
                if (b >= 0x20 && b < 0x7F) {
                    text += static_cast<char>(b);
                } else {
                    // Reusing buf is fine here because its hex form has already been appended to
                    // hexes.
                    std::snprintf(buf, sizeof buf, "\\x%02X", b);
                    text += buf;
                }
        }
    }
    text += '"';
    return std::string(stamp) + std::string(direction) + ' ' + text + hexes;
}

}  // namespace vextan::emulator
