/*
 * Supplies the display texts that the modem lists offer, as constant vectors shared by every
 * source that includes the header. PlainForm builds its lists from them. The order of the items
 * matters as much as their wording: the radio code exchanges the power level as an item's
 * position, but a channel as the item's text. Inserting or reordering items can therefore change
 * what is sent to the modem.
 */
#pragma once

#include <string>
#include <vector>

#include "link/pc_items.h"

// Items and initial texts of the lists and fields, as the window shows them at start.

namespace vextan::items {

// These texts go to the modem as they stand after "ATCH", so they carry no "0x" and no padding.
inline const std::vector<std::string> kChannelSeries12{"C",  "D",  "E",  "F",  "10", "11",
                                                       "12", "13", "14", "15", "16", "17"};
inline const std::vector<std::string> kChannelSeries3{
    "B", "C", "D", "E", "F", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19"};
// Position is the exchanged value: LOWEST is 0 and HIGHEST is 4, in all three power lists.
inline const std::vector<std::string> kPower24{"LOWEST", "LOW", "MEDIUM", "HIGH", "HIGHEST"};
inline const std::vector<std::string> kPower868{"LOWEST (1mW:0dBm)", "LOW (23mW:14dBm)",
                                                "MEDIUM (100mW:20dBm)", "HIGH (158mW:22dBm)",
                                                "HIGHEST (316mW:25dBm)"};
inline const std::vector<std::string> kPower920{"LOWEST (5mW:7dBm)", "LOW (32mW:15dBm)",
                                                "MEDIUM (63mW:18dBm)", "HIGH (125mW:21dBm)",
                                                "HIGHEST (250mW:24dBm)"};
inline const std::vector<std::string> kDataRate{"1200",  "2400",  "4800",  "9600",
                                                "19200", "38400", "57600", "115200"};
// Positions 0 to 6 mean the same rates as in kDataRate; only 115200, position 7 there, has no
// counterpart here.
inline const std::vector<std::string> kDataRate920{"1200",  "2400",  "4800", "9600",
                                                   "19200", "38400", "57600"};
inline const std::vector<std::string> kModemParity{"NONE", "EVEN", "ODD", "MARK", "SPACE"};
inline const std::vector<std::string> kFlowD6D7{"NONE",
                                                "RTS ONLY (RS232 Modem Only)",
                                                "CTS ONLY (RS232 Modem Only)",
                                                "RTS&CTS (RS232 Modem Only)",
                                                "RS485 Mode (RS485 Modem Only)",
                                                "RS422 Mode (RS422 Modem Only)"};
// Positions differ from kFlowD6D7: "CTS ONLY" is 0 here but 2 there, so an index taken from one
// list is wrong in the other.
inline const std::vector<std::string> kFlowCsRt{
    "CTS ONLY (RS232 Modem Only)", "RTS&CTS (RS232 Modem Only)", "RS485 Mode (RS485 Modem Only)",
    "RS422 Mode (RS422 Modem Only)"};
inline const std::vector<std::string> kOnOff{"OFF", "ON"};
inline const std::vector<std::string> kHopping{"0", "1", "2", "3", "4", "5", "6"};

inline const std::string kBroadcastCaption = "&Set\nBroadcast\nMode";

}  // namespace vextan::items
