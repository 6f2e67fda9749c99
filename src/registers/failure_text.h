#pragma once

#include <string>

#include "registers/outcome.h"

// The words both front ends use to say why the modem failed a procedure, so that the
// window and the command line name a failure alike.

namespace vextan {

/// What the modem failed, built from a ModemFailed outcome, lower case and without a
/// full stop: `the modem answered "ERROR" to ATBD3`, `no reply to ATWR within 2 s`, or
/// for discovery `no "OK" to +++ at any baud rate and parity`. Windows-1252 bytes as
/// the communication window shows them (the AES key masked). Empty for any other
/// outcome.
std::string modemFailure(const Outcome& outcome);

/// What the operator should check after a ModemFailed outcome, lower case and without
/// a full stop: after no reply, the cable, the modem's power, the line settings and
/// the port; after "ERROR", the command and its value; after a reply of another form,
/// the line settings and what else shares the line. `discover` names how the
/// operator finds the line settings ("Help → Auto Discover"), and the text is in its
/// encoding (the rest is ASCII). Empty for any other outcome.
std::string modemFailureAdvice(const Outcome& outcome, const std::string& discover);

/// The second line of a failure that left settings unsaved (Outcome::leftUnsaved), a
/// sentence with its full stop; empty for any other outcome.
std::string unsavedNotice(const Outcome& outcome);

}  // namespace vextan
