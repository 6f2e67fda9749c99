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

/// The family whose record holds `row`; 0 for a row of none.
std::int32_t familyOf(const FieldRow& row) {
    for (const Family& family : families()) {
        for (const FieldRow& own : family.rows) {
            if (&own == &row) return family.code;
        }
    }
    return 0;
}

/// Puts the replies into the value of `row`'s register in `into`. Each is a value
/// (classifyReply), except for a label that is only shown: `notValue` is then the
/// first of its replies that is no value, if one is, and the label shows it as it
/// came.
void put(ModemSettings& into, const FieldRow& row, const std::string& reply,
         const std::string& second, const std::string* notValue) {
    const Register& reg = *row.reg;
    const std::string_view key = reg.key;
    switch (reg.kind) {
        case ValueKind::Label:
            // A value label converts only a value: "ERROR" shown as "0%" would pass for
            // a reading. A two-part value is shown whole: cut, it would pass for a
            // complete serial number.
            if (notValue != nullptr) {
                into.setReported(key, shownAsCame(*notValue));
            } else {
                into.setReported(key, reg.show != nullptr ? reg.show(reply) : reply + second);
            }
            break;
        case ValueKind::Hex:
            into.setHex(key, "0x" + reply);
            break;
        case ValueKind::ListIndex: {
            const auto value = static_cast<std::int64_t>(
                numbers::parse(reply, numbers::Base::Decimal).value_or(0));
            const bool inList =
                value >= 0 && value < static_cast<std::int64_t>(into.items(key).size());
            into.setIndex(key, inList ? static_cast<int>(value) : -1);
            break;
        }
        case ValueKind::ListText:
            into.setListText(key, reply);
            break;
        case ValueKind::RegisterPair:
            into.setIndex(key, pairIndex(*reg.pair, reply, second));
            break;
        case ValueKind::WriteOnlyKey:
        case ValueKind::Fixed:
            break;
    }
}

}  // namespace

namespace {

/// readRegister into `into`, or with none into the identified modem's settings and
/// the window's panel; with `valuesOnly`, a label that is only shown also fails on a
/// reply that is no value.
Outcome read(Core& core, std::string_view key, ModemSettings* into, bool valuesOnly) {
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
    if (row == nullptr) return Outcome::completed();
    const std::string secondReply = second.value_or(std::string());
    if (into != nullptr) {
        if (findRow(into->family(), key) == row) put(*into, *row, *reply, secondReply, notValue);
        return Outcome::completed();
    }
    if (core.settings.family() != core.modemFamily) core.takePanel();
    if (findRow(core.settings.family(), key) == row) {
        put(core.settings, *row, *reply, secondReply, notValue);
        core.show(key);
    } else {
        // A register of one family alone, read while another is identified: it goes
        // into the settings of the family that has it.
        ModemSettings owner = core.panel(familyOf(*row));
        put(owner, *row, *reply, secondReply, notValue);
        core.show(core.keep(std::move(owner)), key);
    }
    return Outcome::completed();
}

}  // namespace

Outcome readRegister(Core& core, std::string_view key) { return read(core, key, nullptr, false); }

Outcome readRegister(Core& core, std::string_view key, ModemSettings& into) {
    return read(core, key, &into, false);
}

Outcome readValue(Core& core, std::string_view key) { return read(core, key, nullptr, true); }

Outcome writeRegister(Core& core, std::string_view key) {
    // The panel as the operator left it is what is written.
    core.takePanel();
    const FieldRow* row = operationRow(core.modemFamily, key);
    std::optional<WriteCommands> built;
    if (row == nullptr || findRow(core.settings.family(), key) == row) {
        built = buildWrite(core.settings, core.modemFamily, key);
    } else {
        // A register of one family alone, written while another is identified: from
        // the panel of the family that has it.
        built = buildWrite(core.panel(familyOf(*row)), core.modemFamily, key);
    }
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
