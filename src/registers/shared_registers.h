/*
 * Declares constant records that other tables refer to by address: a FieldRow holds a Register
 * pointer, and the flow-control register holds a pointer to its pair codes. Being inline
 * constexpr, each object has one address in all translation units and lives as long as the
 * program, so those pointers stay valid. A member left out of an initializer takes its default
 * from tables.h, so an absent text or flag has meaning too: no write progress line marks a
 * register that is never written. The family functions at the end are what the registry calls to
 * fill its list.
 */
#pragma once

#include <array>
#include <string_view>

#include "registers/tables.h"

// The registers that more than one family has, as each of them has it, and the
// force-mode commands that the 2.4 GHz and 868 MHz modems share. A register of one
// family alone is in that family's file.

namespace vextan::shared {

using K = ValueKind;

/// D6 and D7 of each item of the 2.4 GHz and 868 MHz flow-control lists, by index.
inline constexpr auto kD6D7 =
    std::to_array<PairCodes::Values>({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 7}, {0, 4}});
// A pair the table does not know reads as "NONE"; writing, an unknown index sends
// the pair of index 0.
inline constexpr PairCodes kFlowD6D7Codes{kD6D7, kD6D7.size(), 0};

// As a label without `identifies`, this is shownOnly(). With `positions` left at 0, only the reply
// line's cap limits its length.
inline constexpr Register kFirmware{.key = "ATVR",
                                    .kind = K::Label,
                                    .caption = "Firmware Version",
                                    .subject = "Firmware version",
                                    .readProgress = "Reading firmware version..."};
// `identifies` makes shownOnly() false: the reply is not just displayed but decides the family, so
// a reply that is no value ends the read.
inline constexpr Register kHardware{.key = "ATHV",
                                    .kind = K::Label,
                                    .caption = "Hardware Version",
                                    .subject = "Hardware version",
                                    .readProgress = "Reading hardware version...",
                                    .identifies = true};
// The key names two commands: firstName() takes the first four characters, "ATSH", and
// secondName() puts "AT" before the rest, giving "ATSL". The 8 positions hold for each reply, so
// both together give up to 16 hex digits.
inline constexpr Register kSerial{.key = "ATSHSL",
                                  .kind = K::Label,
                                  .caption = "Serial Number",
                                  .subject = "Serial number",
                                  .readProgress = "Reading serial number...",
                                  .positions = 8};
// Four hex positions cover 0000 to FFFF; the "0x" is not counted.
inline constexpr Register kNetworkId{.key = "ATID",
                                     .kind = K::Hex,
                                     .caption = "Network ID",
                                     .subject = "Network ID",
                                     .readProgress = "Reading network ID...",
                                     .writeProgress = "Writing network ID...",
                                     .noReplyMessage = "Error writing network ID!",
                                     .positions = 4,
                                     .mustMatch = true};
// The high and low halves are separate registers of 8 hex digits, 32 bits each, and each is read
// and written on its own. Neither sets `mustMatch`, so two modems may differ here and still hear
// each other.
inline constexpr Register kDestinationHigh{
    .key = "ATDH",
    .kind = K::Hex,
    .caption = "Destination Address High",
    .subject = "Destination address high",
    .readProgress = "Reading destination address high...",
    .writeProgress = "Writing destination address high...",
    .noReplyMessage = "Error writing destination address high!",
    .positions = 8};
inline constexpr Register kDestinationLow{
    .key = "ATDL",
    .kind = K::Hex,
    .caption = "Destination Address Low",
    .subject = "Destination address low",
    .readProgress = "Reading destination address low...",
    .writeProgress = "Writing destination address low...",
    .noReplyMessage = "Error writing destination address low!",
    .positions = 8};
// Only the item number is exchanged, so the order of the items in a family's list is part of the
// protocol: an item inserted at the front would shift the meaning of every later number. Replies
// are checked as decimal digits.
inline constexpr Register kPowerLevel{.key = "ATPL",
                                      .kind = K::ListIndex,
                                      .caption = "RF Transmit Power Level",
                                      .subject = "Power level",
                                      .readProgress = "Reading power level...",
                                      .writeProgress = "Writing power level..."};
// The items are not given here but in the FieldRow of each family, so one item number can stand
// for different rates in different families.
inline constexpr Register kDataRate{.key = "ATBD",
                                    .kind = K::ListIndex,
                                    .caption = "Interface Data Rate",
                                    .subject = "Interface data rate",
                                    .readProgress = "Reading interface data rate...",
                                    .writeProgress = "Writing interface data rate..."};
inline constexpr Register kParity{.key = "ATNB",
                                  .kind = K::ListIndex,
                                  .caption = "Parity",
                                  .subject = "Parity",
                                  .readProgress = "Reading parity...",
                                  .writeProgress = "Writing parity..."};
// The key splits into "ATD6" and "ATD7", and the chosen item supplies both values through `pair`.
// Item 4, for example, stands for D6 = 0 and D7 = 7.
inline constexpr Register kFlowD6D7{.key = "ATD6D7",
                                    .kind = K::RegisterPair,
                                    .caption = "Flow Control",
                                    .subject = "Flow control",
                                    .readProgress = "Reading flow control...",
                                    .writeProgress = "Writing flow control...",
                                    .pair = &kFlowD6D7Codes};
// The setting must be equal on both modems, but the key below carries no such mark: it is never
// read, so there is no value to compare.
inline constexpr Register kEncryption{.key = "ATEE",
                                      .kind = K::ListIndex,
                                      .caption = "AES Encryption",
                                      .subject = "AES encryption",
                                      .readProgress = "Reading AES encryption...",
                                      .writeProgress = "Writing AES encryption...",
                                      .mustMatch = true};
// 32 hex positions make a 128-bit key. There is no read progress line because the register is
// never read, and fieldKind() maps it to Key, which keeps it out of saved settings files.
inline constexpr Register kEncryptionKey{.key = "ATKY",
                                         .kind = K::WriteOnlyKey,
                                         .caption = "AES Encryption Key",
                                         .subject = "AES encryption key",
                                         .writeProgress = "Writing AES encryption key...",
                                         .noReplyMessage = "Error writing AES encryption key!",
                                         .positions = 32};

/// Force mode of the 2.4 GHz and 868 MHz modems, which share their menu items.
inline constexpr auto kForceRS485 = std::to_array<std::string_view>({"ATD77\r"});
// The command is the name "ATD7" followed by the value 4, the D7 value of item 5 in kD6D7; the
// RS485 command sends 7, as in item 4. Neither command touches D6.
inline constexpr auto kForceRS422 = std::to_array<std::string_view>({"ATD74\r"});
// The spans only view the two arrays above, which therefore need static storage.
inline constexpr ForceCommands kForceD7{.rs485 = kForceRS485,
                                        .rs422 = kForceRS422,
                                        .rs485Item = "forceRs485Action",
                                        .rs422Item = "forceRs422Action"};

}  // namespace vextan::shared

namespace vextan {

/// The built-in families' records, each in its own file; tables.cpp lists them in
/// the window's order.
const Family& family24();
const Family& family868();
const Family& family920();

}  // namespace vextan
