#include "procedures/safe_commands.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "registers/commands.h"

namespace vextan {

namespace {

struct PlannedWrite {
    RegisterWrite write;
    bool factoryReplaced;  ///< a restore puts a fixed text into its field first
};

/// The register writes of each family's write sequence, in its order.
std::vector<PlannedWrite> plannedWrites(std::int32_t family) {
    using W = RegisterWrite;
    switch (family) {
        case 24:
            return {
                {W::Channel, true},        {W::NetworkId, true},     {W::DestinationHigh, true},
                {W::DestinationLow, true}, {W::SourceAddress, true}, {W::PowerLevel, true},
                {W::DataRate, true},       {W::Parity, true},        {W::FlowControlD6D7, false},
                {W::Encryption, true},     {W::EncryptionKey, false}};
        case 868:
            return {
                {W::NetworkId, true},        {W::DestinationHigh, true}, {W::DestinationLow, true},
                {W::PowerLevel, true},       {W::DataRate, true},        {W::Parity, true},
                {W::FlowControlD6D7, false}, {W::Encryption, true},      {W::EncryptionKey, false}};
        case 920:
            return {{W::HoppingChannel, true},     {W::NetworkId, true},
                    {W::DestinationAddress, true}, {W::PowerLevel, true},
                    {W::DataRate, true},           {W::Parity, true},
                    {W::FlowControlCsRt, false},   {W::RssiTimer, false}};
        default:
            return {};
    }
}

std::string_view faultText(CommandFault fault) {
    switch (fault) {
        case CommandFault::ControlCharacter:
            return " holds a control character";
        case CommandFault::OutsideCp1252:
            return " holds a character outside Windows-1252";
        case CommandFault::TooLong:
            return " is too long for a command of at most 99 characters";
        case CommandFault::None:
            break;
    }
    return {};
}

}  // namespace

CommandFault commandFault(std::string_view command) {
    std::string_view body = command;
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    for (const char c : body) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) return CommandFault::ControlCharacter;
        if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) {
            return CommandFault::OutsideCp1252;
        }
    }
    if (body.size() + 1 > kMaxCommandLength) return CommandFault::TooLong;
    return CommandFault::None;
}

std::string unsafeCommandMessage(const Core& core, bool restore) {
    for (const PlannedWrite& planned : plannedWrites(core.ModemFamily)) {
        if (restore && planned.factoryReplaced) continue;
        const std::optional<WriteCommands> built =
            buildWrite(core.fields, core.ModemFamily, planned.write);
        if (!built) continue;
        if (!built->refusal.empty()) return built->refusal;
        for (const std::string& command : built->commands) {
            const CommandFault fault = commandFault(command);
            if (fault == CommandFault::None) continue;
            return std::string(fieldName(planned.write)) + std::string(faultText(fault)) +
                   "; nothing was sent to the modem.";
        }
    }
    return {};
}

}  // namespace vextan
