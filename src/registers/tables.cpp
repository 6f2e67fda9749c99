#include "registers/tables.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <string>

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
constexpr auto kD6D7 =
    std::to_array<PairCodes::Values>({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 7}, {0, 4}});
/// CS and RT of each item of the 920 MHz flow-control list, by index.
constexpr auto kCsRt = std::to_array<PairCodes::Values>({{0, 0}, {0, 2}, {3, 0}, {4, 0}});
// A pair the table does not know reads as "NONE"; writing, an unknown index sends
// the pair of index 0.
constexpr PairCodes kFlowD6D7Codes{kD6D7, kD6D7.size(), 0};
// Here the catch-all of a read is the RS422 item, which is also the only row not
// tested; writing, an unknown index sends 0 and 0 like index 0.
constexpr PairCodes kFlowCsRtCodes{kCsRt, kCsRt.size() - 1, 3};

using K = ValueKind;

const Register kFirmware{.key = "ATVR",
                         .kind = K::Label,
                         .caption = "Firmware Version",
                         .subject = "Firmware version",
                         .readProgress = "Reading firmware version..."};
const Register kHardware{.key = "ATHV",
                         .kind = K::Label,
                         .caption = "Hardware Version",
                         .subject = "Hardware version",
                         .readProgress = "Reading hardware version...",
                         .identifies = true};
const Register kSerial{.key = "ATSHSL",
                       .kind = K::Label,
                       .caption = "Serial Number",
                       .subject = "Serial number",
                       .readProgress = "Reading serial number...",
                       .positions = 8};
const Register kDutyCycle{.key = "ATDC",
                          .kind = K::Label,
                          .caption = "Duty Cycle",
                          .subject = "Duty cycle",
                          .readProgress = "Reading duty cycle...",
                          .show = dutyCycleText,
                          .anyFamily = true};
const Register kTemperature{.key = "ATTP",
                            .kind = K::Label,
                            .caption = "Temperature",
                            .subject = "Temperature",
                            .readProgress = "Reading module temperature...",
                            .show = temperatureText,
                            .anyFamily = true};
const Register kChannel{.key = "ATCH",
                        .kind = K::ListText,
                        .caption = "Channel Number",
                        .subject = "Channel number",
                        .readProgress = "Reading channel number...",
                        .writeProgress = "Writing channel number...",
                        .anyFamily = true};
const Register kHopping{.key = "ATHP",
                        .kind = K::ListText,
                        .caption = "Hopping Channel Number",
                        .subject = "Hopping channel number",
                        .readProgress = "Reading hopping channel number...",
                        .writeProgress = "Writing hopping channel number...",
                        .anyFamily = true,
                        .textDigits = Digits::Decimal};
const Register kNetworkId{.key = "ATID",
                          .kind = K::Hex,
                          .caption = "Network ID",
                          .subject = "Network ID",
                          .readProgress = "Reading network ID...",
                          .writeProgress = "Writing network ID...",
                          .noReplyMessage = "Error writing network ID!",
                          .positions = 4};
const Register kDestinationHigh{.key = "ATDH",
                                .kind = K::Hex,
                                .caption = "Destination Address High",
                                .subject = "Destination address high",
                                .readProgress = "Reading destination address high...",
                                .writeProgress = "Writing destination address high...",
                                .noReplyMessage = "Error writing destination address high!",
                                .positions = 8};
const Register kDestinationLow{.key = "ATDL",
                               .kind = K::Hex,
                               .caption = "Destination Address Low",
                               .subject = "Destination address low",
                               .readProgress = "Reading destination address low...",
                               .writeProgress = "Writing destination address low...",
                               .noReplyMessage = "Error writing destination address low!",
                               .positions = 8};
const Register kSourceAddress{.key = "ATMY",
                              .kind = K::Hex,
                              .caption = "Source Address",
                              .subject = "Source address",
                              .readProgress = "Reading source address...",
                              .writeProgress = "Writing source address...",
                              .noReplyMessage = "Error writing source address!",
                              .positions = 4};
const Register kDestinationAddress{.key = "ATDT",
                                   .kind = K::Hex,
                                   .caption = "Source/Destination Address",
                                   .subject = "Destination address",
                                   .readProgress = "Reading destination address...",
                                   .writeProgress = "Writing destination address...",
                                   .noReplyMessage = "Error destination address!",
                                   .positions = 4};
const Register kPowerLevel{.key = "ATPL",
                           .kind = K::ListIndex,
                           .caption = "RF Transmit Power Level",
                           .subject = "Power level",
                           .readProgress = "Reading power level...",
                           .writeProgress = "Writing power level..."};
const Register kDataRate{.key = "ATBD",
                         .kind = K::ListIndex,
                         .caption = "Interface Data Rate",
                         .subject = "Interface data rate",
                         .readProgress = "Reading interface data rate...",
                         .writeProgress = "Writing interface data rate..."};
