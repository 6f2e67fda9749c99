#include <string>

#include "registers/exchange.h"
#include "registers/registers.h"
#include "registers/tables.h"

namespace vextan {

namespace {

Outcome noReply(std::string_view command) { return Outcome::modemFailed(command, std::nullopt); }

/// Whether `reply` is a value of the register's form at all. An error text such as
/// "ERROR" is none: taken as a value it would read as item 0, "OFF" or an address,
/// and a copy of such a modem would carry the made-up values on.
bool isValue(const Register& reg, std::string_view reply) {
    if (reply.empty()) return false;
    const bool hex = reg.replyDigits() == Digits::Hex;
    for (const char c : reply) {
        const bool decimal = c >= '0' && c <= '9';
        const bool letter = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!decimal && !(hex && letter)) return false;
    }
    return true;
}

/// The item of a pair list that two replies select.
int pairIndex(const PairCodes& codes, std::string_view first, std::string_view second) {
    const std::uint8_t a = detail::readDecimal(first).low8;
    const std::uint8_t b = detail::readDecimal(second).low8;
    for (std::size_t i = 0; i < codes.readRows; ++i) {
        if (codes.rows[i].first == a && codes.rows[i].second == b) return static_cast<int>(i);
    }
    return codes.readFallback;
}

void show(const Fields& fields, const FieldRow& row, const std::string& reply,
          const std::string& second) {
    const Register& reg = *row.reg;
    switch (reg.kind) {
        case ValueKind::Label:
            // A two-part value is shown whole, however long: cut, it would pass for a
            // complete serial number.
            fields.label(row.control)
                .setText(reg.show != nullptr ? reg.show(reply) : reply + second);
            break;
        case ValueKind::Hex:
            // The field shows the bare reply behind "0x" as it came, and keeps only as
            // many characters as it has positions.
            fields.hex(row.control).setText("0x" + reply);
            break;
        case ValueKind::ListIndex:
            detail::selectIndex(fields.list(row.control), detail::readDecimal(reply).value);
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

Outcome readRegister(Core& core, std::string_view key) {
    return readRegister(core, key, core.fields);
}

Outcome readRegister(Core& core, std::string_view key, const Fields& into) {
    const Register* reg = findRegister(key);
    if (reg == nullptr || reg->readProgress.empty()) {
        return Outcome::refused(std::string(key), std::string(key) + " is not read");
    }
    const std::string first = reg->firstName() + "\r";
    const auto reply = detail::readExchange(core, reg->readProgress, first);
    if (!reply) return noReply(first);
    // A reply that is no value ends the read as a missing one does: the field keeps
    // what it showed, and a pair or two-part value does not ask for its second half.
    if (!isValue(*reg, *reply)) return Outcome::modemFailed(first, *reply);
    std::string second;
    if (const std::string name = reg->secondName(); !name.empty()) {
        const auto secondReply = detail::readExchange(core, {}, name + "\r");
        if (!secondReply) return noReply(name);
        if (!isValue(*reg, *secondReply)) return Outcome::modemFailed(name, *secondReply);
        second = *secondReply;
    }
    if (const FieldRow* row = operationRow(core.ModemFamily, key)) {
        show(into, *row, *reply, second);
    }
    return Outcome::completed();
}

Outcome writeRegister(Core& core, std::string_view key) {
    const std::optional<WriteCommands> built = buildWrite(core.fields, core.ModemFamily, key);
    const Register* reg = findRegister(key);
    if (!built) {
        const std::string subject(reg != nullptr ? reg->subject : key);
        return Outcome::refused(subject, subject + " is no field of this family");
    }
    CommandChannel& channel = core.channel;
    core.window.appendLine(built->progress);
    if (!built->refusal.empty()) {
        core.window.messageBox(built->refusal);
        return Outcome::refused(std::string(reg->subject), built->refusal);
    }
    // The outcome names a command and a reply as they were shown: the key never
    // leaves in one.
    for (std::size_t i = 0; i < built->commands.size(); ++i) {
        core.window.appendLine(built->logged[i]);
        channel.SendSetting(built->commands[i]);
        const std::optional<std::string> reply = channel.WaitForReply();
        if (!reply) {
            if (!built->noReplyMessage.empty()) core.window.messageBox(built->noReplyMessage);
            return noReply(built->logged[i]);
        }
        std::string shown = shownReply(*built, i, *reply);
        core.window.appendLine(shown);
        if (*reply != "OK") {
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
    if (reply != "OK") return Outcome::modemFailed(command, std::move(reply));
    return Outcome::completed();
}

}  // namespace

Outcome saveToEeprom(Core& core) { return confirmed(core, core.channel.SaveToEeprom(), "ATWR"); }

Outcome exitCommandMode(Core& core) {
    return confirmed(core, core.channel.ExitCommandMode(), "ATCN");
}

}  // namespace vextan
