#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Small text rules that several layers share: the modem's command language is
// case-blind ASCII, operators type blanks around names, and five bytes of
// Windows-1252 stand for no character at all.

namespace vextan::text {

/// An ASCII letter in upper case; every other byte as it is.
constexpr char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The text with its ASCII letters in upper case.
inline std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper(c);
    return out;
}

/// The text without the blanks and tabs around it.
constexpr std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

/// The eight baud rates of the PC line and of the modem's interface data rate, in
/// the order of their list items and register values.
inline constexpr std::array<std::uint32_t, 8> kBaudRates{1200,  2400,  4800,  9600,
                                                         19200, 38400, 57600, 115200};

/// One of the five bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) that Windows-1252 leaves
/// undefined.
constexpr bool isCp1252Undefined(unsigned char byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

}  // namespace vextan::text
