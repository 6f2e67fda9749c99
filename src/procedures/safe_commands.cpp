/*
 * Checks the text of register writes before command mode is entered, so that a bad field stops a
 * Write or Restore with the modem untouched. checkCommands walks the family's write sequence,
 * builds each selected register's commands from the fields and passes them to commandFault. The
 * first fault ends the walk and comes back as a refusal naming that register's subject.
 */
#include "procedures/safe_commands.h"

#include <cstdint>
#include <optional>

#include "link/text.h"
#include "registers/commands.h"
#include "registers/tables.h"

namespace vextan {

namespace {

std::string_view faultText(CommandFault fault) {
    switch (fault) {
        case CommandFault::ControlCharacter:
            return " holds a control character";
        case CommandFault::OutsideCp1252:
            return " holds a character outside Windows-1252";
        case CommandFault::TooLong:
        case CommandFault::None:
            // A command too long for the modem is refused when it is built.
            break;
    }
    return {};
}

Outcome unsafe(std::string_view subject, CommandFault fault) {
    std::string field(subject);
    std::string message =
        field + std::string(faultText(fault)) + "; nothing was sent to the modem.";
    return Outcome::refused(std::move(field), std::move(message));
}

}  // namespace

CommandFault commandFault(std::string_view command) {
    std::string_view body = command;
    // Drops one closing carriage return at most: in "ATX\r\r" the first stays in the body and is
    // refused as a control character.
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    for (const char c : body) {
        // Plain char may be signed: without the cast, 0xE9 would be negative, fall below 0x20 and
        // be refused as a control character.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) return CommandFault::ControlCharacter;
        if (text::isCp1252Undefined(byte)) {
            return CommandFault::OutsideCp1252;
        }
    }
    // The carriage return counts towards the limit even when the command came without one.
    if (body.size() + 1 > kMaxCommandLength) return CommandFault::TooLong;
    return CommandFault::None;
}

Outcome checkCommands(const Core& core, bool restore,
                      const std::function<bool(std::string_view key)>& only) {
    for (const FieldRow* row : writeSequence(core.modemFamily)) {
        if (restore && row->factory.kind != FactoryValue::Kind::None) continue;
        if (only && !only(row->reg->key)) continue;
        const Register& reg = *row->reg;
        // A typed character that Windows-1252 cannot carry reaches the program as "?";
        // sent so, the modem would get a value the operator never chose.
        if (reg.kind == ValueKind::ListText && !core.fields.list(row->control).textIsCp1252()) {
            // commandFault could not catch this later, because "?" is an ordinary byte to it.
            return unsafe(reg.subject, CommandFault::OutsideCp1252);
        }
        const std::optional<WriteCommands> built =
            buildWrite(core.fields, core.modemFamily, reg.key);
        if (!built) continue;
        if (!built->refusal.empty())
            return Outcome::refused(std::string(reg.subject), built->refusal);
        for (const std::string& command : built->commands) {
            const CommandFault fault = commandFault(command);
            if (fault != CommandFault::None) return unsafe(reg.subject, fault);
        }
    }
    return Outcome::completed();
}

}  // namespace vextan
