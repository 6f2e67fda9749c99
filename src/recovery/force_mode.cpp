/*
 * Switches a modem to RS485 or RS422 by sending its family's fixed commands, then saving and
 * leaving command mode. The sequence runs to its end even after failures, while a small lambda
 * checks the replies and remembers the first command not answered with OK. That one memory decides
 * both the verdict shown and the outcome returned.
 */
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/reply_kind.h"
#include "recovery/recovery.h"
#include "registers/tables.h"

namespace vextan {

Outcome forceInterfaceMode(Core& core, InterfaceMode mode, std::int32_t family) {
    if (!core.connection.Connected()) {
        core.window.messageBox("First connect to COM Port!");
        return Outcome::refused({}, "First connect to COM Port!");
    }
    const std::string name = mode == InterfaceMode::RS485 ? "RS485" : "RS422";
    CommandChannel& channel = core.channel;
    core.window.appendLine("Forcing " + name + " Mode...");
    // A modem whose interface is misconfigured may hear without being heard, so every
    // command goes out whatever came back; only the verdict depends on the replies.
    channel.enterCommandMode(true);
    core.window.appendLine("Setting " + name + " bit...");
    std::optional<Outcome> failed;
    // No reply counts as a failure just like a reply other than OK, and a reply line is fetched
    // only when one arrived. A later failure never replaces an earlier one: if the second command
    // stays silent and the third is refused, the outcome names the second, without a reply.
    const auto note = [&failed, &channel](std::string_view command, std::uint8_t replied) {
        std::optional<std::string> reply;
        if (replied == 1) reply = channel.replyLine();
        if (!failed && (!reply || classifyReply(*reply) != ReplyKind::Ok)) {
            failed = Outcome::modemFailed(command, reply);
        }
        return reply;
    };
    const Family* f = findFamily(family);
    const std::span<const std::string_view> commands =
        f == nullptr ? std::span<const std::string_view>()
                     : (mode == InterfaceMode::RS485 ? f->force.rs485 : f->force.rs422);
    for (const std::string_view command : commands) {
        channel.sendSetting(command);
        const std::uint8_t replied = channel.waitForReply() ? 1 : 0;
        if (const auto reply = note(command, replied)) core.window.appendLine(*reply);
    }
    // Saving and leaving go through the same check, so a failed save alone is enough to turn the
    // verdict.
    note("ATWR", channel.saveToEeprom());
    note("ATCN", channel.exitCommandMode());
    const std::string verdict =
        !failed ? "Forcing " + name + " Mode complete!"
                : "Forcing " + name +
                      " Mode not confirmed: the modem did not answer OK to every command.";
    core.window.appendLine(verdict);
    core.window.messageBox(verdict);
    return failed.value_or(Outcome::completed());
}

}  // namespace vextan
