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

// Hexadecimal digits without prefix or leading zeros: 0x1ABCD gives "1ABCD", and zero gives "0".
// The caller adds the "0x".
std::string upperHex(std::uint32_t value) {
    // Eight digits hold the largest 32-bit value, 0xFFFFFFFF, so the conversion cannot run out of
    // room and its error code is not looked at.
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    // std::to_chars writes lower-case letters and no terminating NUL, hence the length taken from
    // the end pointer and the change to upper case.
    return text::upper(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Sorts the value into three ranges, from the top down. A reply of "10000" is over 16 bits and
// gives "out of range (0x10000)".
std::string temperatureText(std::string_view reply) {
    // The value is unsigned, so the test for more than 16 bits must come before the subtraction
    // below: 0xFFFF minus 0x10000 would wrap round to 4294967295.
    const std::uint32_t value = CommandChannel::hexToInt(reply);
    // The modem's register is 16 bits wide; a larger value is no temperature, and
    // shown as one it would read as a plausible (or absurd) figure.
    if (value > 0xFFFFu) return "out of range (0x" + upperHex(value) + ")";
    // Values above 0xF000 stand for temperatures below zero, counted down from 0xFFFF.
    if (value > 0xF000u) return "-" + std::to_string(0xFFFFu - value) + kDegreeSign + "C";
    // The reply is hexadecimal and the text decimal: "19" is shown as 25 degrees. The degree sign
    // adds a single byte, as Windows-1252 needs; in UTF-8 it would be two.
    return std::to_string(value) + kDegreeSign + "C";
}

// Integer division drops the tenths: the reply "64" is 100 and shows "10%", while "5F" is 95 and
// shows "9%".
std::string dutyCycleText(std::string_view reply) {
    // The modem counts in tenths of a percent.
    return std::to_string(CommandChannel::hexToInt(reply) / 10) + "%";
}

// A value the modem reports and nobody sets: it has no write progress text and stays out of the
// write order. The show function turns the raw reply into the text of the label.
constexpr Register kDutyCycle{.key = "ATDC",
                              .kind = K::Label,
                              .caption = "Duty Cycle",
                              .subject = "Duty cycle",
                              .readProgress = "Reading duty cycle...",
                              .show = dutyCycleText,
                              .anyFamily = true};
// Read-only like the duty cycle; its show function may also give a message in place of a figure,
// so the label can hold more than a number.
constexpr Register kTemperature{.key = "ATTP",
                                .kind = K::Label,
                                .caption = "Temperature",
                                .subject = "Temperature",
                                .readProgress = "Reading module temperature...",
                                .show = temperatureText,
                                .anyFamily = true};

// The one code of this family. It shares its first character with "18" of the 2.4 GHz family, so
// both characters are needed to tell them apart.
constexpr auto kCodes = std::to_array<std::string_view>({"1D"});
// Series 0 means that the family has no series, and identifyModem then leaves core.modemSeries as
// it was. No lists are named, so the lists of the rows stay in use.
constexpr auto kTypes =
    std::to_array<HardwareType>({{.codes = kCodes, .series = 0, .model = "Bellith"}});
// Ties each register to its control in the 868 MHz panel. The factory destination is already the
// broadcast one, high 0x0 and low 0xFFFF, unlike the 2.4 GHz family, whose low half starts at 0x0.
// There is no channel or source address row.
constexpr auto kRows = std::to_array<FieldRow>({
    {.reg = &kFirmware, .control = "firmware868Label", .initial = "Firmware Version"},
    {.reg = &kHardware, .control = "hardware868Label", .initial = "Hardware Version"},
    {.reg = &kSerial, .control = "serial868Label", .initial = "Serial Number"},
    {.reg = &kDutyCycle, .control = "dutyCycleLabel", .initial = "Duty"},
    {.reg = &kTemperature, .control = "temperatureLabel", .initial = "Temperature"},
    {.reg = &kNetworkId, .control = "networkId868Edit", .factory = factoryText("0x7FFF")},
    {.reg = &kDestinationHigh,
     .control = "destHigh868Edit",
     .factory = factoryText("0x0"),
     .broadcast = "0x0"},
    {.reg = &kDestinationLow,
     .control = "destLow868Edit",
     .factory = factoryText("0xFFFF"),
     .broadcast = "0xFFFF"},
    {.reg = &kPowerLevel,
     .control = "power868List",
     .factory = factoryIndex(4),
     .items = &items::kPower868,
     .initial = "LOWEST (1mW:0dBm)"},
    {.reg = &kDataRate,
     .control = "dataRate868List",
     .factory = factoryIndex(3),
     .items = &items::kDataRate,
     .initial = "9600"},
    {.reg = &kParity,
     .control = "parity868List",
     .factory = factoryIndex(0),
     .items = &items::kModemParity,
     .initial = "NONE"},
    {.reg = &kFlowD6D7, .control = "flow868List", .items = &items::kFlowD6D7, .initial = "NONE"},
    {.reg = &kEncryption,
     .control = "encryption868List",
     .factory = factoryIndex(0),
     .items = &items::kOnOff,
     .initial = "ON"},
    {.reg = &kEncryptionKey, .control = "key868Edit"},
});
// The two measured values are read along with the settings, so they are as old as the last read.
// The hardware version comes from identifyModem and the key is not read back.
constexpr auto kReadOrder = std::to_array<const Register*>(
    {&kFirmware, &kSerial, &kDutyCycle, &kTemperature, &kNetworkId, &kDestinationHigh,
     &kDestinationLow, &kPowerLevel, &kDataRate, &kParity, &kFlowD6D7, &kEncryption});
// Leaves out the four registers that the modem just reports: firmware, serial number, duty cycle
// and temperature. The key follows the encryption switch, as in the 2.4 GHz family.
constexpr auto kWriteOrder = std::to_array<const Register*>(
    {&kNetworkId, &kDestinationHigh, &kDestinationLow, &kPowerLevel, &kDataRate, &kParity,
     &kFlowD6D7, &kEncryption, &kEncryptionKey});

// Uses the same forced commands as the 2.4 GHz family, kForceD7, so a change to that shared
// constant reaches both.
constexpr Family kFamily{.code = 868,
                         .name = "868 MHz",
                         .option = "868",
                         .hardware = kTypes,
                         .panel = "panel868",
                         .broadcast = "broadcast868Button",
                         .helpButton = "help868Button",
                         .helpResource = ":/vextan/help/help868.html",
                         .helpArea = "help868Area",
                         .helpText = "help868Page",
                         .force = kForceD7,
                         .rows = kRows,
                         .readOrder = kReadOrder,
                         .writeOrder = kWriteOrder};

}  // namespace

// A reference to a constant with static lifetime, so its address stays valid after the call.
const Family& family868() { return kFamily; }

}  // namespace vextan
