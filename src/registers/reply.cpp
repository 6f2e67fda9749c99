/*
 * Decides whether a reply line is a usable value for a register, and prepares outside text for
 * display. A line passes through stages: status replies first, then the length cap, the digit
 * check and last the fit to the field. Each stage relies on the one before, so fits sees only
 * lines made of the register's digits.
 */
#include "registers/reply.h"

#include <algorithm>

#include "link/command_channel.h"
#include "link/numbers.h"
#include "link/text.h"

namespace vextan {

namespace {

using numbers::Base;

Base baseOf(Digits digits) { return digits == Digits::Hex ? Base::Hex : Base::Decimal; }

bool fits(const FieldRow& row, std::string_view line) {
    const Register& reg = *row.reg;
    switch (reg.kind) {
        case ValueKind::Hex:
            // Length counts, not magnitude: with four positions "01AB" fits and "001AB" does not.
            return line.size() <= static_cast<std::size_t>(reg.positions);
        case ValueKind::ListIndex: {
            const auto index = numbers::parse(line, Base::Decimal);
            // With five items, "4" is accepted and "5" is not. The parse result is tested first,
            // as it may hold no number.
            return index && (row.items == nullptr || *index < row.items->size());
        }
        case ValueKind::ListText: {
            if (row.items == nullptr) return true;
            // Only the length is compared, so a reply need not be one of the items: where the
            // longest has two characters, "1F" fits and "100" does not.
            std::size_t longest = 0;
            for (const std::string& item : *row.items) longest = std::max(longest, item.size());
            return line.size() <= longest;
        }
        case ValueKind::RegisterPair: {
            const auto value = numbers::parse(line, Base::Decimal);
            return value && *value <= 0xFF;
        }
        case ValueKind::Label:
            // Zero positions means no limit of its own; the line cap was already applied by the
            // caller.
            return reg.positions == 0 || line.size() <= static_cast<std::size_t>(reg.positions);
        case ValueKind::WriteOnlyKey:
        case ValueKind::Fixed:
            break;
    }
    return false;
}

}  // namespace

ReplyKind classifyReply(const FieldRow& row, std::string_view line) {
    // Malformed from the one-argument form means only that the line is no status reply, so the
    // register's own rules decide next.
    if (const ReplyKind status = classifyReply(line); status != ReplyKind::Malformed) {
        return status;
    }
    if (line.size() > CommandChannel::kMaxReplyLine) return ReplyKind::Malformed;
    // A label converted to a figure reads its reply as a hex number that may carry
    // "0x" before its digits (CommandChannel::hexToInt); the digits decide.
    if (row.reg->kind == ValueKind::Label && row.reg->show != nullptr && line.size() > 2 &&
        line[0] == '0' && (line[1] == 'x' || line[1] == 'X')) {
        // The prefix is dropped before the digits and positions are counted. A bare "0x" is too
        // short to reach this, keeps its "x" and fails the digit check.
        line.remove_prefix(2);
    }
    if (!numbers::allDigits(line, baseOf(row.reg->replyDigits()))) return ReplyKind::Malformed;
    return fits(row, line) ? ReplyKind::Value : ReplyKind::Malformed;
}

std::string shownAsCame(std::string_view text) {
    std::string shown(text.substr(0, kShownLength));
    for (char& c : shown) {
        // A plain char may be signed; without the cast, bytes from 0x80 up could be negative and
        // pass for control characters.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || text::isCp1252Undefined(b)) c = '?';
    }
    // Tests the original length: 40 characters stay unmarked, while 41 give the first 40 plus the
    // mark.
    if (text.size() > kShownLength) shown += kCutMark;
    return shown;
}

}  // namespace vextan
