#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "link/reply_kind.h"
#include "registers/tables.h"

// What a reply line from the modem is: the one place that decides it. A reply is a
// value of its register only when every byte of it is of the register's form and it
// fits the register's field; anything else, read as a value, would show or write back
// a value the modem does not hold.

namespace vextan {

/// Classifies `line`, a reply line as the command channel assembled it (every byte up
/// to the CR, a NUL too), as the reply to a read of the register of `row`.
///
/// A line longer than CommandChannel::kMaxReplyLine is malformed whatever it holds.
/// Otherwise the line is a value when all of its bytes are digits of the register's
/// form (Register::replyDigits) and it fits the field:
/// - a hex field: no more digits than the field has positions;
/// - a list exchanged by item number: the number of one of `row.items`;
/// - a list exchanged by text: no longer than the longest of `row.items`;
/// - each half of a register pair: a number of one byte (0 to 255);
/// - a value label: hex digits, up to the line's cap or the register's positions
///   (each half of the serial number: 8); a label shown as a figure
///   (temperature, duty cycle) may have "0x" or "0X" before its digits.
/// A row without items bounds a list by the form and the line's cap alone. A register
/// that is never read (a key, a fixed value) has no value.
ReplyKind classifyReply(const FieldRow& row, std::string_view line);

/// How many characters of a reply or value are shown when they are shown as they came.
inline constexpr std::size_t kShownLength = 40;

/// What follows a text cut for showing, so that it does not pass for the whole: no
/// value of any register holds it.
inline constexpr std::string_view kCutMark = " (cut)";

/// A text from outside (a reply that is no value, a value echoed in a message) as it
/// may be shown: control characters and bytes that Windows-1252 leaves undefined
/// become "?", and a text longer than kShownLength characters is cut there and
/// marked with kCutMark.
std::string shownAsCame(std::string_view text);

}  // namespace vextan
