/*
 * Pins the exact wording of the operator's messages for serial port failures, by comparing whole
 * strings built from a device name, a reason and sometimes an errno. Each check is a plain call
 * with no port opened and no state shared, so their order is free. A changed word, comma or
 * bracket in a message fails its check here.
 */
#include "serial/port_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace vextan::serial {
namespace {

struct OpenCase {
    // Passed in as a number, so the failure need not be provoked; the expected texts carry Linux's
    // numbers and English descriptions, such as 13 and "Permission denied" for EACCES.
    int err;
    const char* expected;
};

TEST(PortMessages, OpenFailureNamesDeviceErrnoAndWhatToDo) {
    // EACCES and EPERM share the dialout advice and EBUSY points to another holder, while ENOENT
    // and EIO must end right after the number, with no advice.
    const OpenCase cases[] = {
        {EACCES,
         "Unable to open com port (/dev/ttyUSB0: Permission denied, errno 13; add your user to "
         "the dialout group and log in again)"},
        {EPERM,
         "Unable to open com port (/dev/ttyUSB0: Operation not permitted, errno 1; add your user "
         "to the dialout group and log in again)"},
        {EBUSY,
         "Unable to open com port (/dev/ttyUSB0: Device or resource busy, errno 16; another "
         "program holds the port (a modem-probing service such as ModemManager is a common "
         "one))"},
        {ENOENT, "Unable to open com port (/dev/ttyUSB0: No such file or directory, errno 2)"},
        {EIO, "Unable to open com port (/dev/ttyUSB0: Input/output error, errno 5)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(openFailureMessage("/dev/ttyUSB0", c.err), c.expected) << "errno " << c.err;
    }
}

TEST(PortMessages, OtherFailuresKeepTheirLeadingWords) {
    EXPECT_EQ(portLockedMessage("/dev/ttyS0", "Permission error while locking the device"),
              "Unable to open com port (/dev/ttyS0: Permission error while locking the device; "
              "another program holds the port (a modem-probing service such as ModemManager is "
              "a common one))");
    EXPECT_EQ(openRefusedMessage("/dev/ttyS0", "the port is already open"),
              "Unable to open com port (/dev/ttyS0: the port is already open)");
    // ENOTTY is 25 on Linux, which gives the ", errno 25" at the end.
    EXPECT_EQ(settingFailureMessage("/tmp/x", "Inappropriate ioctl for device", ENOTTY),
              "SetCommState function failed (/tmp/x: Inappropriate ioctl for device, errno 25)");
    // An errno of 0 means there is no system error to quote: the text must end after the reason,
    // without ", errno 0".
    EXPECT_EQ(settingFailureMessage("/dev/ttyS0", "Unsupported baud rate", 0),
              "SetCommState function failed (/dev/ttyS0: Unsupported baud rate)");
    EXPECT_EQ(purgeFailureMessage("the port is not open"),
              "PurgeComm function failed (the port is not open)");
    // The inner call joins device, reason and errno into one detail, and the outer one puts it in
    // brackets after the leading words.
    EXPECT_EQ(writeFailureMessage(failureDetail("/dev/ttyS0", "Input/output error", EIO)),
              "WriteFile function failed (/dev/ttyS0: Input/output error, errno 5)");
    EXPECT_EQ(controlLineFailureMessage("/dev/ttyS0: Input/output error, errno 5"),
              "EscapeCommFunction function failed (/dev/ttyS0: Input/output error, errno 5)");
}

TEST(PortMessages, LockFilesNameTheirHolderOrThemselves) {
    EXPECT_EQ(portLockedMessage("/dev/ttyUSB0", "locked by process 1234"),
              "Unable to open com port (/dev/ttyUSB0: locked by process 1234; another program "
              "holds the port (a modem-probing service such as ModemManager is a common one))");
    EXPECT_EQ(unreadableLockMessage("/dev/ttyUSB0", "/var/lock/LCK..ttyUSB0"),
              "Unable to open com port (/dev/ttyUSB0: locked by /var/lock/LCK..ttyUSB0, a lock "
              "file that names no process; remove it if no program uses the port)");
    EXPECT_EQ(portHeldHereMessage("/dev/ttyUSB0", "COM3"),
              "Unable to open com port (/dev/ttyUSB0: already open in this program as COM3; "
              "close it there first, or choose another port)");
    // With an empty holder name the " as ..." part must vanish whole, leaving no dangling "as"
    // before the semicolon.
    EXPECT_EQ(portHeldHereMessage("COM3", ""),
              "Unable to open com port (COM3: already open in this program; close it there "
              "first, or choose another port)");
}

}  // namespace
}  // namespace vextan::serial
