/*
 * Tests runWithoutModem, which handles the command lines that need no modem, with a fake
 * enumerator in place of the system's devices. Each run parses its arguments, passes them on with
 * the enumerator and collects the output, the error text and the exit code. The fake also counts
 * its lookups, which shows when the devices are really searched.
 */
#include "cli/ports_command.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fake_port_enumerator.h"

namespace vextan::cli {
namespace {

using test::cp210xAdapter;
using test::FakePortEnumerator;
using test::ftdiAdapter;
using test::onboardUart;

struct Listing {
    std::string out;
    std::string err;
    int code;
};

// A result of -1 stands for an empty optional, meaning that the line was not handled here; it is
// not an exit code of the program.
Listing run(const FakePortEnumerator& ports, std::vector<std::string> args = {"ports"}) {
    std::ostringstream out;
    std::ostringstream err;
    const auto code = runWithoutModem(parseArguments(args), ports, out, err);
    return {out.str(), err.str(), code.value_or(-1)};
}

// A device name is bytes from the kernel and a USB adapter's own strings: a TAB, a
// newline or an ESC in it neither splits the listing nor reaches the terminal.
TEST(CliPorts, ControlCharactersInNamesAreEscaped) {
    // A TAB becomes the two characters \t, a newline \n, and ESC the four characters \x1B. The
    // real TABs left are the three between the columns, so splitting the line at them still gives
    // four fields.
    FakePortEnumerator ports;
    ports.set({{"/dev/ttyUSB0", "/dev/serial/by-id/usb-A\tB\nC\x1B[2J-if00", "Evil\x1B]0;x\x07",
                "1", "/dev/serial/by-path/x\ty"}});
    const Listing listing = run(ports);
    EXPECT_EQ(listing.code, 0);
    EXPECT_EQ(listing.out,
              "/dev/ttyUSB0\t/dev/serial/by-id/usb-A\\tB\\nC\\x1B[2J-if00\tEvil\\x1B]0;x\\x07\t"
              "/dev/serial/by-path/x\\ty\n");
    EXPECT_EQ(listing.err, "");
}

TEST(CliPorts, ListsTheDevicesPresentOneALine) {
    struct Case {
        const char* name;
        std::vector<DetectedPort> present;
        std::string out;
    };
    // The on-board UART keeps all four columns: the second repeats the device path, the
    // description is empty and the last is "-". A reader can therefore count on the same number of
    // TABs in each line.
    const std::vector<Case> cases{
        {"no device", {}, ""},
        {"one adapter with a by-id link",
         {ftdiAdapter()},
         "/dev/ttyUSB0\t/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0\t"
         "FT232R USB UART\t/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n"},
        {"two adapters and an on-board UART",
         {ftdiAdapter(), cp210xAdapter(), onboardUart()},
         "/dev/ttyUSB0\t/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0\t"
         "FT232R USB UART\t/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n"
         "/dev/ttyUSB1\t/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_0001-if00-port0\t"
         "CP2102 USB to UART Bridge Controller\t"
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0\n"
         "/dev/ttyS0\t/dev/ttyS0\t\t-\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePortEnumerator ports;
        ports.set(c.present);
        const Listing listing = run(ports);
        EXPECT_EQ(listing.code, 0);
        EXPECT_EQ(listing.out, c.out);
        // Finding no device is not a failure: the code stays 0 and the output empty, and the note
        // goes to the error stream, where it cannot be taken for a device.
        EXPECT_EQ(listing.err, c.present.empty() ? "vextan-cli: no serial devices found\n" : "");
        EXPECT_EQ(ports.lookups(), 1);
    }
}

// The same enumerator is used for both runs and its devices change in between, so a list kept from
// the first run would still show ttyUSB0.
TEST(CliPorts, EachRunLooksAgain) {
    FakePortEnumerator ports;
    ports.set({ftdiAdapter(), cp210xAdapter()});
    const Listing before = run(ports);
    EXPECT_EQ(before.out.rfind("/dev/ttyUSB0\t", 0), 0U) << before.out;
    EXPECT_NE(before.out.find("\n/dev/ttyUSB1\t"), std::string::npos) << before.out;
    ports.set({cp210xAdapter()});
    const Listing after = run(ports);
    EXPECT_EQ(after.out.find("/dev/ttyUSB0"), std::string::npos) << after.out;
    EXPECT_EQ(after.out.rfind("/dev/ttyUSB1\t", 0), 0U) << after.out;
}

TEST(CliPorts, VersionAndModemCommandsDoNotLookForDevices) {
    FakePortEnumerator ports;
    ports.set({ftdiAdapter()});
    const Listing version = run(ports, {"--version"});
    EXPECT_EQ(version.code, 0);
    // The whole output has to match, and the version needs at least two numbers: "1.2" passes and
    // "1" does not.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("vextan-cli [0-9]+(\\.[0-9]+)+\n")))
        << version.out;
    EXPECT_EQ(ports.lookups(), 0);

    std::ostringstream out;
    std::ostringstream err;
    // A modem command and a line that does not parse both come back without a code and with
    // nothing on the output, so the caller has to deal with them.
    EXPECT_FALSE(runWithoutModem(parseArguments({"read"}), ports, out, err).has_value());
    EXPECT_FALSE(runWithoutModem(parseArguments({"erase"}), ports, out, err).has_value());
    EXPECT_EQ(ports.lookups(), 0);
    EXPECT_TRUE(out.str().empty());
}

}  // namespace
}  // namespace vextan::cli
