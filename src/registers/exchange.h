#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "registers/commands.h"
#include "registers/core.h"

// Shapes shared by the register operations; internal to the registers library.

namespace vextan::detail {

/// A read exchange: appends `progress` (none when empty), sends `command`, waits,
/// and appends and returns the reply line; empty when no line came in time.
std::optional<std::string> readExchange(Core& core, std::string_view progress,
                                        std::string_view command);

/// Selects the item of index `value` in `list`, or no item when there is none such.
void selectIndex(ListField& list, std::int64_t value);

/// A command of a register name, a decimal number and the carriage return.
std::string decimalCommand(std::string_view name, long long value);

/// One command that is logged as sent, with no message box when it gets no reply.
WriteCommands singleCommand(std::string_view progress, std::string command);

}  // namespace vextan::detail
