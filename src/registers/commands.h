#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registers/modem_settings.h"

// The command texts of the register writes, built from the panel fields without
// sending anything: the register writes send what is built here, Write Settings can
// check every field before its first command, and a command-line front end can show
// what a write would send.

namespace vextan {

/// The longest command the modem takes, its closing carriage return included.
inline constexpr std::size_t kMaxCommandLength = 99;

/// What a register write sends and shows, as the fields stand now.
struct WriteCommands {
    /// The progress line, "Writing ...".
    std::string progress;
    /// The command texts as sent, each with its closing carriage return; two for a
    /// register pair, the second sent only after "OK" to the first.
    std::vector<std::string> commands;
    /// The same texts as the communication window shows them: equal to `commands`
    /// except for the AES key, whose characters are each shown as "*".
    std::vector<std::string> logged;
    /// Message box shown when a command gets no reply line; empty for none.
    std::string noReplyMessage;
    /// When not empty the field's text cannot be sent (an empty channel, a command
    /// longer than kMaxCommandLength): this is the message box the write shows, and
    /// it sends nothing.
    std::string refusal;
    /// When not empty the write sends nothing and succeeds: the field asks for no
    /// change (an empty key field), and this is the line the communication window
    /// shows instead of the progress line.
    std::string skipped;
};

/// Where the AES key begins in `command` (a command as typed, sent or echoed): just
/// after its "KY" when the command is one a modem takes as the key's write, that is
/// when its characters other than blanks begin with "ATKY" in either case ("ATKY",
/// "atky", "AT KY", " A T K Y"). npos for any other command.
std::size_t keyStart(std::string_view command);

/// `command` as it may be shown: every character of its key (keyStart) up to a
/// closing carriage return is shown as "*"; any other command unchanged.
std::string maskedKeyCommand(std::string_view command);

/// The reply to command `i` of `write` as the communication window may show it. When
/// that command carries the AES key, every copy of the key in the reply (either case)
/// and whatever follows an "ATKY" in it are shown as "*", as in the logged command: a
/// modem that echoes its commands sends the key back. Any other reply is unchanged.
std::string shownReply(const WriteCommands& write, std::size_t i, std::string_view reply);

/// Builds the write of the register `key` ("ATID", "ATD6D7") from its value in
/// `settings` (of the family that has the register), for a modem of `family` (24,
/// 868 or 920). Empty when that family has no field for the
/// register, or `key` names no register that is written: nothing is then sent.
std::optional<WriteCommands> buildWrite(const ModemSettings& settings, std::int32_t family,
                                        std::string_view key);

}  // namespace vextan
