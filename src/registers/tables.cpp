#include "registers/tables.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "link/command_channel.h"
#include "link/text.h"
#include "registers/panel_items.h"

namespace vextan {

namespace {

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

/// D6 and D7 of each item of the 2.4 GHz and 868 MHz flow-control lists, by index.
constexpr std::array<PairCodes::Values, 6> kD6D7{{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 7}, {0, 4}}};
/// CS and RT of each item of the 920 MHz flow-control list, by index.
constexpr std::array<PairCodes::Values, 4> kCsRt{{{0, 0}, {0, 2}, {3, 0}, {4, 0}}};
// A pair the table does not know reads as "NONE"; writing, an unknown index sends
// the pair of index 0.
constexpr PairCodes kFlowD6D7Codes{kD6D7, kD6D7.size(), 0};
// Here the catch-all of a read is the RS422 item, which is also the only row not
// tested; writing, an unknown index sends 0 and 0 like index 0.
constexpr PairCodes kFlowCsRtCodes{kCsRt, kCsRt.size() - 1, 3};

using K = ValueKind;

const Register kFirmware{
    "ATVR", K::Label, "Firmware Version", "Firmware version", "Reading firmware version...", {}};
const Register kHardware{"ATHV",
                         K::Label,
                         "Hardware Version",
                         "Hardware version",
                         "Reading hardware version...",
                         {},
                         {},
                         0,
                         nullptr,
                         nullptr,
                         {},
                         false,
                         Digits::Hex,
                         true};
const Register kSerial{
    "ATSHSL", K::Label, "Serial Number", "Serial number", "Reading serial number...", {}};
const Register kDutyCycle{
    "ATDC",  K::Label,      "Duty Cycle", "Duty cycle", "Reading duty cycle...", {}, {}, 0,
    nullptr, dutyCycleText, {},           true};
const Register kTemperature{"ATTP",
                            K::Label,
                            "Temperature",
                            "Temperature",
                            "Reading module temperature...",
                            {},
                            {},
                            0,
                            nullptr,
                            temperatureText,
                            {},
                            true};
const Register kChannel{"ATCH",
                        K::ListText,
                        "Channel Number",
                        "Channel number",
                        "Reading channel number...",
                        "Writing channel number...",
                        {},
                        0,
                        nullptr,
                        nullptr,
                        {},
                        true};
const Register kHopping{"ATHP",
                        K::ListText,
                        "Hopping Channel Number",
                        "Hopping channel number",
                        "Reading hopping channel number...",
                        "Writing hopping channel number...",
                        {},
                        0,
                        nullptr,
                        nullptr,
                        {},
                        true,
                        Digits::Decimal};
const Register kNetworkId{"ATID",
                          K::Hex,
                          "Network ID",
                          "Network ID",
                          "Reading network ID...",
                          "Writing network ID...",
                          "Error writing network ID!",
                          4};
const Register kDestinationHigh{"ATDH",
                                K::Hex,
                                "Destination Address High",
                                "Destination address high",
                                "Reading destination address high...",
                                "Writing destination address high...",
                                "Error writing destination address high!",
                                8};
const Register kDestinationLow{"ATDL",
                               K::Hex,
                               "Destination Address Low",
                               "Destination address low",
                               "Reading destination address low...",
                               "Writing destination address low...",
                               "Error writing destination address low!",
                               8};
const Register kSourceAddress{"ATMY",
                              K::Hex,
                              "Source Address",
                              "Source address",
                              "Reading source address...",
                              "Writing source address...",
                              "Error writing source address!",
                              4};
const Register kDestinationAddress{"ATDT",
                                   K::Hex,
                                   "Source/Destination Address",
                                   "Destination address",
                                   "Reading destination address...",
                                   "Writing destination address...",
                                   "Error destination address!",
                                   4};
const Register kPowerLevel{"ATPL",
                           K::ListIndex,
                           "RF Transmit Power Level",
                           "Power level",
                           "Reading power level...",
                           "Writing power level..."};
const Register kDataRate{"ATBD",
                         K::ListIndex,
                         "Interface Data Rate",
                         "Interface data rate",
                         "Reading interface data rate...",
                         "Writing interface data rate..."};
const Register kParity{"ATNB",   K::ListIndex,        "Parity",
                       "Parity", "Reading parity...", "Writing parity..."};
const Register kFlowD6D7{"ATD6D7",
                         K::RegisterPair,
                         "Flow Control",
                         "Flow control",
                         "Reading flow control...",
                         "Writing flow control...",
                         {},
                         0,
                         &kFlowD6D7Codes};
const Register kFlowCsRt{"ATCSRT",
                         K::RegisterPair,
                         "Flow Control",
                         "Flow control",
                         "Reading flow control...",
                         "Writing flow control...",
                         {},
                         0,
                         &kFlowCsRtCodes,
                         nullptr,
                         {},
                         true};
const Register kEncryption{"ATEE",
                           K::ListIndex,
                           "AES Encryption",
                           "AES encryption",
                           "Reading AES encryption...",
                           "Writing AES encryption..."};
const Register kEncryptionKey{"ATKY",
                              K::WriteOnlyKey,
                              "AES Encryption Key",
                              "AES encryption key",
                              {},
                              "Writing AES encryption key...",
                              "Error writing AES encryption key!",
                              32};
const Register kRssiTimer{
    "ATRP", K::Fixed, "RSSI Timer", "RSSI Timer", {},   "Writing RSSI Timer...",
    {},     0,        nullptr,      nullptr,      "28", true};

const std::array<const Register*, 20> kRegisters{
    &kFirmware,        &kHardware,       &kSerial,        &kDutyCycle,
    &kTemperature,     &kChannel,        &kHopping,       &kNetworkId,
    &kDestinationHigh, &kDestinationLow, &kSourceAddress, &kDestinationAddress,
    &kPowerLevel,      &kDataRate,       &kParity,        &kFlowD6D7,
    &kFlowCsRt,        &kEncryption,     &kEncryptionKey, &kRssiTimer};

// register, control, read step, write step, factory value, broadcast, items, initial text
const std::array<FieldRow, 14> k24{{
    {&kFirmware, "Label3", 1, 0, {}, {}, nullptr, "Firmware Version"},
    {&kHardware, "Label50", 0, 0, {}, {}, nullptr, "Hardware Version"},
    {&kSerial, "Label4", 2, 0, {}, {}, nullptr, "Serial Number"},
    {&kChannel, "ComboBox1", 3, 1, factoryItem("C"), {}, &items::kChannelSeries12, "C"},
    {&kNetworkId, "MaskEdit2", 4, 2, factoryText("0x3332")},
    {&kDestinationHigh, "MaskEdit1", 5, 3, factoryText("0x0"), "0x0"},
    {&kDestinationLow, "MaskEdit3", 6, 4, factoryText("0x0"), "0xFFFF"},
    {&kSourceAddress, "MaskEdit4", 7, 5, factoryText("0x0"), "0x0"},
    {&kPowerLevel, "ComboBox2", 8, 6, factoryIndex(4), {}, &items::kPower24, "LOWEST"},
    {&kDataRate, "ComboBox3", 9, 7, factoryIndex(3), {}, &items::kDataRate, "9600"},
    {&kParity, "ComboBox4", 10, 8, factoryIndex(0), {}, &items::kModemParity, "NONE"},
    {&kFlowD6D7, "ComboBox12", 11, 9, {}, {}, &items::kFlowD6D7, "NONE"},
    {&kEncryption, "ComboBox8", 12, 10, factoryIndex(0), {}, &items::kOnOff, "OFF"},
    {&kEncryptionKey, "MaskEdit9", 0, 11},
}};

const std::array<FieldRow, 14> k868{{
    {&kFirmware, "Label33", 1, 0, {}, {}, nullptr, "Firmware Version"},
    {&kHardware, "Label57", 0, 0, {}, {}, nullptr, "Hardware Version"},
    {&kSerial, "Label34", 2, 0, {}, {}, nullptr, "Serial Number"},
    {&kDutyCycle, "Label43", 3, 0, {}, {}, nullptr, "Duty"},
    {&kTemperature, "Label60", 4, 0, {}, {}, nullptr, "Temperature"},
    {&kNetworkId, "MaskEdit5", 5, 1, factoryText("0x7FFF")},
    {&kDestinationHigh, "MaskEdit6", 6, 2, factoryText("0x0"), "0x0"},
    {&kDestinationLow, "MaskEdit7", 7, 3, factoryText("0xFFFF"), "0xFFFF"},
    {&kPowerLevel, "ComboBox5", 8, 4, factoryIndex(4), {}, &items::kPower868, "LOWEST (1mW:0dBm)"},
    {&kDataRate, "ComboBox7", 9, 5, factoryIndex(3), {}, &items::kDataRate, "9600"},
    {&kParity, "ComboBox6", 10, 6, factoryIndex(0), {}, &items::kModemParity, "NONE"},
    {&kFlowD6D7, "ComboBox13", 11, 7, {}, {}, &items::kFlowD6D7, "NONE"},
    {&kEncryption, "ComboBox9", 12, 8, factoryIndex(0), {}, &items::kOnOff, "ON"},
    {&kEncryptionKey, "MaskEdit8", 0, 9},
}};

const std::array<FieldRow, 11> k920{{
    {&kFirmware, "Label45", 1, 0, {}, {}, nullptr, "Firmware Version"},
    {&kHardware, "Label64", 0, 0, {}, {}, nullptr, "Hardware Version"},
    {&kSerial, "Label49", 2, 0, {}, {}, nullptr, "Serial Number"},
    {&kHopping, "ComboBox20", 3, 1, factoryIndex(0), {}, &items::kHopping, "0"},
    {&kNetworkId, "MaskEdit10", 4, 2, factoryText("0x3332")},
    {&kDestinationAddress, "MaskEdit11", 5, 3, factoryText("0x0"), "0xFFFF"},
    {&kPowerLevel, "ComboBox14", 6, 4, factoryIndex(4), {}, &items::kPower920, "LOWEST (5mW:7dBm)"},
    {&kDataRate, "ComboBox10", 7, 5, factoryIndex(3), {}, &items::kDataRate920, "9600"},
    {&kParity, "ComboBox11", 8, 6, factoryIndex(0), {}, &items::kModemParity, "NONE"},
    {&kFlowCsRt, "ComboBox15", 9, 7, {}, {}, &items::kFlowCsRt, "NONE"},
    {&kRssiTimer, {}, 0, 8},
}};

const std::array<Family, 3> kFamilies{{
    {24, "GroupBox2", "BitBtn2", k24},
    {868, "GroupBox4", "BitBtn1", k868},
    {920, "GroupBox5", "BitBtn3", k920},
}};

std::vector<const FieldRow*> sequence(std::int32_t code, int FieldRow::*step) {
    std::vector<const FieldRow*> rows;
    for (const FieldRow& row : familyRows(code)) {
        if (row.*step > 0) rows.push_back(&row);
    }
    std::sort(rows.begin(), rows.end(),
              [step](const FieldRow* a, const FieldRow* b) { return a->*step < b->*step; });
    return rows;
}

}  // namespace

