#include <charconv>
#include <string>

#include "registers/exchange.h"
#include "registers/registers.h"

namespace vextan {

namespace {

/// The degree sign in the Windows-1252 texts of the window.
constexpr char kDegreeSign = '\xB0';

Label* firmwareLabel(Fields& f, std::int32_t family) {
    switch (family) {
        case 24:
            return &f.p24.Label3;
        case 868:
            return &f.p868.Label33;
        case 920:
            return &f.p920.Label45;
        default:
            return nullptr;
    }
}

Label* serialLabel(Fields& f, std::int32_t family) {
    switch (family) {
        case 24:
            return &f.p24.Label4;
        case 868:
            return &f.p868.Label34;
        case 920:
            return &f.p920.Label49;
        default:
            return nullptr;
    }
}

std::string upperHex(std::uint32_t value) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    std::string text(digits, end);
    for (char& c : text) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string temperatureText(std::uint32_t value) {
    // The modem's register is 16 bits wide; a larger value is no temperature, and
    // shown as one it would read as a plausible (or absurd) figure.
    if (value > 0xFFFFu) return "out of range (0x" + upperHex(value) + ")";
    // Values above 0xF000 stand for temperatures below zero, counted down from 0xFFFF.
    if (value > 0xF000u) return "-" + std::to_string(0xFFFFu - value) + kDegreeSign + "C";
    return std::to_string(value) + kDegreeSign + "C";
}

}  // namespace

std::uint8_t ReadFirmwareVersion(Core& core) {
    const auto reply = detail::readExchange(core, "Reading firmware version...", "ATVR\r");
    if (!reply) return 0;
    if (Label* label = firmwareLabel(core.fields, core.ModemFamily)) label->setText(*reply);
    return core.channel.RxLineReady;
}

std::uint8_t ReadSerialNumber(Core& core) {
    const auto high = detail::readExchange(core, "Reading serial number...", "ATSH\r");
    if (!high) return 0;
    const auto low = detail::readExchange(core, {}, "ATSL\r");
    if (!low) return 0;
    // Shown whole, however long: cut, it would pass for a complete serial number.
    if (Label* label = serialLabel(core.fields, core.ModemFamily)) label->setText(*high + *low);
    return core.channel.RxLineReady;
}

std::uint8_t ReadTemperature(Core& core) {
    const auto reply = detail::readExchange(core, "Reading module temperature...", "ATTP\r");
    if (!reply) return 0;
    core.fields.p868.Label60.setText(temperatureText(CommandChannel::HexToInt(*reply)));
    return core.channel.RxLineReady;
}

std::uint8_t ReadDutyCycle(Core& core) {
    const auto reply = detail::readExchange(core, "Reading duty cycle...", "ATDC\r");
    if (!reply) return 0;
    // The modem counts in tenths of a percent.
    core.fields.p868.Label43.setText(std::to_string(CommandChannel::HexToInt(*reply) / 10) + "%");
    return core.channel.RxLineReady;
}

}  // namespace vextan