const Register kParity{.key = "ATNB",
                       .kind = K::ListIndex,
                       .caption = "Parity",
                       .subject = "Parity",
                       .readProgress = "Reading parity...",
                       .writeProgress = "Writing parity..."};
const Register kFlowD6D7{.key = "ATD6D7",
                         .kind = K::RegisterPair,
                         .caption = "Flow Control",
                         .subject = "Flow control",
                         .readProgress = "Reading flow control...",
                         .writeProgress = "Writing flow control...",
                         .pair = &kFlowD6D7Codes};
const Register kFlowCsRt{.key = "ATCSRT",
                         .kind = K::RegisterPair,
                         .caption = "Flow Control",
                         .subject = "Flow control",
                         .readProgress = "Reading flow control...",
                         .writeProgress = "Writing flow control...",
                         .pair = &kFlowCsRtCodes,
                         .anyFamily = true};
const Register kEncryption{.key = "ATEE",
                           .kind = K::ListIndex,
                           .caption = "AES Encryption",
                           .subject = "AES encryption",
                           .readProgress = "Reading AES encryption...",
                           .writeProgress = "Writing AES encryption..."};
const Register kEncryptionKey{.key = "ATKY",
                              .kind = K::WriteOnlyKey,
                              .caption = "AES Encryption Key",
                              .subject = "AES encryption key",
                              .writeProgress = "Writing AES encryption key...",
                              .noReplyMessage = "Error writing AES encryption key!",
                              .positions = 32};
const Register kRssiTimer{.key = "ATRP",
                          .kind = K::Fixed,
                          .caption = "RSSI Timer",
                          .subject = "RSSI Timer",
                          .writeProgress = "Writing RSSI Timer...",
                          .fixedValue = "28",
                          .anyFamily = true};

// The 2.4 GHz family. "424" followed by "D" is deliberately not among the series 3
// codes.
constexpr auto kSeries3Codes = std::to_array<std::string_view>(
    {"4244", "4245", "424B", "424C", "424E", "4143", "4153", "5242"});
constexpr auto kSeries2Codes = std::to_array<std::string_view>({"2D", "2E"});
constexpr auto kSeries1Codes = std::to_array<std::string_view>({"18"});
const auto kSeries3Lists =
    std::to_array<SeriesList>({{"ATCH", &items::kChannelSeries3}, {"ATPL", &items::kPower24}});
const auto kSeries12Lists =
    std::to_array<SeriesList>({{"ATCH", &items::kChannelSeries12}, {"ATPL", &items::kPower24}});
// Series 3 is tested first and has the longest channel list.
const auto kTypes24 = std::to_array<HardwareType>({
    {.codes = kSeries3Codes, .series = 3, .model = "Corvane - Series 3", .lists = kSeries3Lists},
    {.codes = kSeries2Codes, .series = 2, .model = "Corvane - Series 2", .lists = kSeries12Lists},
    {.codes = kSeries1Codes, .series = 1, .model = "Corvane - Series 1", .lists = kSeries12Lists},
});
const auto k24 = std::to_array<FieldRow>({
    {.reg = &kFirmware, .control = "Label3", .initial = "Firmware Version"},
    {.reg = &kHardware, .control = "Label50", .initial = "Hardware Version"},
    {.reg = &kSerial, .control = "Label4", .initial = "Serial Number"},
    {.reg = &kChannel,
     .control = "ComboBox1",
     .factory = factoryItem("C"),
     .items = &items::kChannelSeries12,
     .initial = "C"},
    {.reg = &kNetworkId, .control = "MaskEdit2", .factory = factoryText("0x3332")},
    {.reg = &kDestinationHigh,
     .control = "MaskEdit1",
     .factory = factoryText("0x0"),
     .broadcast = "0x0"},
    {.reg = &kDestinationLow,
     .control = "MaskEdit3",
     .factory = factoryText("0x0"),
     .broadcast = "0xFFFF"},
    {.reg = &kSourceAddress,
     .control = "MaskEdit4",
     .factory = factoryText("0x0"),
     .broadcast = "0x0"},
    {.reg = &kPowerLevel,
     .control = "ComboBox2",
     .factory = factoryIndex(4),
     .items = &items::kPower24,
     .initial = "LOWEST"},
    {.reg = &kDataRate,
     .control = "ComboBox3",
     .factory = factoryIndex(3),
     .items = &items::kDataRate,
     .initial = "9600"},
    {.reg = &kParity,
     .control = "ComboBox4",
     .factory = factoryIndex(0),
     .items = &items::kModemParity,
     .initial = "NONE"},
    {.reg = &kFlowD6D7, .control = "ComboBox12", .items = &items::kFlowD6D7, .initial = "NONE"},
    {.reg = &kEncryption,
     .control = "ComboBox8",
     .factory = factoryIndex(0),
     .items = &items::kOnOff,
     .initial = "OFF"},
    {.reg = &kEncryptionKey, .control = "MaskEdit9"},
});
const auto kRead24 = std::to_array<const Register*>(
    {&kFirmware, &kSerial, &kChannel, &kNetworkId, &kDestinationHigh, &kDestinationLow,
     &kSourceAddress, &kPowerLevel, &kDataRate, &kParity, &kFlowD6D7, &kEncryption});
