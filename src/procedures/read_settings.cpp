#include <string_view>

#include "procedures/procedures.h"
#include "registers/registers.h"
#include "registers/tables.h"

namespace vextan {

namespace {

constexpr std::string_view kComplete = "Reading modem settings complete!";

}  // namespace

void showPanel(Core& core, std::int32_t family) { core.showFamily(family); }

namespace {

/// The family's read order, each register read by `read`. The steps run in order and
/// stop silently at the first that fails: the communication window already shows
/// where the exchange ended.
template <class Read>
Outcome readSequenceWith(std::int32_t family, Read&& read) {
    for (const FieldRow* row : readSequence(family)) {
        if (Outcome step = read(row->reg->key); !step) return step;
    }
    return Outcome::completed();
}

}  // namespace

Outcome readSequenceInto(Core& core, std::int32_t family, ModemSettings& target) {
    return readSequenceWith(family,
                            [&](std::string_view key) { return readRegister(core, key, target); });
}

Outcome readFamilySettings(Core& core, std::int32_t family) {
    showPanel(core, family);
    if (Outcome read =
            readSequenceWith(family, [&](std::string_view key) { return readRegister(core, key); });
        !read) {
        return read;
    }
    // Only a modem that confirmed leaving command mode has surely given its values
    // and gone back to its data.
    if (Outcome left = exitCommandMode(core); !left) return left;
    core.window.appendLine(kComplete);
    core.window.messageBox(kComplete);
    return Outcome::completed();
}

namespace {

Outcome readModem(Core& core) {
    core.window.appendLine("Reading modem settings...");
    core.channel.enterCommandMode(false);
    if (Outcome identified = identifyModem(core); !identified) {
        core.window.messageBox("Error reading settings!");
        return identified;
    }
    if (findFamily(core.modemFamily) == nullptr) {
        return Outcome::modemFailed("ATHV", core.channel.replyLine());
    }
    return readFamilySettings(core, core.modemFamily);
}

}  // namespace

Outcome readSettings(Core& core) {
    if (!core.connection.Connected()) {
        core.window.messageBox("First connect to COM Port!");
        return Outcome::refused({}, "First connect to COM Port!");
    }
    Outcome outcome = readModem(core);
    // A modem that refused a step, or answered one with no value, is still listening
    // in command mode: it is sent out of it at once. One that stopped answering is not
    // asked again. The Read is still a failure.
    if (outcome.kind() == Outcome::Kind::ModemFailed && outcome.reply()) {
        (void)core.channel.leaveCommandMode();
    }
    return outcome;
}

}  // namespace vextan
