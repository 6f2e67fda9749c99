#pragma once

#include <string_view>

// What a reply line is, as far as a line alone tells it: the rule that the command
// channel and every procedure share. A reply to a read of a register is classified
// against the register's row by classifyReply in registers/reply.h, on top of this.

namespace vextan {

/// What a reply line says.
enum class ReplyKind {
    Ok,         ///< exactly "OK"
    Error,      ///< exactly "ERROR": the modem refused the command
    Value,      ///< a value of the register's form that fits its field
    Malformed,  ///< anything else: no value, though the modem answered
};

/// Classifies the reply to a command that carries no value ("+++", a write, "ATWR",
/// "ATCN"): Ok, Error, or Malformed for every other line.
inline ReplyKind classifyReply(std::string_view line) {
    if (line == "OK") return ReplyKind::Ok;
    if (line == "ERROR") return ReplyKind::Error;
    return ReplyKind::Malformed;
}

}  // namespace vextan
