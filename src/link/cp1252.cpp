/*
 * Converts between Windows-1252 bytes and UTF-8 by way of code points. Both directions share one
 * table for the bytes 0x80 to 0x9F; every other byte equals its code point. Going to UTF-8 cannot
 * reject a byte, while the way back checks each sequence before looking up its byte and stops at
 * the first one it cannot convert.
 */
#include "cp1252.h"

#include <array>

namespace vextan {

namespace {

// Code points of the bytes 0x80 to 0x9F; the undefined ones keep their C1 value.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The smallest code point that needs 1, 2, 3 or 4 bytes in UTF-8.
constexpr std::array<char32_t, 4> kShortest = {0x0, 0x80, 0x800, 0x10000};

// Three bytes are the longest form needed, since no code point passed in exceeds 0x2122. For
// example, 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and break the
        // range test and the table index.
        const auto b = static_cast<unsigned char>(c);
        appendUtf8(out, (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80u] : char32_t{b});
    }
    return out;
}

bool unicodeToCp1252(char32_t codePoint, unsigned char& byte) {
    // U+0080 to U+009F are left to the table: U+0081 is found there, but U+0080 is not and fails.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        byte = static_cast<unsigned char>(codePoint);
        return true;
    }
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == codePoint) {
            // The table position gives the byte: 0x2122 sits at index 25, so it becomes 0x99.
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

bool utf8ToCp1252(std::string_view utf8, std::string& out) {
    // The output is emptied before any input is read, so `utf8` must not view `out`.
    out.clear();
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        std::size_t extra = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1Fu;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0Fu;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07u;
            extra = 3;
        } else {
            // A continuation byte with no lead before it, or a byte from 0xF8 up.
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if (i + k >= utf8.size()) return false;
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six low bits: C3 A9 gives 3, then (3 << 6) | 0x29 =
            // 0xE9.
            cp = (cp << 6) | (next & 0x3Fu);
        }
        // A character spelled in more bytes than it needs would slip a control past
        // every check made on the UTF-8 text ("\xC0\x8D" is a carriage return).
        if (cp < kShortest[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        unsigned char byte = 0;
        if (!unicodeToCp1252(cp, byte)) return false;
        out.push_back(static_cast<char>(byte));
        i += extra + 1;
    }
    return true;
}

}  // namespace vextan
