/*
 * Each read passes through the one channel and window of Core in a fixed order: progress text,
 * command, wait, reply line. The other helpers turn numbers into a list selection or into the
 * command text that a write sends.
 */
#include "registers/exchange.h"

#include <limits>
#include <utility>

namespace vextan::detail {

std::optional<std::string> readExchange(Core& core, std::string_view progress,
                                        std::string_view command) {
    if (!progress.empty()) core.window.appendLine(progress);
    core.channel.sendCommand(command);
    std::optional<std::string> reply = core.channel.waitForReply();
    if (reply) core.window.appendLine(*reply);
    return reply;
}

void selectIndex(ListField& list, std::int64_t value) {
    // Tested at 64 bits before the cast: 4294967296 narrowed first could pass as index 0.
    const bool inList = value >= 0 && value < list.count();
    list.setIndex(inList ? static_cast<int>(value) : -1);
}

std::string decimalCommand(std::string_view name, long long value) {
    std::string command(name);
    command += std::to_string(value);
    command += '\r';
    return command;
}

WriteCommands singleCommand(std::string_view progress, std::string command) {
    WriteCommands write;
    write.progress = progress;
    write.logged.push_back(command);
    write.commands.push_back(std::move(command));
    return write;
}

}  // namespace vextan::detail
