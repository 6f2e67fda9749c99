#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "emulator/profile.h"

namespace vextan::test {

/// A modem of `family` that answers the read `command` with `reply`, byte for byte.
/// `difference` is empty when the reply is no value of the register (a read or a
/// verification fails at that command); otherwise it is the line Verify Settings
/// gives for the value the reply does carry, against the family's factory settings.
struct MalformedReply {
    const char* name;
    emulator::Family family;
    const char* command;
    std::string reply;
    std::string difference;
    friend void PrintTo(const MalformedReply& c, std::ostream* os) { *os << c.name; }
};

/// One table for every front end: a NUL at the start, inside and at the end of a
/// reply, too many hex or decimal digits, an item number outside the list, and a
/// line over the cap of 99 characters, for hex fields, lists, pairs and the
/// hardware version that identifies the family.
inline std::vector<MalformedReply> malformedReplies() {
    using emulator::Family;
    return {
        // A NUL before the first character is no byte a modem sends: the value after
        // it is not taken as the modem's own.
        {"NulFirst", Family::Band868, "ATID",
         std::string("\0"
                     "12",
                     3),
         ""},
        {"ControlByteFirst", Family::Band24, "ATID",
         "\x01"
         "12",
         ""},
        {"HexNulInside", Family::Band868, "ATID",
         std::string("12\0"
                     "34",
                     5),
         ""},
        {"HexNulLast", Family::Band24, "ATID", std::string("1234\0", 5), ""},
        {"ListNulInside", Family::Band24, "ATPL",
         std::string("2\0"
                     "3",
                     3),
         ""},
        {"HardwareVersionNulInside", Family::Band868, "ATHV",
         std::string("1D\0"
                     "44",
                     5),
         ""},
        {"HexFiveDigits", Family::Band24, "ATID", "01234", ""},
        {"HexNineDigits", Family::Band868, "ATDH", "100000000", ""},
        {"DecimalBeyond64Bits", Family::Band24, "ATPL", "18446744073709551617", ""},
        {"HoppingTwoDigits", Family::Band920, "ATHP", "012", ""},
        {"PowerOutsideList", Family::Band24, "ATPL", "7", ""},
        {"DataRateOutsideList", Family::Band920, "ATBD", "7", ""},
        {"PairSecondHalfOverAByte", Family::Band868, "ATD7", "257", ""},
        {"LineOverTheCap", Family::Band24, "ATID", std::string(100, '1'), ""},
    };
}

}  // namespace vextan::test