const auto kWrite24 = std::to_array<const Register*>(
    {&kChannel, &kNetworkId, &kDestinationHigh, &kDestinationLow, &kSourceAddress, &kPowerLevel,
     &kDataRate, &kParity, &kFlowD6D7, &kEncryption, &kEncryptionKey});

// The 868 MHz family.
constexpr auto k868Codes = std::to_array<std::string_view>({"1D"});
const auto kTypes868 =
    std::to_array<HardwareType>({{.codes = k868Codes, .series = 0, .model = "Bellith"}});
const auto k868 = std::to_array<FieldRow>({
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
const auto kRead868 = std::to_array<const Register*>(
    {&kFirmware, &kSerial, &kDutyCycle, &kTemperature, &kNetworkId, &kDestinationHigh,
     &kDestinationLow, &kPowerLevel, &kDataRate, &kParity, &kFlowD6D7, &kEncryption});
const auto kWrite868 = std::to_array<const Register*>(
    {&kNetworkId, &kDestinationHigh, &kDestinationLow, &kPowerLevel, &kDataRate, &kParity,
     &kFlowD6D7, &kEncryption, &kEncryptionKey});

// The 920 MHz family.
constexpr auto k920Codes = std::to_array<std::string_view>({"23"});
const auto kTypes920 =
    std::to_array<HardwareType>({{.codes = k920Codes, .series = 0, .model = "Quenta"}});
const auto k920 = std::to_array<FieldRow>({
    {.reg = &kFirmware, .control = "Label45", .initial = "Firmware Version"},
    {.reg = &kHardware, .control = "Label64", .initial = "Hardware Version"},
    {.reg = &kSerial, .control = "Label49", .initial = "Serial Number"},
    {.reg = &kHopping,
     .control = "ComboBox20",
     .factory = factoryIndex(0),
     .items = &items::kHopping,
     .initial = "0"},
    {.reg = &kNetworkId, .control = "MaskEdit10", .factory = factoryText("0x3332")},
    {.reg = &kDestinationAddress,
     .control = "MaskEdit11",
     .factory = factoryText("0x0"),
     .broadcast = "0xFFFF"},
    {.reg = &kPowerLevel,
     .control = "ComboBox14",
     .factory = factoryIndex(4),
     .items = &items::kPower920,
     .initial = "LOWEST (5mW:7dBm)"},
    {.reg = &kDataRate,
     .control = "ComboBox10",
     .factory = factoryIndex(3),
     .items = &items::kDataRate920,
     .initial = "9600"},
    {.reg = &kParity,
     .control = "ComboBox11",
     .factory = factoryIndex(0),
     .items = &items::kModemParity,
     .initial = "NONE"},
    {.reg = &kFlowCsRt, .control = "ComboBox15", .items = &items::kFlowCsRt, .initial = "NONE"},
    {.reg = &kRssiTimer},
});
const auto kRead920 = std::to_array<const Register*>({&kFirmware, &kSerial, &kHopping, &kNetworkId,
                                                      &kDestinationAddress, &kPowerLevel,
                                                      &kDataRate, &kParity, &kFlowCsRt});
const auto kWrite920 =
    std::to_array<const Register*>({&kHopping, &kNetworkId, &kDestinationAddress, &kPowerLevel,
                                    &kDataRate, &kParity, &kFlowCsRt, &kRssiTimer});

// Force mode: the 2.4 GHz and 868 MHz modems share their menu items.
constexpr auto kForceRS485 = std::to_array<std::string_view>({"ATD77\r"});
constexpr auto kForceRS422 = std::to_array<std::string_view>({"ATD74\r"});
constexpr auto kForceRS485920 = std::to_array<std::string_view>({"ATCS3\r", "ATRT0\r"});
constexpr auto kForceRS422920 = std::to_array<std::string_view>({"ATCS4\r", "ATRT0\r"});

const auto kBuiltIn = std::to_array<Family>({
    {.code = 24,
     .name = "2.4 GHz",
     .option = "24",
     .hardware = kTypes24,
     .panel = "GroupBox2",
     .broadcast = "BitBtn2",
     .helpButton = "BitBtn6",
     .helpResource = ":/vextan/help/help24.html",
     .helpArea = "ScrollBox2",
     .helpText = "Image2",
     .force = {kForceRS485, kForceRS422},
     .rows = k24,
     .readOrder = kRead24,
     .writeOrder = kWrite24},
    {.code = 868,
     .name = "868 MHz",
     .option = "868",
     .hardware = kTypes868,
     .panel = "GroupBox4",
     .broadcast = "BitBtn1",
     .helpButton = "BitBtn10",
     .helpResource = ":/vextan/help/help868.html",
     .helpArea = "ScrollBox1",
     .helpText = "Image1",
     .force = {kForceRS485, kForceRS422},
     .rows = k868,
     .readOrder = kRead868,
     .writeOrder = kWrite868},
    {.code = 920,
     .name = "920 MHz",
     .option = "920",
     .hardware = kTypes920,
     .panel = "GroupBox5",
     .broadcast = "BitBtn3",
     .helpButton = "BitBtn11",
     .helpResource = ":/vextan/help/help920.html",
     .helpArea = "ScrollBox3",
     .helpText = "Image3",
     .force = {kForceRS485920, kForceRS422920},
     .rows = k920,
     .readOrder = kRead920,
     .writeOrder = kWrite920},
});

/// The built-in families, then the registered ones. Room is kept so that a
/// registration does not move the records that pointers already point to.
std::vector<Family>& registry() {
    static std::vector<Family> all = [] {
        std::vector<Family> v(kBuiltIn.begin(), kBuiltIn.end());
        v.reserve(kBuiltIn.size() + 8);
        return v;
    }();
    return all;
}

std::vector<const FieldRow*> sequence(std::int32_t code,
                                      std::span<const Register* const> Family::*order) {
    std::vector<const FieldRow*> rows;
    const Family* family = findFamily(code);
    if (family == nullptr) return rows;
    for (const Register* reg : family->*order) {
        if (const FieldRow* row = findRow(code, reg->key)) rows.push_back(row);
    }
    return rows;
}

}  // namespace

std::span<const Family> families() { return registry(); }

FamilyRegistration::FamilyRegistration(const Family& family) : m_code(family.code) {
    std::vector<Family>& all = registry();
    if (findFamily(family.code) != nullptr || all.size() == all.capacity()) {
        throw std::logic_error("family " + std::to_string(family.code) + " cannot be added");
    }
    all.push_back(family);
}

FamilyRegistration::~FamilyRegistration() {
    std::vector<Family>& all = registry();
    std::erase_if(all, [this](const Family& f) { return f.code == m_code; });
}

std::string familyCodes() {
    std::string out;
    const std::span<const Family> all = families();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0) out += i + 1 == all.size() ? " or " : ", ";
        out += all[i].option;
    }
    return out;
}

