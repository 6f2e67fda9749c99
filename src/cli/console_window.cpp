/*
 * Makes text harmless to a terminal's state by spelling out its control characters, and prints
 * window lines and boxes through that conversion. Windows-1252 input is escaped byte by byte and
 * then converted, while UTF-8 input is escaped as it stands. The window methods and failureLine
 * hand over Windows-1252 text and add their own "error: " prefix outside the conversion.
 */
#include "cli/console_window.h"

#include <array>

#include "link/cp1252.h"
#include "link/text.h"
#include "registers/failure_text.h"

namespace vextan::cli {

namespace {

bool isControl(unsigned char b) { return b < 0x20 || b == 0x7F || text::isCp1252Undefined(b); }

void appendEscape(std::string& out, unsigned char b) {
    static constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    if (b == '\r') {
        out += "\\r";
    } else if (b == '\n') {
        out += "\\n";
    } else if (b == '\t') {
        out += "\\t";
    } else {
        out += "\\x";
        // The high half of the byte picks the first digit, the low half the second: 0x1B gives
        // "\x1B".
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
}

}  // namespace

std::string consoleText(std::string_view cp1252) {
    std::string safe;
    safe.reserve(cp1252.size());
    for (const char c : cp1252) {
        const auto b = static_cast<unsigned char>(c);
        if (isControl(b))
            appendEscape(safe, b);
        else
            safe.push_back(c);
    }
    // Escaping comes before the conversion, while one char is still one character; the escapes are
    // plain ASCII, which reads the same in UTF-8.
    return cp1252ToUtf8(safe);
}

std::string consoleTextUtf8(std::string_view utf8) {
    std::string safe;
    safe.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // Past the end `next` is 0, so a 0xC2 that ends the text falls through to the last branch
        // and is kept.
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
        if (b < 0x20 || b == 0x7F) {
            appendEscape(safe, b);
        } else if (b == 0xC2 && next >= 0x80 && next < 0xA0) {
            // U+0080 to U+009F, the C1 controls.
            appendEscape(safe, static_cast<unsigned char>(next));
            // The second byte went into the escape: C2 9B becomes "\x9B", and without this step 9B
            // would be copied as well.
            ++i;
        } else {
            safe.push_back(utf8[i]);
        }
    }
    return safe;
}

std::string failureLine(const Outcome& outcome) {
    switch (outcome.kind()) {
        case Outcome::Kind::Completed:
        case Outcome::Kind::Cancelled:
            // An interrupted run says what it left unfinished in a line of its own.
            break;
        case Outcome::Kind::ModemFailed:
            return "error: " + consoleText(modemFailure(outcome));
        case Outcome::Kind::PortFailed:
        case Outcome::Kind::Refused:
            return "error: " + consoleText(outcome.message());
    }
    // Reached for a completed or cancelled run: an empty string means there is no failure to
    // print.
    return {};
}

ConsoleWindow::ConsoleWindow(std::ostream& err, bool verbose) : m_err(err), m_verbose(verbose) {}

void ConsoleWindow::appendLine(std::string_view line) {
    if (m_verbose) m_err << consoleText(line) << std::endl;
}

void ConsoleWindow::messageBox(std::string_view text) { m_err << consoleText(text) << std::endl; }

void ConsoleWindow::errorBox(std::string_view text) {
    m_err << "error: " << consoleText(text) << std::endl;
}

}  // namespace vextan::cli
