#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/recovery.h"

namespace vextan {

namespace {

std::vector<std::string_view> stepCommands(ForceStep step) {
    switch (step) {
        case ForceStep::SetRS485Bit:
            return {"ATD77\r"};
        case ForceStep::SetRS422Bit:
            return {"ATD74\r"};
        case ForceStep::SetRS485Bit920:
            return {"ATCS3\r", "ATRT0\r"};
        case ForceStep::SetRS422Bit920:
            return {"ATCS4\r", "ATRT0\r"};
    }
    return {};
}

}  // namespace

Outcome forceInterfaceMode(Core& core, InterfaceMode mode, ForceStep step) {
    if (!core.connection.Connected()) {
        core.window.messageBox("First connect to COM Port!");
        return Outcome::refused({}, "First connect to COM Port!");
    }
    const std::string name = mode == InterfaceMode::RS485 ? "RS485" : "RS422";
    CommandChannel& channel = core.channel;
    core.window.appendLine("Forcing " + name + " Mode...");
    // A modem whose interface is misconfigured may hear without being heard, so every
    // command goes out whatever came back; only the verdict depends on the replies.
    channel.EnterCommandMode(true);
    core.window.appendLine("Setting " + name + " bit...");
    std::optional<Outcome> failed;
    const auto note = [&failed, &channel](std::string_view command, std::uint8_t replied) {
        std::optional<std::string> reply;
        if (replied == 1) reply = channel.replyLine();
        if (!failed && (!reply || *reply != "OK")) {
            failed = Outcome::modemFailed(command, reply);
        }
        return reply;
    };
    for (const std::string_view command : stepCommands(step)) {
        channel.SendSetting(command);
        channel.WaitForReply();
        if (const auto reply = note(command, channel.RxLineReady)) core.window.appendLine(*reply);
    }
    note("ATWR", channel.SaveToEeprom());
    note("ATCN", channel.ExitCommandMode());
    const std::string verdict =
        !failed ? "Forcing " + name + " Mode complete!"
                : "Forcing " + name +
                      " Mode not confirmed: the modem did not answer OK to every command.";
    core.window.appendLine(verdict);
    core.window.messageBox(verdict);
    return failed.value_or(Outcome::completed());
}

bool ForceRS485mode1Click(Core& core) {
    return forceInterfaceMode(core, InterfaceMode::RS485, ForceStep::SetRS485Bit).isCompleted();
}

bool ForceRS422mode1Click(Core& core) {
    return forceInterfaceMode(core, InterfaceMode::RS422, ForceStep::SetRS422Bit).isCompleted();
}

bool ForceRS485mode920MHzradiomodems1Click(Core& core) {
    return forceInterfaceMode(core, InterfaceMode::RS485, ForceStep::SetRS485Bit920).isCompleted();
}

bool ForceRS422mode920MHzradiomodems1Click(Core& core) {
    return forceInterfaceMode(core, InterfaceMode::RS422, ForceStep::SetRS422Bit920).isCompleted();
}

}  // namespace vextan
