#include "registers/exchange.h"

#include <limits>
#include <utility>

namespace vextan::detail {

std::optional<std::string> readExchange(Core& core, std::string_view progress,
                                        std::string_view command) {
    if (!progress.empty()) core.window.appendLine(progress);
    core.channel.SendCommand(command);
    std::optional<std::string> reply = core.channel.WaitForReply();
    if (reply) core.window.appendLine(*reply);
    return reply;
}

Decimal readDecimal(std::string_view text) {
    // Far beyond any list index, and small enough that one more digit cannot overflow.
    constexpr std::int64_t kBound = 1'000'000'000'000;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    unsigned low = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value < kBound) value = value * 10 + digit;
        low = (low * 10 + static_cast<unsigned>(digit)) & 0xFFu;
    }
    if (negative) {
        value = -value;
        low = (0x100u - low) & 0xFFu;
    }
    return {value, static_cast<std::uint8_t>(low)};
}

void selectIndex(ListField& list, std::int64_t value) {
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