std::span<const Family> families() { return kFamilies; }

const Family* findFamily(std::int32_t code) {
    for (const Family& family : kFamilies) {
        if (family.code == code) return &family;
    }
    return nullptr;
}

std::span<const FieldRow> familyRows(std::int32_t code) {
    const Family* family = findFamily(code);
    return family != nullptr ? family->rows : std::span<const FieldRow>();
}

const FieldRow* findRow(std::int32_t code, std::string_view key) {
    for (const FieldRow& row : familyRows(code)) {
        if (row.reg->key == key) return &row;
    }
    return nullptr;
}

const FieldRow* operationRow(std::int32_t code, std::string_view key) {
    if (const FieldRow* own = findRow(code, key)) return own;
    const Register* reg = findRegister(key);
    if (reg == nullptr || !reg->anyFamily) return nullptr;
    for (const Family& family : kFamilies) {
        if (const FieldRow* row = findRow(family.code, key)) return row;
    }
    return nullptr;
}

const Register* findRegister(std::string_view key) {
    for (const Register* reg : kRegisters) {
        if (reg->key == key) return reg;
    }
    return nullptr;
}

std::vector<const FieldRow*> readSequence(std::int32_t code) {
    return sequence(code, &FieldRow::readStep);
}

std::vector<const FieldRow*> writeSequence(std::int32_t code) {
    return sequence(code, &FieldRow::writeStep);
}

