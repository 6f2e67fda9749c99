// The Windows-1252 conversion in both directions.
//
// Checked: every byte string survives the trip to UTF-8 and back; a UTF-8 text is
// taken exactly when the C library's own UTF-8 decoder (iconv) takes it and every
// character has a Windows-1252 byte; a text taken converts back to itself, so no
// control character (nor anything else) comes out of a multi-byte sequence.

#include "link/cp1252.h"

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"

namespace {

bool isControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

/// The code points of a UTF-8 text by iconv; nothing when it is not valid UTF-8.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view text) {
    static iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1));
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in(text);
    std::vector<char> out(text.size() * 4 + 4);
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    std::vector<char32_t> points((out.size() - outLeft) / 4);
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::uint32_t p = 0;
        for (std::size_t k = 4; k-- > 0;) p = (p << 8) | static_cast<unsigned char>(out[i * 4 + k]);
        points[i] = p;
    }
    return points;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // As Windows-1252 bytes: there and back again.
    const std::string utf8 = vextan::cp1252ToUtf8(input);
    FUZZ_CHECK(decodeUtf8(utf8).has_value());
    std::string back;
    FUZZ_CHECK(vextan::utf8ToCp1252(utf8, back));
    FUZZ_CHECK(back == input);

    // As UTF-8 text.
    std::string bytes;
    const bool taken = vextan::utf8ToCp1252(input, bytes);
    const auto points = decodeUtf8(input);
    bool expected = points.has_value();
    if (points) {
        std::string viaLibrary;
        for (char32_t p : *points) {
            unsigned char b = 0;
            if (!vextan::unicodeToCp1252(p, b)) {
                expected = false;
                break;
            }
            viaLibrary.push_back(static_cast<char>(b));
        }
        if (expected && taken) FUZZ_CHECK(bytes == viaLibrary);
    }
    FUZZ_CHECK(taken == expected);
    if (taken) {
        FUZZ_CHECK(vextan::cp1252ToUtf8(bytes) == input);
        std::size_t controlsIn = 0;
        std::size_t controlsOut = 0;
        for (char c : input) controlsIn += isControl(static_cast<unsigned char>(c)) ? 1 : 0;
        for (char c : bytes) controlsOut += isControl(static_cast<unsigned char>(c)) ? 1 : 0;
        FUZZ_CHECK(controlsIn == controlsOut);
    }
    return 0;
}
