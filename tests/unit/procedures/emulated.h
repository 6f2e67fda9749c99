#pragma once

#include <string>
#include <utility>
#include <vector>

#include "emulated_modem.h"
#include "emulator/modem.h"
#include "modem_peer.h"
#include "pressed.h"
#include "procedures/procedures.h"
#include "rig.h"

// Helpers for the procedure tests against the modem model.

namespace vextan::test {

/// Runs Read Settings and then forgets what it showed and sent, so that a test sees
/// only the procedure that follows.
inline void readFirst(Rig& rig) {
    ASSERT_TRUE(readClicked(rig.core));
    rig.win.lines.clear();
    rig.win.messages.clear();
    rig.pump.port.clearSent();
}

/// A register write as the window shows it: its progress line and its commands.
struct WriteStep {
    std::string progress;
    std::vector<std::string> commands;
};

/// The window lines of a write sequence whose every command was answered "OK":
/// each step's progress line, then each command (the key masked) and its "OK"; save
/// and exit log no command.
inline std::vector<std::string> writeLines(const std::vector<WriteStep>& steps) {
    std::vector<std::string> lines;
    for (const WriteStep& step : steps) {
        lines.push_back(step.progress);
        for (const std::string& command : step.commands) {
            const bool logsNoCommand = command == "ATWR\r" || command == "ATCN\r";
            if (command.rfind("ATKY", 0) == 0) {
                lines.push_back("ATKY" + std::string(command.size() - 5, '*') + "\r");
            } else if (!logsNoCommand) {
                lines.push_back(command);
            }
            lines.emplace_back("OK");
        }
    }
    return lines;
}

/// The commands of the steps, in order.
inline std::vector<std::string> writeCommands(const std::vector<WriteStep>& steps) {
    std::vector<std::string> commands;
    for (const WriteStep& step : steps) {
        commands.insert(commands.end(), step.commands.begin(), step.commands.end());
    }
    return commands;
}

}  // namespace vextan::test
