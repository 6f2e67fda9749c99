#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "registers/core.h"
#include "registers/outcome.h"

// The AT console: commands the operator types, for what the settings panels do not
// cover. One command-mode session: "+++" after the guard wait before the first
// command, then each line one command with its reply, until "ATCN".

namespace vextan {

/// One command of the console and what came back, as the operator may see them: the
/// AES key of an "ATKY" command masked in both.
struct ConsoleExchange {
    /// The command as typed, without its carriage return; the key shown as "*".
    std::string command;
    /// The reply line; none when no line came in time.
    std::optional<std::string> reply;
};

/// A console over the core's channel. Each call is one exchange with the modem and
/// belongs inside Core::run, so that it never overlaps another. Every command, reply
/// and step is also logged in the communication window, the key masked there too.
class AtConsole {
public:
    explicit AtConsole(Core& core) : m_core(core) {}

    /// Why `typed` (Windows-1252, without a line end) cannot be sent; empty when it
    /// can. A command that is empty, is "+++" (the console enters command mode
    /// itself), holds a control character or a byte outside Windows-1252, or is too
    /// long for the modem is refused, and nothing is sent.
    static std::string refusal(std::string_view typed);

    /// Sends `typed` as one command and waits for its reply. Outside command mode it
    /// first waits the guard time and sends "+++"; without "OK" to it the command is
    /// not sent. Completed when the modem answered anything but "ERROR"; ModemFailed
    /// on "ERROR" or no reply (after which the session counts as out of command
    /// mode: the modem may have left it by its own time-out); Refused, sending
    /// nothing, when the port is closed or `typed` is refused. "ATCN" ends the
    /// session, whatever its reply. `exchange` gets the command and its reply.
    Outcome send(std::string_view typed, ConsoleExchange& exchange);

    /// Leaves command mode with "ATCN" when the session is in it; completed at once
    /// when it is not. ModemFailed when "ATCN" got no reply or "ERROR".
    Outcome leave();

    /// True once "+++" got "OK" and until "ATCN" or a failed command.
    [[nodiscard]] bool inCommandMode() const { return m_inCommandMode; }

    /// The line that says why a console command failed, without "error: " and
    /// without a full stop; as the other procedures name their failures, except that
    /// a "+++" without reply is the console's own.
    static std::string failure(const Outcome& outcome);

private:
    Outcome enter();

    Core& m_core;
    bool m_inCommandMode = false;
};

}  // namespace vextan
