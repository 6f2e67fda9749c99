#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// Hex and decimal numbers as the modem and the operator write them, on the standard
// library's conversions. Every parser of numbers in replies, fields, files and
// command lines (the emulator's too) uses these, so that what counts as a digit and
// what fits is decided once. Header only, so that the modem model needs no library
// of the program's.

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
inline std::optional<std::uint64_t> parse(std::string_view text, Base base) {
    if (!allDigits(text, base)) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, static_cast<int>(base));
    if (error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

/// A decimal number with an optional minus sign ("-40", "25"); none for any other
/// text or a number beyond 64 bits.
inline std::optional<std::int64_t> parseSigned(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!allDigits(negative ? text.substr(1) : text, Base::Decimal)) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

/// A decimal number that may have a fraction ("2", "0.5", ".5", "10."): decimal
/// digits with at most one point, no sign, blank or exponent; none for any other text.
inline std::optional<double> parseReal(std::string_view text) {
    bool digit = false;
    bool point = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (isDigit(c, Base::Decimal)) {
            digit = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

/// The digits of `value` in `base` without leading zeros ("0" for zero), hex in
/// upper case.
inline std::string format(std::uint64_t value, Base base) {
    char digits[64];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, value, static_cast<int>(base)).ptr;
    std::string text(digits, end);
    for (char& c : text) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace vextan::numbers
