#pragma once

#include <string>
#include <string_view>

// The texts of port-layer failures. Each starts with the words operators of Windows
// serial tools know ("Unable to open com port") and then says, in brackets, what
// Linux reported and, where it helps, what to do about it.

namespace vextan::serial {

/// The system's text for an error number.
std::string systemErrorText(int err);

/// "<device>: <text>, errno <err>" — `err` 0 leaves the number out.
std::string failureDetail(std::string_view device, std::string_view text, int err);

/// The device could not be opened; `err` is the errno of open(2). A denied open
/// names the dialout group, a busy one the programs that commonly hold a port.
std::string openFailureMessage(std::string_view device, int err);

/// The device was not opened for a reason the program knows (`text`).
std::string openRefusedMessage(std::string_view device, std::string_view text);

/// Another program holds the port's lock file (Qt's `text` says so).
std::string portLockedMessage(std::string_view device, std::string_view text);

/// This program has the port open already: `owner` says where ("COM3", "COM3 in
/// the station window"); empty when that is not known.
std::string portHeldHereMessage(std::string_view device, std::string_view owner);

/// A lock file that names no process (`lockPath`) stands for the port; it is left
/// for the operator to judge.
std::string unreadableLockMessage(std::string_view device, std::string_view lockPath);

/// The device opened but refused a line setting; `err` 0 when no errno applies.
std::string settingFailureMessage(std::string_view device, std::string_view text, int err);

/// Clearing the port's buffers failed; `detail` as from failureDetail.
std::string purgeFailureMessage(std::string_view detail);

/// Writing failed; `detail` as from failureDetail.
std::string writeFailureMessage(std::string_view detail);

/// Setting a control line failed for another reason than the line being absent.
std::string controlLineFailureMessage(std::string_view detail);

}  // namespace vextan::serial
