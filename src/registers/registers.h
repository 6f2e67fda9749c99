#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "registers/core.h"
#include "registers/outcome.h"

// Identification and the register operations. Each runs one exchange (two for a
// register pair) while the modem is in command mode and logs a progress line first.
// A read completes when its reply lines came in time, a write only when each reply
// was exactly "OK". The field is the one that the identified family's table
// (registers/tables.h) gives the register.

namespace vextan {

/// What a hardware-version reply tells of the modem.
struct ModemType {
    std::int32_t family;
    std::uint8_t series;  ///< 0 outside the 2.4 GHz family
    std::string_view model;
};

/// The modem type whose code begins `hardwareVersion`; none for an unknown reply.
std::optional<ModemType> modemTypeOf(std::string_view hardwareVersion);

/// Asks the hardware version and sets the family, series, model and hardware label.
/// Completed also for a modem of no known family (modemFamily is then 0, and the
/// operator was told).
Outcome identifyModem(Core& core);

/// Reads the register `key` ("ATID", "ATD6D7", "ATSHSL") into the family's field.
/// The exchange takes place even when the family has no such field; the reply then
/// goes into none.
Outcome readRegister(Core& core, std::string_view key);
/// The same read, with the value put into the field of `into` that the family's
/// table names, not into the window's: a shadow copy for comparing.
Outcome readRegister(Core& core, std::string_view key, const Fields& into);

/// Reads the register `key` as readRegister does, except that every reply must be a
/// value of the register's form (classifyReply), also for a label that is only shown:
/// for what identifies a unit, such as its serial number ("ATSHSL"), where "ERROR"
/// or a cut reply must not pass. A reply that is none fails the read (ModemFailed
/// with the reply) and leaves the field as it was.
Outcome readValue(Core& core, std::string_view key);

/// Writes the register `key` from the family's field: the progress line, then each
/// command with its logged text and reply. A missing reply shows the register's
/// no-reply message box, if it has one; a reply other than "OK" is discarded.
/// Refused, without any exchange, when the family has no such field; refused after
/// the progress line, with the message box, when the field's text cannot be sent.
Outcome writeRegister(Core& core, std::string_view key);

/// Saves the settings in the modem's EEPROM: "Saving settings to EEPROM...", "ATWR\r"
/// and its reply. Completed only when the reply is exactly "OK": a modem that answers
/// with an error has not saved them.
Outcome saveToEeprom(Core& core);

/// Leaves command mode: "Exiting command mode...", "ATCN\r" and its reply. Completed
/// only when the reply is exactly "OK": a modem that answers with an error is still in
/// command mode.
Outcome exitCommandMode(Core& core);

}  // namespace vextan
