#include "registers/commands.h"

#include "registers/exchange.h"

namespace vextan {

namespace {

/// What every command adds to its value: a register name of four characters
/// ("ATCH") and the carriage return.
constexpr std::size_t kFraming = 5;


}  // namespace

std::string_view fieldName(RegisterWrite write) {
    switch (write) {
        case RegisterWrite::Channel:
            return "Channel number";
        case RegisterWrite::HoppingChannel:
            return "Hopping channel number";
        case RegisterWrite::PowerLevel:
            return "Power level";
        case RegisterWrite::DataRate:
            return "Interface data rate";
        case RegisterWrite::Parity:
            return "Parity";
        case RegisterWrite::FlowControlD6D7:
        case RegisterWrite::FlowControlCsRt:
            return "Flow control";
        case RegisterWrite::NetworkId:
            return "Network ID";
        case RegisterWrite::DestinationHigh:
            return "Destination address high";
        case RegisterWrite::DestinationLow:
            return "Destination address low";
        case RegisterWrite::SourceAddress:
            return "Source address";
        case RegisterWrite::DestinationAddress:
            return "Destination address";
        case RegisterWrite::Encryption:
            return "AES encryption";
        case RegisterWrite::EncryptionKey:
            return "AES encryption key";
        case RegisterWrite::RssiTimer:
            return "RSSI Timer";
    }
    return "Field";
}

std::optional<WriteCommands> buildWrite(const Fields& fields, std::int32_t family,
                                        RegisterWrite write) {
    std::optional<WriteCommands> built;
    switch (write) {
        case RegisterWrite::Channel:
        case RegisterWrite::HoppingChannel:
        case RegisterWrite::PowerLevel:
            built = detail::buildRadioWrite(fields, family, write);
            break;
        case RegisterWrite::DataRate:
        case RegisterWrite::Parity:
        case RegisterWrite::FlowControlD6D7:
        case RegisterWrite::FlowControlCsRt:
            built = detail::buildInterfaceWrite(fields, family, write);
            break;
        case RegisterWrite::NetworkId:
        case RegisterWrite::DestinationHigh:
        case RegisterWrite::DestinationLow:
        case RegisterWrite::SourceAddress:
        case RegisterWrite::DestinationAddress:
        case RegisterWrite::Encryption:
        case RegisterWrite::EncryptionKey:
        case RegisterWrite::RssiTimer:
            built = detail::buildAddressingWrite(fields, family, write);
            break;
    }
    if (built && built->refusal.empty()) {
        for (const std::string& command : built->commands) {
            if (command.size() > kMaxCommandLength) {
                // The modem's command buffer would cut it: refuse rather than send a
                // value that is not the one shown.
                built->refusal = std::string(fieldName(write)) + " is too long: at most " +
                                 std::to_string(kMaxCommandLength - kFraming) +
                                 " characters can be sent!";
                break;
            }
        }
    }
    return built;
}

}  // namespace vextan
