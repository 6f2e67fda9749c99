/*
 * Gives tests short calls into the procedures and register operations, with no state beyond the
 * Core passed in. Whole-panel actions reduce the procedure's result to a bool, which tells that it
 * completed but not why it did not. Register operations pass one fixed key to readRegister() or
 * writeRegister() and turn the result into a number through detail::flag(). Register values are
 * neither arguments nor results here: a test sets up or checks the panel fields around the call.
 */
#pragma once

#include <cstdint>

#include "procedures/procedures.h"
#include "recovery/recovery.h"
#include "registers/exchange.h"
#include "registers/registers.h"

// The entry points named after the handlers of the original window, each a thin
// wrapper of the procedure or register operation it stands for. The program calls
// the procedures themselves; the tests keep these names because they state, in the
// window's own words, which control a test presses.

namespace vextan {

/// Read Settings.
inline bool readClicked(Core& core) { return readSettings(core).isCompleted(); }
// These three fix the family by its code, whereas readClicked() names none and leaves the choice
// to readSettings().
inline bool ReadSettings24(Core& core) { return readFamilySettings(core, 24).isCompleted(); }
inline bool ReadSettings868(Core& core) { return readFamilySettings(core, 868).isCompleted(); }
inline bool ReadSettings920(Core& core) { return readFamilySettings(core, 920).isCompleted(); }

/// Write Settings.
inline bool writeClicked(Core& core) { return writeSettings(core).isCompleted(); }
/// Restore Factory Settings (reconnects the PC port at 9600 baud, no parity).
inline bool restoreClicked(Core& core) { return restoreFactorySettings(core).isCompleted(); }
// Any non-zero restore counts as true: 1 and 2 both ask for the restoring write, 0 for the plain
// one.
inline bool WriteSettings24(Core& core, std::uint8_t restore) {
    return writeFamilySettings(core, 24, restore != 0).isCompleted();
}
inline bool WriteSettings868(Core& core, std::uint8_t restore) {
    return writeFamilySettings(core, 868, restore != 0).isCompleted();
}
inline bool WriteSettings920(Core& core, std::uint8_t restore) {
    return writeFamilySettings(core, 920, restore != 0).isCompleted();
}

/// Broadcast shortcuts: 2.4 GHz, 868 MHz and 920 MHz panels. They edit fields only.
inline void broadcast24Clicked(Core& core) { fillBroadcast(core, 24); }
// Nothing is returned, so a test has to look at the fields to see the effect.
inline void broadcast868Clicked(Core& core) { fillBroadcast(core, 868); }
inline void broadcast920Clicked(Core& core) { fillBroadcast(core, 920); }

/// The force-mode menu items.
inline bool ForceRS485mode1Click(Core& core) {
    // The number 1 in these names is no family code: the two short names act on family 24, the two
    // with 920MHz in them on family 920.
    return forceInterfaceMode(core, InterfaceMode::RS485, 24).isCompleted();
}
inline bool ForceRS422mode1Click(Core& core) {
    return forceInterfaceMode(core, InterfaceMode::RS422, 24).isCompleted();
}
inline bool ForceRS485mode920MHzradiomodems1Click(Core& core) {
    return forceInterfaceMode(core, InterfaceMode::RS485, 920).isCompleted();
}
inline bool ForceRS422mode920MHzradiomodems1Click(Core& core) {
    return forceInterfaceMode(core, InterfaceMode::RS422, 920).isCompleted();
}

/// Auto discovery: true when a combination was found.
inline bool discoverClicked(Core& core) { return discoverLineSettings(core).found; }

// The register operations by name, each a success flag of 1 or 0.

inline std::uint8_t IdentifyModem(Core& core) { return detail::flag(identifyModem(core)); }

// The key must match a register's key exactly, since it is the only thing that tells one of these
// wrappers from another of the same direction.
inline std::uint8_t ReadFirmwareVersion(Core& core) {
    return detail::flag(readRegister(core, "ATVR"));
}
// One key stands for the serial number, so a single flag covers the whole of it, although the
// modem profile in fourth_family.h lists SH and SL apart.
inline std::uint8_t ReadSerialNumber(Core& core) {
    return detail::flag(readRegister(core, "ATSHSL"));
}
// Temperature and duty cycle have read wrappers only, as do the firmware version and serial number
// above.
inline std::uint8_t ReadTemperature(Core& core) { return detail::flag(readRegister(core, "ATTP")); }
inline std::uint8_t ReadDutyCycle(Core& core) { return detail::flag(readRegister(core, "ATDC")); }

inline std::uint8_t ReadChannel(Core& core) { return detail::flag(readRegister(core, "ATCH")); }
inline std::uint8_t WriteChannel(Core& core) { return detail::flag(writeRegister(core, "ATCH")); }
// The hopping channel has its own key, ATHP, apart from ATCH; a test has to use the pair whose
// register the family's panel holds, or controlOf() finds no field for it.
inline std::uint8_t ReadHoppingChannel(Core& core) {
    return detail::flag(readRegister(core, "ATHP"));
}
inline std::uint8_t WriteHoppingChannel(Core& core) {
    return detail::flag(writeRegister(core, "ATHP"));
}
inline std::uint8_t ReadPowerLevel(Core& core) { return detail::flag(readRegister(core, "ATPL")); }
inline std::uint8_t WritePowerLevel(Core& core) {
    return detail::flag(writeRegister(core, "ATPL"));
}

inline std::uint8_t ReadDataRate(Core& core) { return detail::flag(readRegister(core, "ATBD")); }
// This wrapper does nothing to the PC side itself; a test that goes on talking to the modem after
// a new rate or parity should check the PC line as well.
inline std::uint8_t WriteDataRate(Core& core) { return detail::flag(writeRegister(core, "ATBD")); }
inline std::uint8_t ReadParity(Core& core) { return detail::flag(readRegister(core, "ATNB")); }
inline std::uint8_t WriteParity(Core& core) { return detail::flag(writeRegister(core, "ATNB")); }
// D6 and D7 share one key and so one flag: a 0 does not tell which of the two was the trouble. The
// same holds for ATCSRT below.
inline std::uint8_t ReadFlowControlD6D7(Core& core) {
    return detail::flag(readRegister(core, "ATD6D7"));
}
inline std::uint8_t WriteFlowControlD6D7(Core& core) {
    return detail::flag(writeRegister(core, "ATD6D7"));
}
inline std::uint8_t ReadFlowControlCsRt(Core& core) {
    return detail::flag(readRegister(core, "ATCSRT"));
}
inline std::uint8_t WriteFlowControlCsRt(Core& core) {
    return detail::flag(writeRegister(core, "ATCSRT"));
}

inline std::uint8_t ReadNetworkId(Core& core) { return detail::flag(readRegister(core, "ATID")); }
inline std::uint8_t WriteNetworkId(Core& core) { return detail::flag(writeRegister(core, "ATID")); }
// The high and low parts are separate registers with a flag each, so a test that sets both makes
// two calls and checks both results.
inline std::uint8_t ReadDestinationHigh(Core& core) {
    return detail::flag(readRegister(core, "ATDH"));
}
inline std::uint8_t WriteDestinationHigh(Core& core) {
    return detail::flag(writeRegister(core, "ATDH"));
}
inline std::uint8_t ReadDestinationLow(Core& core) {
    return detail::flag(readRegister(core, "ATDL"));
}
inline std::uint8_t WriteDestinationLow(Core& core) {
    return detail::flag(writeRegister(core, "ATDL"));
}
inline std::uint8_t ReadSourceAddress(Core& core) {
    return detail::flag(readRegister(core, "ATMY"));
}
inline std::uint8_t WriteSourceAddress(Core& core) {
    return detail::flag(writeRegister(core, "ATMY"));
}
// ATDT is a register of its own; this call does not touch the keys ATDH and ATDL used above.
inline std::uint8_t ReadDestinationAddress(Core& core) {
    return detail::flag(readRegister(core, "ATDT"));
}
inline std::uint8_t WriteDestinationAddress(Core& core) {
    return detail::flag(writeRegister(core, "ATDT"));
}
// This concerns the encryption setting alone; the key is written by its own call,
// WriteEncryptionKey().
inline std::uint8_t ReadEncryption(Core& core) { return detail::flag(readRegister(core, "ATEE")); }
inline std::uint8_t WriteEncryption(Core& core) {
    return detail::flag(writeRegister(core, "ATEE"));
}
// There is no read wrapper to go with it because the key is never read back; a test can confirm
// the write by this flag or by what was sent, not by a following read.
inline std::uint8_t WriteEncryptionKey(Core& core) {
    return detail::flag(writeRegister(core, "ATKY"));
}
// Only the write has a wrapper here; a test that needs the read calls readRegister() with the key
// ATRP itself.
inline std::uint8_t WriteRssiTimer(Core& core) { return detail::flag(writeRegister(core, "ATRP")); }

}  // namespace vextan
