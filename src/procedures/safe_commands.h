#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "registers/core.h"
#include "registers/outcome.h"

// Operator input that goes into a command (the channel lists take typed text) must
// not change what the modem is told: a carriage return in it would end the command
// early and start another. These checks run before a write enters command mode.

namespace vextan {

/// What makes a command unsafe to send.
enum class CommandFault {
    None,
    ControlCharacter,  ///< a byte below 0x20 or 0x7F before the closing carriage return
    OutsideCp1252,     ///< one of the five bytes Windows-1252 leaves undefined
    TooLong,           ///< more than kMaxCommandLength characters with its carriage return
};

/// Checks a command as a register write sends it, closing carriage return included.
CommandFault commandFault(std::string_view command);

/// Builds every command that the write sequence of `core.modemFamily` will send from
/// the fields, in the order of the sequence, and checks each. With `restore`, the
/// writes whose fields the factory values replace are skipped: what will be sent for
/// them is the fixed factory text. Refused, naming the first unsafe field, with the
/// message-box text that says what is wrong with it; completed when every command
/// is safe. Never shows a field's value (the AES key). With `only`, just the writes
/// of the registers it selects are built and checked.
Outcome checkCommands(const Core& core, bool restore,
                      const std::function<bool(std::string_view key)>& only = {});

}  // namespace vextan
