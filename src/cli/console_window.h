#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "link/ui.h"
#include "registers/outcome.h"

// The window seam on a console: the communication window and the message boxes go to
// standard error.

namespace vextan::cli {

/// A Windows-1252 text as UTF-8 that cannot steer a terminal: control characters
/// (a modem's garbled reply may hold escape sequences) are shown as \r, \n, \t or
/// \xNN, the undefined bytes that would become C1 controls likewise.
std::string consoleText(std::string_view cp1252);

/// The same for a text that is UTF-8 already (file names, values from a settings
/// file): ASCII and C1 control characters are shown as escapes, the rest is kept.
std::string consoleTextUtf8(std::string_view utf8);

/// The one line with which a command that failed says why, built from how it ended:
/// `error: the modem answered "ERROR" to ATBD3`, `error: no reply to ATWR within 2 s`,
/// or the message of a port failure or a refusal. No line break.
std::string failureLine(const Outcome& outcome);

class ConsoleWindow : public Window {
public:
    /// `err` receives the message boxes, the error boxes and, when `verbose`, every
    /// line of the communication window as it is appended.
    ConsoleWindow(std::ostream& err, bool verbose);

    void appendLine(std::string_view line) override;
    void messageBox(std::string_view text) override;
    void errorBox(std::string_view text) override;

private:
    std::ostream& m_err;
    bool m_verbose;
};

}  // namespace vextan::cli
