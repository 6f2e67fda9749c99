/*
 * Converts between QString and Windows-1252 bytes one Unicode code point at a time, leaving the
 * mapping itself to link/cp1252.h.
 */
#include "text_codec.h"

#include <QList>

#include "link/cp1252.h"

namespace vextan::app {

QString fromCp1252(std::string_view bytes) {
    const std::string utf8 = cp1252ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toCp1252(const QString& text) {
    std::string out;
    // UCS-4 rather than UTF-16 units, so that a character stored as a surrogate pair counts once
    // and gives one '?', not two.
    const QList<uint> codePoints = text.toUcs4();
    out.reserve(static_cast<std::size_t>(codePoints.size()));
    for (const uint codePoint : codePoints) {
        unsigned char byte = 0;
        out.push_back(unicodeToCp1252(static_cast<char32_t>(codePoint), byte)
                          ? static_cast<char>(byte)
                          : '?');
    }
    return out;
}

bool fitsCp1252(const QString& text) {
    const QList<uint> codePoints = text.toUcs4();
    unsigned char byte = 0;
    for (const uint codePoint : codePoints) {
        if (!unicodeToCp1252(static_cast<char32_t>(codePoint), byte)) return false;
    }
    return true;
}

}  // namespace vextan::app