std::optional<FamilyType> familyTypeOf(std::string_view hardwareVersion) {
    for (const Family& family : families()) {
        for (const HardwareType& type : family.hardware) {
            for (const std::string_view code : type.codes) {
                if (hardwareVersion.substr(0, code.size()) == code) {
                    return FamilyType{&family, &type};
                }
            }
        }
    }
    return std::nullopt;
}

const Family* findFamily(std::int32_t code) {
    for (const Family& family : families()) {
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
    for (const Family& family : families()) {
        if (const FieldRow* row = findRow(family.code, key)) return row;
    }
    return nullptr;
}

const Register* findRegister(std::string_view key) {
    for (const Family& family : families()) {
        for (const FieldRow& row : family.rows) {
            if (row.reg->key == key) return row.reg;
        }
    }
    return nullptr;
}

std::vector<const FieldRow*> readSequence(std::int32_t code) {
    return sequence(code, &Family::readOrder);
}

std::vector<const FieldRow*> writeSequence(std::int32_t code) {
    return sequence(code, &Family::writeOrder);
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

FieldKind fieldKind(ValueKind kind) {
    switch (kind) {
        case ValueKind::Label:
            return FieldKind::Value;
        case ValueKind::ListText:
            return FieldKind::ListText;
        case ValueKind::ListIndex:
        case ValueKind::RegisterPair:
            return FieldKind::ListIndex;
        case ValueKind::Hex:
            return FieldKind::Hex;
        case ValueKind::WriteOnlyKey:
        case ValueKind::Fixed:
            break;
    }
    return FieldKind::Key;
}

void showPanel(const Fields& fields, std::int32_t code) {
    for (const Family& f : families()) fields.control(f.panel).setVisible(f.code == code);
}

bool panelShown(const Fields& fields) {
    const std::span<const Family> all = families();
    return std::any_of(all.begin(), all.end(),
                       [&fields](const Family& f) { return fields.control(f.panel).isVisible(); });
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
    for (const Family& family : families()) {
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
