#include <algorithm>
#include <string>
#include <string_view>

#include "procedures/procedures.h"
#include "procedures/safe_commands.h"
#include "registers/registers.h"
#include "registers/settings_view.h"
#include "registers/tables.h"

namespace vextan {

namespace {

Outcome refuse(Core& core, std::string field, const std::string& message) {
    core.window.messageBox(message);
    return Outcome::refused(std::move(field), message);
}

/// The preconditions of Write and Restore, each with its own message, then the check
/// of the texts that the sequence will send. Completed when the procedure may go on.
Outcome mayWrite(Core& core, bool restore, const FieldSelection& only = {}) {
    if (!core.connection.Connected()) return refuse(core, {}, "First connect to COM Port!");
    if (core.shownFamily() == 0) return refuse(core, {}, "First read settings!");
    if (Outcome safe = checkCommands(core, restore, only); !safe) {
        core.window.messageBox(safe.message());
        return safe;
    }
    return Outcome::completed();
}

/// Puts the family's factory values into the settings of the panel, and shows them.
void setFactoryValues(Core& core, std::int32_t family) {
    core.takePanel();
    ModemSettings& settings = core.settings;
    for (const FieldRow& row : familyRows(family)) {
        const FactoryValue& factory = row.factory;
        const std::string_view key = row.reg->key;
        switch (factory.kind) {
            case FactoryValue::Kind::None:
                continue;
            case FactoryValue::Kind::Index:
                settings.setIndex(key, factory.index);
                break;
            case FactoryValue::Kind::Item: {
                // The channel lists of the series differ: the item, not its number, is
                // the factory value.
                const std::vector<std::string>& items = settings.items(key);
                const auto it = std::find(items.begin(), items.end(), factory.text);
                settings.setIndex(key,
                                  it == items.end() ? -1 : static_cast<int>(it - items.begin()));
                break;
            }
            case FactoryValue::Kind::Text:
                settings.setHex(key, factory.text);
                break;
        }
        core.show(key);
    }
}

/// The end of a Write or Restore after "+++" when the last Read found no modem of a
/// known type: the operator is told, and the modem, which may have entered command
/// mode, is sent out of it. Nothing is written.
Outcome unknownType(Core& core) {
    const std::string message =
        "The modem type is unknown (the last Read found no known type): nothing was written.";
    core.window.appendLine(message);
    core.window.messageBox(message);
    (void)core.channel.leaveCommandMode();
    return Outcome::refused({}, message);
}

/// The register writes of `steps`, then save and leave command mode.
Outcome writeSteps(Core& core, const std::vector<const FieldRow*>& steps, bool restore,
                   const WriteProgress& progress) {
    // The first step's failure gets the procedure's own message, since it usually
    // means the modem is not listening at all; a later failure ends the sequence
    // silently (the register write may have shown its own message) and nothing is
    // undone: the modem keeps what it accepted, unsaved. A modem that answered the
    // failing step (with "ERROR" or anything else) is still listening in command
    // mode: it is sent out of it rather than left there, with the settings sent so
    // far active, until its time-out. One that did not answer at all is not asked
    // again.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (progress) progress(i + 1, steps.size());
        Outcome step = writeRegister(core, steps[i]->reg->key);
        if (step) continue;
        if (i == 0) {
            core.window.messageBox(restore ? "Error restoring factory settings!"
                                           : "Error writing settings!");
        }
        if (step.kind() != Outcome::Kind::ModemFailed) return step;
        if (step.reply()) (void)exitCommandMode(core);
        if (i > 0) step = std::move(step).markedUnsaved();
        return step;
    }
    if (Outcome saved = saveToEeprom(core); !saved) {
        if (saved.reply()) (void)exitCommandMode(core);
        // A refusal to save leaves what was sent active and unsaved; without a reply
        // it is not known whether the modem saved.
        if (!steps.empty() && saved.reply()) saved = std::move(saved).markedUnsaved();
        return saved;
    }
    if (Outcome left = exitCommandMode(core); !left) return left;
    const std::string_view complete =
        restore ? "Restore factory settings complete!" : "Writing modem settings complete!";
    core.window.appendLine(complete);
    core.window.messageBox(complete);
    return Outcome::completed();
}

}  // namespace

Outcome writeFamilySettings(Core& core, std::int32_t family, bool restore) {
    return writeSteps(core, writeSequence(family), restore, {});
}

Outcome writeSettings(Core& core) {
    if (Outcome may = mayWrite(core, false); !may) return may;
    core.window.appendLine("Writing modem settings...");
    core.channel.enterCommandMode(false);
    if (findFamily(core.modemFamily) == nullptr) return unknownType(core);
    return writeFamilySettings(core, core.modemFamily, false);
}

Outcome writeFamilySettings(Core& core, std::int32_t family, const FieldSelection& only,
                            const WriteProgress& progress) {
    std::vector<const FieldRow*> steps = writeSequence(family);
    if (only) std::erase_if(steps, [&only](const FieldRow* row) { return !only(row->reg->key); });
    return writeSteps(core, steps, false, progress);
}

Outcome writeSettings(Core& core, const FieldSelection& only, const WriteProgress& progress) {
    if (Outcome may = mayWrite(core, false, only); !may) return may;
    core.window.appendLine("Writing modem settings...");
    core.channel.enterCommandMode(false);
    if (findFamily(core.modemFamily) == nullptr) return unknownType(core);
    return writeFamilySettings(core, core.modemFamily, only, progress);
}

Outcome restoreFactorySettings(Core& core) {
    if (Outcome may = mayWrite(core, true); !may) return may;
    core.window.appendLine("Restore factory settings...");
    core.channel.enterCommandMode(false);
    // Nothing was restored: the PC side stays where the modem listens.
    if (findFamily(core.modemFamily) == nullptr) return unknownType(core);
    setFactoryValues(core, core.modemFamily);
    core.channel.pumpOnce();
    Outcome outcome = writeFamilySettings(core, core.modemFamily, true);
    // The PC side follows the factory line settings whatever the sequence reported,
    // so that the next attempt meets a restored modem where it now listens.
    PcLine line = core.connection.line();
    line.baud = "9600";
    line.parity = "NONE";
    core.connection.close();
    core.connection.setLine(line);
    if (!core.connection.open()) {
        return Outcome::portFailed("the port could not be opened again at 9600 baud");
    }
    return outcome;
}

}  // namespace vextan
