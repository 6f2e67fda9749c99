#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Hex and decimal numbers as the modem and the operator write them, on the standard
// library's conversions. Every parser of numbers in replies, fields and files uses
// these, so that what counts as a digit and what fits is decided once.

namespace vextan::numbers {

/// The base of a number's text.
enum class Base : int {
    Decimal = 10,
    Hex = 16,  ///< digits 0-9 and A-F in either case
};

/// Whether `c` is a digit of `base`.
constexpr bool isDigit(char c, Base base) {
    if (c >= '0' && c <= '9') return true;
    return base == Base::Hex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
}

/// Whether `text` is one or more digits of `base` and nothing else (no sign, blank,
/// prefix or NUL).
constexpr bool allDigits(std::string_view text, Base base) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!isDigit(c, base)) return false;
    }
    return true;
}

/// The digits of `base` at the start of `text`, up to the first other character.
constexpr std::string_view leadingDigits(std::string_view text, Base base) {
    std::size_t n = 0;
    while (n < text.size() && isDigit(text[n], base)) ++n;
    return text.substr(0, n);
}

/// The number that `text` spells whole (allDigits); none for any other text or a
/// number beyond 64 bits.
std::optional<std::uint64_t> parse(std::string_view text, Base base);

/// The digits of `value` in `base` without leading zeros ("0" for zero), hex in
/// upper case.
std::string format(std::uint64_t value, Base base);

}  // namespace vextan::numbers
