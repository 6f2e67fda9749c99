#pragma once

#include <string>
#include <string_view>

// The modem's replies and the program's texts are Windows-1252 bytes; the window
// toolkit works in Unicode. These convert between the two.

namespace vextan {

/// Windows-1252 bytes to UTF-8. The five bytes that Windows-1252 leaves undefined
/// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same number.
std::string cp1252ToUtf8(std::string_view bytes);

/// One Unicode code point to its Windows-1252 byte; false when it has none.
bool unicodeToCp1252(char32_t codePoint, unsigned char& byte);

/// UTF-8 to Windows-1252 bytes. Returns false (and leaves `out` partial) when the
/// text holds a character that Windows-1252 cannot carry or is not valid UTF-8:
/// overlong forms, surrogates and code points above U+10FFFF are not valid.
bool utf8ToCp1252(std::string_view utf8, std::string& out);

}  // namespace vextan
