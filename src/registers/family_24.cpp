// The 2.4 GHz family (Corvane): its own registers, hardware types and panel.

#include <array>

#include "registers/panel_items.h"
#include "registers/shared_registers.h"
#include "registers/tables.h"

namespace vextan {

namespace {

using namespace shared;

// The channel is held as the text of its item, not as an index, because the list differs by
// series: the same index could name another channel after identifyModem swaps the list. The
// factory value below is for that reason the item "C" and not a position.
constexpr Register kChannel{.key = "ATCH",
                            .kind = K::ListText,
                            .caption = "Channel Number",
                            .subject = "Channel number",
                            .readProgress = "Reading channel number...",
                            .writeProgress = "Writing channel number...",
                            .anyFamily = true,
                            .mustMatch = true};
// Four hexadecimal positions, so the address runs from 0x0 to 0xFFFF. Unlike the channel, it has a
// message of its own for a write that gets no reply.
constexpr Register kSourceAddress{.key = "ATMY",
                                  .kind = K::Hex,
                                  .caption = "Source Address",
                                  .subject = "Source address",
                                  .readProgress = "Reading source address...",
                                  .writeProgress = "Writing source address...",
                                  .noReplyMessage = "Error writing source address!",
                                  .positions = 4};

// "424" followed by "D" is deliberately not among the series 3 codes.
constexpr auto kSeries3Codes = std::to_array<std::string_view>(
    {"4244", "4245", "424B", "424C", "424E", "4143", "4153", "5242"});
// Codes are compared with the start of the ATHV reply. Either code gives the same type, so a reply
// that begins with "2D" or "2E" is a series 2 modem.
constexpr auto kSeries2Codes = std::to_array<std::string_view>({"2D", "2E"});
// No series 2 or series 3 code begins with "18", and "18" begins none of them, so this entry
// cannot take a modem from the other two types.
constexpr auto kSeries1Codes = std::to_array<std::string_view>({"18"});
// The lists that identifyModem puts into the settings once a modem of this type is found, keyed by
// register. A register not named here keeps the list of its row.
constexpr auto kSeries3Lists =
    std::to_array<SeriesList>({{"ATCH", &items::kChannelSeries3}, {"ATPL", &items::kPower24}});
// The channel list is named here although the row below starts with the same one: after a series 3
// modem the settings may hold the longer list, and identifyModem replaces just the lists a type
// names.
constexpr auto kSeries12Lists =
    std::to_array<SeriesList>({{"ATCH", &items::kChannelSeries12}, {"ATPL", &items::kPower24}});
// Series 3 is tested first and has the longest channel list.
constexpr auto kTypes = std::to_array<HardwareType>({
    {.codes = kSeries3Codes, .series = 3, .model = "Corvane - Series 3", .lists = kSeries3Lists},
    {.codes = kSeries2Codes, .series = 2, .model = "Corvane - Series 2", .lists = kSeries12Lists},
    {.codes = kSeries1Codes, .series = 1, .model = "Corvane - Series 1", .lists = kSeries12Lists},
});
// Ties each register to its control in the 2.4 GHz panel. The broadcast values work as a set: high
// 0x0, low 0xFFFF and source 0x0. The hardware version has a row but no place in the two orders
// below, since identifyModem reads it. Flow control and the encryption key have no factory value.
// The channel row starts with the series 1 and 2 list until a modem is identified.
constexpr auto kRows = std::to_array<FieldRow>({
    {.reg = &kFirmware, .control = "firmware24Label", .initial = "Firmware Version"},
    {.reg = &kHardware, .control = "hardware24Label", .initial = "Hardware Version"},
    {.reg = &kSerial, .control = "serial24Label", .initial = "Serial Number"},
    {.reg = &kChannel,
     .control = "channel24List",
     .factory = factoryItem("C"),
     .items = &items::kChannelSeries12,
     .initial = "C"},
    {.reg = &kNetworkId, .control = "networkId24Edit", .factory = factoryText("0x3332")},
    {.reg = &kDestinationHigh,
     .control = "destHigh24Edit",
     .factory = factoryText("0x0"),
     .broadcast = "0x0"},
    {.reg = &kDestinationLow,
     .control = "destLow24Edit",
     .factory = factoryText("0x0"),
     .broadcast = "0xFFFF"},
    {.reg = &kSourceAddress,
     .control = "sourceAddress24Edit",
     .factory = factoryText("0x0"),
     .broadcast = "0x0"},
    {.reg = &kPowerLevel,
     .control = "power24List",
     .factory = factoryIndex(4),
     .items = &items::kPower24,
     .initial = "LOWEST"},
    {.reg = &kDataRate,
     .control = "dataRate24List",
     .factory = factoryIndex(3),
     .items = &items::kDataRate,
     .initial = "9600"},
    {.reg = &kParity,
     .control = "parity24List",
     .factory = factoryIndex(0),
     .items = &items::kModemParity,
     .initial = "NONE"},
    {.reg = &kFlowD6D7, .control = "flow24List", .items = &items::kFlowD6D7, .initial = "NONE"},
    {.reg = &kEncryption,
     .control = "encryption24List",
     .factory = factoryIndex(0),
     .items = &items::kOnOff,
     .initial = "OFF"},
    {.reg = &kEncryptionKey, .control = "key24Edit"},
});
// Each register here has a row above. The encryption key is left out, so a read brings back
// whether encryption is on but not the key.
constexpr auto kReadOrder = std::to_array<const Register*>(
    {&kFirmware, &kSerial, &kChannel, &kNetworkId, &kDestinationHigh, &kDestinationLow,
     &kSourceAddress, &kPowerLevel, &kDataRate, &kParity, &kFlowD6D7, &kEncryption});
// The read order without the firmware version and serial number, which are reported by the modem
// and not set, and with the key added right after the encryption switch.
constexpr auto kWriteOrder = std::to_array<const Register*>(
    {&kChannel, &kNetworkId, &kDestinationHigh, &kDestinationLow, &kSourceAddress, &kPowerLevel,
     &kDataRate, &kParity, &kFlowD6D7, &kEncryption, &kEncryptionKey});

// The code is what identifyModem stores in core.modemFamily, where 0 stands for no family: it must
// be nonzero and differ from the codes of the other families.
constexpr Family kFamily{.code = 24,
                         .name = "2.4 GHz",
                         .option = "24",
                         .hardware = kTypes,
                         .panel = "panel24",
                         .broadcast = "broadcast24Button",
                         .helpButton = "help24Button",
                         .helpResource = ":/vextan/help/help24.html",
                         .helpArea = "help24Area",
                         .helpText = "help24Page",
                         .force = kForceD7,
                         .rows = kRows,
                         .readOrder = kReadOrder,
                         .writeOrder = kWriteOrder};

}  // namespace

// The constant lives for the whole run, so callers may keep its address, as the family pointer
// that familyTypeOf returns does. It is initialised at compile time and can be used by other
// static initialisers.
const Family& family24() { return kFamily; }

}  // namespace vextan
