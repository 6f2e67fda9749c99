#include "registers/commands.h"

#include "link/text.h"
#include "registers/exchange.h"
#include "registers/tables.h"

namespace vextan {

namespace {

/// What every command adds to its value: a register name of four characters
/// ("ATCH") and the carriage return.
constexpr std::size_t kFraming = 5;

/// The hex field's text without its "0x", every position and blank as it stands.
std::string hexValue(const HexField& field) {
    const std::string text = field.text();
    return text.size() > 2 ? text.substr(2) : std::string();
}

WriteCommands build(const Fields& fields, const FieldRow& row) {
    const Register& reg = *row.reg;
    const std::string name = reg.firstName();
    switch (reg.kind) {
        case ValueKind::ListText: {
            const std::string text = fields.list(row.control).text();
            WriteCommands write = detail::singleCommand(reg.writeProgress, name + text + "\r");
            // Without a value the command would be the register's read command; the
            // modem would answer it with its value, not "OK", and the failure would
            // make no sense.
            if (text.empty()) write.refusal = std::string(reg.subject) + " is empty!";
            return write;
        }
        case ValueKind::ListIndex:
            return detail::singleCommand(
                reg.writeProgress, detail::decimalCommand(name, fields.list(row.control).index()));
        case ValueKind::RegisterPair: {
            const PairCodes& codes = *reg.pair;
            // The index goes through 8 bits, so no selection (-1) is 255 and not in the table.
            const auto index = static_cast<std::uint8_t>(fields.list(row.control).index());
            const PairCodes::Values values =
                index < codes.rows.size() ? codes.rows[index] : codes.rows[0];
            WriteCommands write;
            write.progress = reg.writeProgress;
            write.commands = {detail::decimalCommand(name, values.first),
                              detail::decimalCommand(reg.secondName(), values.second)};
            write.logged = write.commands;
            return write;
        }
        case ValueKind::WriteOnlyKey:
            // A key of blanks would be a key all the same: the modem keeps its own.
            if (text::trimBlanks(hexValue(fields.hex(row.control))).empty()) {
                WriteCommands write;
                write.skipped = std::string(reg.subject) + " left as it was: the field is empty.";
                return write;
            }
            [[fallthrough]];
        case ValueKind::Hex: {
            WriteCommands write = detail::singleCommand(
                reg.writeProgress, name + hexValue(fields.hex(row.control)) + "\r");
            write.noReplyMessage = reg.noReplyMessage;
            if (reg.kind == ValueKind::WriteOnlyKey) {
                // The key goes to the modem and nowhere else: the communication window
                // gets one "*" for each of its characters.
                std::string& logged = write.logged.front();
                for (std::size_t i = name.size(); i + 1 < logged.size(); ++i) logged[i] = '*';
            }
            return write;
        }
        case ValueKind::Fixed:
            return detail::singleCommand(reg.writeProgress,
                                         name + std::string(reg.fixedValue) + "\r");
        case ValueKind::Label:
            break;
    }
    return {};
}

}  // namespace

std::string shownReply(const WriteCommands& write, std::size_t i, std::string_view reply) {
    std::string shown(reply);
    if (i >= write.commands.size() || write.commands[i] == write.logged[i]) return shown;
    const std::string& command = write.commands[i];
    const std::string line = text::upper(reply);
    const auto hide = [&shown](std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to && j < shown.size(); ++j) shown[j] = '*';
    };
    // The key as the field held it, between the register name and the carriage return.
    const std::string key = text::upper(
        text::trimBlanks(std::string_view(command).substr(4, command.size() - kFraming)));
    if (!key.empty()) {
        for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1))
            hide(at, at + key.size());
    }
    // An echo of the command, or of part of it.
    if (const std::size_t at = line.find("ATKY"); at != std::string::npos)
        hide(at + 4, shown.size());
    return shown;
}

std::optional<WriteCommands> buildWrite(const Fields& fields, std::int32_t family,
                                        std::string_view key) {
    const FieldRow* row = operationRow(family, key);
    if (row == nullptr || row->reg->writeProgress.empty()) return std::nullopt;
    WriteCommands built = build(fields, *row);
    if (built.refusal.empty()) {
        for (const std::string& command : built.commands) {
            if (command.size() > kMaxCommandLength) {
                // The modem's command buffer would cut it: refuse rather than send a
                // value that is not the one shown.
                built.refusal = std::string(row->reg->subject) + " is too long: at most " +
                                std::to_string(kMaxCommandLength - kFraming) +
                                " characters can be sent!";
                break;
            }
        }
    }
    return built;
}

}  // namespace vextan
