#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registers/fields.h"

// The command texts of the register writes, built from the panel fields without
// sending anything: the register writes send what is built here, Write Settings can
// check every field before its first command, and a command-line front end can show
// what a write would send.

namespace vextan {

/// The longest command the modem takes, its closing carriage return included.
inline constexpr std::size_t kMaxCommandLength = 99;

/// One entry per register write of registers.h.
enum class RegisterWrite {
    Channel,
    HoppingChannel,
    PowerLevel,
    DataRate,
    Parity,
    FlowControlD6D7,
    FlowControlCsRt,
    NetworkId,
    DestinationHigh,
    DestinationLow,
    SourceAddress,
    DestinationAddress,
    Encryption,
    EncryptionKey,
    RssiTimer,
};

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
};

/// How messages name the field behind a write ("Channel number").
std::string_view fieldName(RegisterWrite write);

/// Builds `write` from the field that `family` (24, 868 or 920) selects. Empty when
/// that family has no field for the register (the write then sends nothing). The
/// channel, hopping-channel, CS/RT and RSSI-timer writes do not depend on `family`.
std::optional<WriteCommands> buildWrite(const Fields& fields, std::int32_t family,
                                        RegisterWrite write);

}  // namespace vextan
