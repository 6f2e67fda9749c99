/*
 * Converts between digit text and unsigned 64-bit values, refusing text that is not all digits.
 */
#include "numbers.h"

#include <charconv>
#include <system_error>

namespace vextan::numbers {

std::optional<std::uint64_t> parse(std::string_view text, Base base) {
    if (!allDigits(text, base)) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, static_cast<int>(base));
    // The digits are already checked, so what fails here is overflow, such as seventeen F digits
    // in hex.
    if (error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::string format(std::uint64_t value, Base base) {
    char digits[64];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, value, static_cast<int>(base)).ptr;
    std::string text(digits, end);
    for (char& c : text) {
        // std::to_chars writes lowercase letters: 255 comes out as "ff" and becomes "FF".
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace vextan::numbers
