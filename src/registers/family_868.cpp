// The 868 MHz family (Bellith): its own registers, hardware type and panel.

#include <array>
#include <charconv>
#include <string>

#include "link/command_channel.h"
#include "link/text.h"
#include "registers/panel_items.h"
#include "registers/shared_registers.h"
#include "registers/tables.h"

namespace vextan {

namespace {

using namespace shared;

/// The degree sign in the Windows-1252 texts of the window.
constexpr char kDegreeSign = '\xB0';

std::string upperHex(std::uint32_t value) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    return text::upper(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

std::string temperatureText(std::string_view reply) {
    const std::uint32_t value = CommandChannel::HexToInt(reply);
    // The modem's register is 16 bits wide; a larger value is no temperature, and
    // shown as one it would read as a plausible (or absurd) figure.
    if (value > 0xFFFFu) return "out of range (0x" + upperHex(value) + ")";
    // Values above 0xF000 stand for temperatures below zero, counted down from 0xFFFF.
    if (value > 0xF000u) return "-" + std::to_string(0xFFFFu - value) + kDegreeSign + "C";
    return std::to_string(value) + kDegreeSign + "C";
}

std::string dutyCycleText(std::string_view reply) {
    // The modem counts in tenths of a percent.
    return std::to_string(CommandChannel::HexToInt(reply) / 10) + "%";
}

constexpr Register kDutyCycle{.key = "ATDC",
                              .kind = K::Label,
                              .caption = "Duty Cycle",
                              .subject = "Duty cycle",
                              .readProgress = "Reading duty cycle...",
                              .show = dutyCycleText,
                              .anyFamily = true};
constexpr Register kTemperature{.key = "ATTP",
                                .kind = K::Label,
                                .caption = "Temperature",
                                .subject = "Temperature",
                                .readProgress = "Reading module temperature...",
                                .show = temperatureText,
                                .anyFamily = true};

constexpr auto kCodes = std::to_array<std::string_view>({"1D"});
constexpr auto kTypes =
    std::to_array<HardwareType>({{.codes = kCodes, .series = 0, .model = "Bellith"}});
constexpr auto kRows = std::to_array<FieldRow>({
    {.reg = &kFirmware, .control = "Label33", .initial = "Firmware Version"},
    {.reg = &kHardware, .control = "Label57", .initial = "Hardware Version"},
    {.reg = &kSerial, .control = "Label34", .initial = "Serial Number"},
    {.reg = &kDutyCycle, .control = "Label43", .initial = "Duty"},
    {.reg = &kTemperature, .control = "Label60", .initial = "Temperature"},
    {.reg = &kNetworkId, .control = "MaskEdit5", .factory = factoryText("0x7FFF")},
    {.reg = &kDestinationHigh,
     .control = "MaskEdit6",
     .factory = factoryText("0x0"),
     .broadcast = "0x0"},
    {.reg = &kDestinationLow,
     .control = "MaskEdit7",
     .factory = factoryText("0xFFFF"),
     .broadcast = "0xFFFF"},
    {.reg = &kPowerLevel,
     .control = "ComboBox5",
     .factory = factoryIndex(4),
     .items = &items::kPower868,
     .initial = "LOWEST (1mW:0dBm)"},
    {.reg = &kDataRate,
     .control = "ComboBox7",
     .factory = factoryIndex(3),
     .items = &items::kDataRate,
     .initial = "9600"},
    {.reg = &kParity,
     .control = "ComboBox6",
     .factory = factoryIndex(0),
     .items = &items::kModemParity,
     .initial = "NONE"},
    {.reg = &kFlowD6D7, .control = "ComboBox13", .items = &items::kFlowD6D7, .initial = "NONE"},
    {.reg = &kEncryption,
     .control = "ComboBox9",
     .factory = factoryIndex(0),
     .items = &items::kOnOff,
     .initial = "ON"},
    {.reg = &kEncryptionKey, .control = "MaskEdit8"},
});
constexpr auto kReadOrder = std::to_array<const Register*>(
    {&kFirmware, &kSerial, &kDutyCycle, &kTemperature, &kNetworkId, &kDestinationHigh,
     &kDestinationLow, &kPowerLevel, &kDataRate, &kParity, &kFlowD6D7, &kEncryption});
constexpr auto kWriteOrder = std::to_array<const Register*>(
    {&kNetworkId, &kDestinationHigh, &kDestinationLow, &kPowerLevel, &kDataRate, &kParity,
     &kFlowD6D7, &kEncryption, &kEncryptionKey});

constexpr Family kFamily{.code = 868,
                         .name = "868 MHz",
                         .option = "868",
                         .hardware = kTypes,
                         .panel = "GroupBox4",
                         .broadcast = "BitBtn1",
                         .helpButton = "BitBtn10",
                         .helpResource = ":/vextan/help/help868.html",
                         .helpArea = "ScrollBox1",
                         .helpText = "Image1",
                         .force = kForceD7,
                         .rows = kRows,
                         .readOrder = kReadOrder,
                         .writeOrder = kWriteOrder};

}  // namespace

const Family& family868() { return kFamily; }

}  // namespace vextan
