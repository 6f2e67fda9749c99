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

bool ForceInterfaceMode(Core& core, InterfaceMode mode, ForceStep step) {
    if (!core.connection.Connected()) {
        core.window.messageBox("First connect to COM Port!");
        return false;
    }
    const std::string name = mode == InterfaceMode::RS485 ? "RS485" : "RS422";
    CommandChannel& channel = core.channel;
    core.window.appendLine("Forcing " + name + " Mode...");
    // A modem whose interface is misconfigured may hear without being heard, so every
    // command goes out whatever came back; only the verdict depends on the replies.
    channel.EnterCommandMode(true);
    core.window.appendLine("Setting " + name + " bit...");
    bool confirmed = true;
    for (const std::string_view command : stepCommands(step)) {
        channel.SendCommand(command);
        channel.WaitForReply();
        if (channel.RxLineReady == 1) {
            const std::string reply = channel.replyLine();
            core.window.appendLine(reply);
            confirmed = confirmed && reply == "OK";
        } else {
            confirmed = false;
        }
    }
    const bool saved = channel.SaveToEeprom() == 1;
    const bool exited = channel.ExitCommandMode() == 1;
    confirmed = confirmed && saved && exited;
    const std::string verdict =
        confirmed
            ? "Forcing " + name + " Mode complete!"
            : "Forcing " + name + " Mode not confirmed: the modem did not answer every command.";
    core.window.appendLine(verdict);
    core.window.messageBox(verdict);
    return confirmed;
}

bool ForceRS485mode1Click(Core& core) {
    return ForceInterfaceMode(core, InterfaceMode::RS485, ForceStep::SetRS485Bit);
}

bool ForceRS422mode1Click(Core& core) {
    return ForceInterfaceMode(core, InterfaceMode::RS422, ForceStep::SetRS422Bit);
}

bool ForceRS485mode920MHzradiomodems1Click(Core& core) {
    return ForceInterfaceMode(core, InterfaceMode::RS485, ForceStep::SetRS485Bit920);
}

bool ForceRS422mode920MHzradiomodems1Click(Core& core) {
    return ForceInterfaceMode(core, InterfaceMode::RS422, ForceStep::SetRS422Bit920);
}

}  // namespace vextan
