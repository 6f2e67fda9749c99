#include "registers/commands.h"

#include "link/text.h"
#include "registers/exchange.h"
#include "registers/tables.h"

namespace vextan {

namespace {

/// What every command adds to its value: a register name of four characters
/// ("ATCH") and the carriage return.
constexpr std::size_t kFraming = 5;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// The end of `pattern` (upper case, no blanks) in `text` from `from` on, blanks in
/// `text` skipped before and between its characters, in either case; npos when
/// `text` does not go on with it.
std::size_t matchEnd(std::string_view text, std::size_t from, std::string_view pattern) {
    std::size_t at = from;
    for (const char wanted : pattern) {
        while (at < text.size() && isBlank(text[at])) ++at;
        if (at >= text.size() || upperAscii(text[at]) != wanted) return std::string_view::npos;
        ++at;
    }
    return at;
}

constexpr std::string_view kKeyCommand = "ATKY";

WriteCommands build(const ModemSettings& settings, const FieldRow& row) {
    const Register& reg = *row.reg;
    const std::string name = reg.firstName();
    const std::string_view key = reg.key;
    switch (reg.kind) {
        case ValueKind::ListText: {
            const std::string text = settings.list(key).text;
            WriteCommands write = detail::singleCommand(reg.writeProgress, name + text + "\r");
            // Without a value the command would be the register's read command; the
            // modem would answer it with its value, not "OK", and the failure would
            // make no sense.
            if (text.empty()) write.refusal = std::string(reg.subject) + " is empty!";
            return write;
        }
        case ValueKind::ListIndex:
            return detail::singleCommand(reg.writeProgress,
                                         detail::decimalCommand(name, settings.list(key).index));
        case ValueKind::RegisterPair: {
            const PairCodes& codes = *reg.pair;
            // The index goes through 8 bits, so no selection (-1) is 255 and not in the table.
            const auto index = static_cast<std::uint8_t>(settings.list(key).index);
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
            if (text::trimBlanks(settings.hexPositions(key)).empty()) {
                WriteCommands write;
                write.skipped = std::string(reg.subject) + " left as it was: the field is empty.";
                return write;
            }
            [[fallthrough]];
        case ValueKind::Hex: {
            WriteCommands write =
                detail::singleCommand(reg.writeProgress, name + settings.hexPositions(key) + "\r");
            write.noReplyMessage = reg.noReplyMessage;
            if (reg.kind == ValueKind::WriteOnlyKey) {
                // The key goes to the modem and nowhere else: the communication window
                // gets one "*" for each of its characters.
                write.logged.front() = maskedKeyCommand(write.logged.front());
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

std::size_t keyStart(std::string_view command) { return matchEnd(command, 0, kKeyCommand); }

std::string maskedKeyCommand(std::string_view command) {
    std::string shown(command);
    const std::size_t from = keyStart(command);
    if (from == std::string_view::npos) return shown;
    for (std::size_t j = from; j < shown.size() && shown[j] != '\r'; ++j) shown[j] = '*';
    return shown;
}

std::string shownReply(const WriteCommands& write, std::size_t i, std::string_view reply) {
    std::string shown(reply);
    if (i >= write.commands.size() || write.commands[i] == write.logged[i]) return shown;
    const std::string& command = write.commands[i];
    const auto hide = [&shown](std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to && j < shown.size(); ++j) shown[j] = '*';
    };
    // The key as it was sent, between the register name and the carriage return,
    // without the blanks that the modem skips.
    std::string key;
    if (const std::size_t from = keyStart(command); from != std::string::npos) {
        for (std::size_t j = from; j < command.size() && command[j] != '\r'; ++j) {
            if (!isBlank(command[j])) key.push_back(upperAscii(command[j]));
        }
    }
    for (std::size_t at = 0; at < reply.size(); ++at) {
        if (isBlank(reply[at])) continue;
        // An echo of the command, or of part of it: whatever follows its "ATKY".
        if (const std::size_t end = matchEnd(reply, at, kKeyCommand); end != std::string::npos) {
            hide(end, shown.size());
            break;
        }
        if (key.empty()) continue;
        if (const std::size_t end = matchEnd(reply, at, key); end != std::string::npos) {
            hide(at, end);
            at = end - 1;
        }
    }
    return shown;
}

std::optional<WriteCommands> buildWrite(const ModemSettings& settings, std::int32_t family,
                                        std::string_view key) {
    const FieldRow* row = operationRow(family, key);
    if (row == nullptr || row->reg->writeProgress.empty()) return std::nullopt;
    WriteCommands built = build(settings, *row);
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
