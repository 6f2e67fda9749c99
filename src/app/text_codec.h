#pragma once

#include <QString>
#include <string>
#include <string_view>

// The program's texts and the modem's replies are Windows-1252 bytes; Qt works in
// Unicode. Every widget adapter converts through these two.

namespace vextan::app {

/// Windows-1252 bytes as a QString.
QString fromCp1252(std::string_view bytes);

/// A QString as Windows-1252 bytes; a character that Windows-1252 cannot carry
/// becomes '?', the way a Windows edit control hands such text to the program.
std::string toCp1252(const QString& text);

/// True when Windows-1252 can carry every character of the text.
bool fitsCp1252(const QString& text);

}  // namespace vextan::app
