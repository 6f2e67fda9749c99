#include <string>

#include "link/numbers.h"
#include "registers/exchange.h"
#include "registers/registers.h"
#include "registers/reply.h"
#include "registers/tables.h"

namespace vextan {

namespace {

Outcome noReply(std::string_view command) { return Outcome::modemFailed(command, std::nullopt); }

/// The item of a pair list that two replies, values of one byte each, select.
int pairIndex(const PairCodes& codes, std::string_view first, std::string_view second) {
    const auto a = numbers::parse(first, numbers::Base::Decimal).value_or(0);
    const auto b = numbers::parse(second, numbers::Base::Decimal).value_or(0);
    for (std::size_t i = 0; i < codes.readRows; ++i) {
        if (codes.rows[i].first == a && codes.rows[i].second == b) return static_cast<int>(i);
    }
    return codes.readFallback;
}

/// Puts the replies into the field of `row`. Each is a value (classifyReply), except
/// for a label that is only shown: `notValue` is then the first of its replies that
/// is no value, if one is, and the label shows it as it came.
void show(const Fields& fields, const FieldRow& row, const std::string& reply,
          const std::string& second, const std::string* notValue) {
    const Register& reg = *row.reg;
    switch (reg.kind) {
        case ValueKind::Label:
            // A value label converts only a value: "ERROR" shown as "0%" would pass for
            // a reading. A two-part value is shown whole: cut, it would pass for a
            // complete serial number.
            if (notValue != nullptr) {
                fields.label(row.control).setText(shownAsCame(*notValue));
            } else {
                fields.label(row.control)
                    .setText(reg.show != nullptr ? reg.show(reply) : reply + second);
            }
            break;
        case ValueKind::Hex:
            fields.hex(row.control).setText("0x" + reply);
            break;
        case ValueKind::ListIndex:
            detail::selectIndex(fields.list(row.control),
                                static_cast<std::int64_t>(
                                    numbers::parse(reply, numbers::Base::Decimal).value_or(0)));
            break;
        case ValueKind::ListText:
            fields.list(row.control).setText(reply);
            break;
        case ValueKind::RegisterPair:
            fields.list(row.control).setIndex(pairIndex(*reg.pair, reply, second));
            break;
        case ValueKind::WriteOnlyKey:
        case ValueKind::Fixed:
            break;
    }
}

}  // namespace

namespace {

/// readRegister; with `valuesOnly`, a label that is only shown also fails on a reply
/// that is no value.
Outcome read(Core& core, std::string_view key, const Fields& into, bool valuesOnly) {
    const Register* reg = findRegister(key);
    if (reg == nullptr || reg->readProgress.empty()) {
        return Outcome::refused(std::string(key), std::string(key) + " is not read");
    }
    const FieldRow* row = operationRow(core.modemFamily, key);
    // A read of a family without the field still checks the reply's form.
    const FieldRow unplaced{.reg = reg};
    const FieldRow& rules = row != nullptr ? *row : unplaced;
    const std::string first = reg->firstName() + "\r";
    const auto reply = detail::readExchange(core, reg->readProgress, first);
    if (!reply) return noReply(first);
    // A reply that is no value ends the read as a missing one does: the field keeps
    // what it showed, and a pair does not ask for its second half. A label that is
    // only shown takes whatever the modem answered, and the read goes on.
    const std::string* notValue = nullptr;
    const bool takesAnyReply = reg->shownOnly() && !valuesOnly;
    if (classifyReply(rules, *reply) != ReplyKind::Value) {
        if (!takesAnyReply) return Outcome::modemFailed(first, *reply);
        notValue = &*reply;
    }
    std::optional<std::string> second;
    if (const std::string name = reg->secondName(); !name.empty()) {
        second = detail::readExchange(core, {}, name + "\r");
        if (!second) return noReply(name);
        if (classifyReply(rules, *second) != ReplyKind::Value) {
            if (!takesAnyReply) return Outcome::modemFailed(name, *second);
            if (notValue == nullptr) notValue = &*second;
        }
    }
    if (row != nullptr) show(into, *row, *reply, second.value_or(std::string()), notValue);
    return Outcome::completed();
}

}  // namespace

Outcome readRegister(Core& core, std::string_view key) {
    return read(core, key, core.fields, false);
}

Outcome readRegister(Core& core, std::string_view key, const Fields& into) {
    return read(core, key, into, false);
}

Outcome readValue(Core& core, std::string_view key) { return read(core, key, core.fields, true); }

Outcome writeRegister(Core& core, std::string_view key) {
    const std::optional<WriteCommands> built = buildWrite(core.fields, core.modemFamily, key);
    const Register* reg = findRegister(key);
    if (!built) {
        const std::string subject(reg != nullptr ? reg->subject : key);
        return Outcome::refused(subject, subject + " is no field of this family");
    }
    CommandChannel& channel = core.channel;
    if (!built->skipped.empty()) {
        core.window.appendLine(built->skipped);
        return Outcome::completed();
    }
    core.window.appendLine(built->progress);
    if (!built->refusal.empty()) {
        core.window.messageBox(built->refusal);
        return Outcome::refused(std::string(reg->subject), built->refusal);
    }
    // The outcome names a command and a reply as they were shown: the key never
    // leaves in one.
    for (std::size_t i = 0; i < built->commands.size(); ++i) {
        core.window.appendLine(built->logged[i]);
        channel.sendSetting(built->commands[i]);
        const std::optional<std::string> reply = channel.waitForReply();
        if (!reply) {
            if (!built->noReplyMessage.empty()) core.window.messageBox(built->noReplyMessage);
            return noReply(built->logged[i]);
        }
        std::string shown = shownReply(*built, i, *reply);
        core.window.appendLine(shown);
        if (classifyReply(*reply) != ReplyKind::Ok) {
            channel.discardReply();
            return Outcome::modemFailed(built->logged[i], std::move(shown));
        }
    }
    return Outcome::completed();
}

namespace {

Outcome confirmed(Core& core, std::uint8_t replied, std::string_view command) {
    if (replied != 1) return noReply(command);
    std::string reply = core.channel.replyLine();
    if (classifyReply(reply) != ReplyKind::Ok) {
        return Outcome::modemFailed(command, std::move(reply));
    }
    return Outcome::completed();
}

}  // namespace

Outcome saveToEeprom(Core& core) { return confirmed(core, core.channel.saveToEeprom(), "ATWR"); }

Outcome exitCommandMode(Core& core) {
    return confirmed(core, core.channel.exitCommandMode(), "ATCN");
}

}  // namespace vextan