ControlKind controlKind(ValueKind kind) {
    switch (kind) {
        case ValueKind::Hex:
        case ValueKind::WriteOnlyKey:
            return ControlKind::Hex;
        case ValueKind::ListIndex:
        case ValueKind::ListText:
        case ValueKind::RegisterPair:
            return ControlKind::List;
        case ValueKind::Label:
            return ControlKind::Label;
        case ValueKind::Fixed:
            break;
    }
    return ControlKind::Control;
}

std::vector<ControlRow> windowControls() {
    using C = ControlKind;
    std::vector<ControlRow> controls{
        {"Label37", C::Label, nullptr, "MODEM", 0, false},
        {"ComboBox16", C::List, &items::kPcPorts, "COM1"},
        {"ComboBox17", C::List, &items::kPcBaud, "9600"},
        {"ComboBox18", C::List, &items::kPcParity, "NONE"},
        {"ComboBox19", C::List, &items::kPcFlow, "NONE"},
        {"BitBtn4", C::Control},
        {"BitBtn5", C::Control, nullptr, {}, 0, false},
    };
    for (const Family& family : kFamilies) {
        controls.push_back({family.panel, C::Control, nullptr, {}, 0, false});
        for (const FieldRow& row : family.rows) {
            if (row.control.empty()) continue;
            controls.push_back({row.control, controlKind(row.reg->kind), row.items, row.initial,
                                row.reg->positions});
        }
        controls.push_back({family.broadcast, C::Button});
    }
    return controls;
}

}  // namespace vextan
