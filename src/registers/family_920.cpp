// The 920 MHz family (Quenta): its own registers, hardware type and panel.

#include <array>

#include "registers/panel_items.h"
#include "registers/shared_registers.h"
#include "registers/tables.h"

namespace vextan {

namespace {

using namespace shared;

/// CS and RT of each item of the flow-control list, by index.
constexpr auto kCsRt = std::to_array<PairCodes::Values>({{0, 0}, {0, 2}, {3, 0}, {4, 0}});
// Here the catch-all of a read is the RS422 item, which is also the only row not
// tested; writing, an unknown index sends 0 and 0 like index 0.
constexpr PairCodes kFlowCsRtCodes{kCsRt, kCsRt.size() - 1, 3};

// The item text is read as a decimal number here, so a channel "10" is ten and not sixteen. The
// row below can still give its factory value as an index, because this family has one hopping list
// that no type replaces.
constexpr Register kHopping{.key = "ATHP",
                            .kind = K::ListText,
                            .caption = "Hopping Channel Number",
                            .subject = "Hopping channel number",
                            .readProgress = "Reading hopping channel number...",
                            .writeProgress = "Writing hopping channel number...",
                            .anyFamily = true,
                            .textDigits = Digits::Decimal,
                            .mustMatch = true};
// One address of four hexadecimal positions takes the place of the high and low halves that the
// other two families use, so broadcast needs just this one field set to 0xFFFF.
constexpr Register kDestinationAddress{.key = "ATDT",
                                       .kind = K::Hex,
                                       .caption = "Source/Destination Address",
                                       .subject = "Destination address",
                                       .readProgress = "Reading destination address...",
                                       .writeProgress = "Writing destination address...",
                                       .noReplyMessage = "Error destination address!",
                                       .positions = 4};
// One list stands for two modem registers, CS and RT, translated through kFlowCsRtCodes. Index 1
// writes CS 0 and RT 2; index 2 writes CS 3 and RT 0. On a read, 3 and 0 give index 2 again, while
// a pair in none of the first three rows, such as 3 and 2, gives index 3.
constexpr Register kFlowCsRt{.key = "ATCSRT",
                             .kind = K::RegisterPair,
                             .caption = "Flow Control",
                             .subject = "Flow control",
                             .readProgress = "Reading flow control...",
                             .writeProgress = "Writing flow control...",
                             .pair = &kFlowCsRtCodes,
                             .anyFamily = true};
// Written with the same value each time, whatever the panel shows. It has no read progress text
// and is not in the read order.
constexpr Register kRssiTimer{.key = "ATRP",
                              .kind = K::Fixed,
                              .caption = "RSSI Timer",
                              .subject = "RSSI Timer",
                              .writeProgress = "Writing RSSI Timer...",
                              .fixedValue = "28",
                              .anyFamily = true};

// No code of one family may be the start of a code of another, since the beginning of the hardware
// version decides the family. "23" keeps to this beside "2D" and "2E".
constexpr auto kCodes = std::to_array<std::string_view>({"23"});
// With series 0 and no lists, identifying this modem changes neither core.modemSeries nor the
// items of a list.
constexpr auto kTypes =
    std::to_array<HardwareType>({{.codes = kCodes, .series = 0, .model = "Quenta"}});
// Ties each register to its control in the 920 MHz panel. The last row names no control, because
// the RSSI timer has a fixed value and nothing to show; code that walks the rows must allow for an
// empty control name. Flow control has no factory value.
constexpr auto kRows = std::to_array<FieldRow>({
    {.reg = &kFirmware, .control = "firmware920Label", .initial = "Firmware Version"},
    {.reg = &kHardware, .control = "hardware920Label", .initial = "Hardware Version"},
    {.reg = &kSerial, .control = "serial920Label", .initial = "Serial Number"},
    {.reg = &kHopping,
     .control = "hoppingChannelList",
     .factory = factoryIndex(0),
     .items = &items::kHopping,
     .initial = "0"},
    {.reg = &kNetworkId, .control = "networkId920Edit", .factory = factoryText("0x3332")},
    {.reg = &kDestinationAddress,
     .control = "address920Edit",
     .factory = factoryText("0x0"),
     .broadcast = "0xFFFF"},
    {.reg = &kPowerLevel,
     .control = "power920List",
     .factory = factoryIndex(4),
     .items = &items::kPower920,
     .initial = "LOWEST (5mW:7dBm)"},
    {.reg = &kDataRate,
     .control = "dataRate920List",
     .factory = factoryIndex(3),
     .items = &items::kDataRate920,
     .initial = "9600"},
    {.reg = &kParity,
     .control = "parity920List",
     .factory = factoryIndex(0),
     .items = &items::kModemParity,
     .initial = "NONE"},
    {.reg = &kFlowCsRt, .control = "flow920List", .items = &items::kFlowCsRt, .initial = "NONE"},
    {.reg = &kRssiTimer},
});
// The hardware version is missing because identifyModem reads it, and the RSSI timer because its
// value is fixed.
constexpr auto kReadOrder = std::to_array<const Register*>(
    {&kFirmware, &kSerial, &kHopping, &kNetworkId, &kDestinationAddress, &kPowerLevel, &kDataRate,
     &kParity, &kFlowCsRt});
// Each setting of the panel is written first and the fixed RSSI timer last. This family has no
// encryption registers in its orders or its rows.
constexpr auto kWriteOrder =
    std::to_array<const Register*>({&kHopping, &kNetworkId, &kDestinationAddress, &kPowerLevel,
                                    &kDataRate, &kParity, &kFlowCsRt, &kRssiTimer});

// The same pair as index 2 of kCsRt, CS 3 and RT 0, so a later read selects that item. A change to
// one must be made in the other.
constexpr auto kForceRS485 = std::to_array<std::string_view>({"ATCS3\r", "ATRT0\r"});
// The same pair as index 3 of kCsRt. Each entry is a whole command with its own carriage return,
// CS before RT.
constexpr auto kForceRS422 = std::to_array<std::string_view>({"ATCS4\r", "ATRT0\r"});

// The forced commands are spelled out here and not taken from kForceD7, because this family sets
// its line mode through CS and RT. They come with menu items of their own.
constexpr Family kFamily{.code = 920,
                         .name = "920 MHz",
                         .option = "920",
                         .hardware = kTypes,
                         .panel = "panel920",
                         .broadcast = "broadcast920Button",
                         .helpButton = "help920Button",
                         .helpResource = ":/vextan/help/help920.html",
                         .helpArea = "help920Area",
                         .helpText = "help920Page",
                         .force = {.rs485 = kForceRS485,
                                   .rs422 = kForceRS422,
                                   .rs485Item = "forceRs485Action920",
                                   .rs422Item = "forceRs422Action920"},
                         .rows = kRows,
                         .readOrder = kReadOrder,
                         .writeOrder = kWriteOrder};

}  // namespace

// Gives out the one constant, not a copy, so pointers to its rows and registers stay good for the
// whole run.
const Family& family920() { return kFamily; }

}  // namespace vextan
