/*
 * Lets a test press a button or run one register step as a plain function of a Core. The procedure
 * wrappers fix the arguments that a menu item stands for, and the register wrappers fix the
 * command name. None takes a value to write, so a test puts it into the core's fields first. Apart
 * from the broadcast shortcuts, each reduces the outcome to a bool, and a false does not tell why
 * the step stopped.
 */
#pragma once

#include <cstdint>

#include "procedures/procedures.h"
#include "recovery/recovery.h"
#include "registers/registers.h"

// The window's buttons and menu items as the tests press them, each a thin wrapper of
// the procedure it stands for: true when the procedure completed.

namespace vextan {

/// Read Settings.
inline bool readClicked(Core& core) { return readSettings(core).isCompleted(); }
/// Write Settings.
inline bool writeClicked(Core& core) { return writeSettings(core).isCompleted(); }
/// Restore Factory Settings (reconnects the PC port at 9600 baud, no parity).
inline bool restoreClicked(Core& core) { return restoreFactorySettings(core).isCompleted(); }
/// Broadcast shortcuts: 2.4 GHz, 868 MHz and 920 MHz panels. They edit fields only.
inline void broadcast24Clicked(Core& core) { fillBroadcast(core, 24); }
// There is no result to return: the shortcut changes fields, and a separate write has to carry the
// change to a modem.
inline void broadcast868Clicked(Core& core) { fillBroadcast(core, 868); }
inline void broadcast920Clicked(Core& core) { fillBroadcast(core, 920); }

/// The force-mode menu items.
inline bool forceRs485(Core& core) {
    // The last argument is the same family number that the broadcast shortcuts use, so 24 stands
    // for 2.4 GHz. The variants for 920 differ from these two in that number alone.
    return forceInterfaceMode(core, InterfaceMode::RS485, 24).isCompleted();
}
inline bool forceRs422(Core& core) {
    return forceInterfaceMode(core, InterfaceMode::RS422, 24).isCompleted();
}
inline bool forceRs485On920(Core& core) {
    return forceInterfaceMode(core, InterfaceMode::RS485, 920).isCompleted();
}
inline bool forceRs422On920(Core& core) {
    return forceInterfaceMode(core, InterfaceMode::RS422, 920).isCompleted();
}

/// Auto discovery: true when a combination was found.
inline bool discoverClicked(Core& core) { return discoverLineSettings(core).found; }

// The register operations by name, as the tables of the register tests list them:
// true when the step completed.

inline bool IdentifyModem(Core& core) { return identifyModem(core).isCompleted(); }

// These four registers have a read wrapper only. The call passes no family, unlike the force-mode
// items, so it has to follow from the core's own state.
inline bool ReadFirmwareVersion(Core& core) { return readRegister(core, "ATVR").isCompleted(); }
inline bool ReadSerialNumber(Core& core) { return readRegister(core, "ATSHSL").isCompleted(); }
inline bool ReadTemperature(Core& core) { return readRegister(core, "ATTP").isCompleted(); }
inline bool ReadDutyCycle(Core& core) { return readRegister(core, "ATDC").isCompleted(); }

// From here to ATEE the registers come in read and write pairs. Both halves must keep the same
// command string, or a test that writes and then reads back would look at two different registers.
inline bool ReadChannel(Core& core) { return readRegister(core, "ATCH").isCompleted(); }
inline bool WriteChannel(Core& core) { return writeRegister(core, "ATCH").isCompleted(); }
inline bool ReadHoppingChannel(Core& core) { return readRegister(core, "ATHP").isCompleted(); }
inline bool WriteHoppingChannel(Core& core) { return writeRegister(core, "ATHP").isCompleted(); }
inline bool ReadPowerLevel(Core& core) { return readRegister(core, "ATPL").isCompleted(); }
inline bool WritePowerLevel(Core& core) { return writeRegister(core, "ATPL").isCompleted(); }

inline bool ReadDataRate(Core& core) { return readRegister(core, "ATBD").isCompleted(); }
inline bool WriteDataRate(Core& core) { return writeRegister(core, "ATBD").isCompleted(); }
inline bool ReadParity(Core& core) { return readRegister(core, "ATNB").isCompleted(); }
inline bool WriteParity(Core& core) { return writeRegister(core, "ATNB").isCompleted(); }
// The joined name ATD6D7 goes to the core as one register, so a single bool answers for the whole
// setting.
inline bool ReadFlowControlD6D7(Core& core) { return readRegister(core, "ATD6D7").isCompleted(); }
inline bool WriteFlowControlD6D7(Core& core) { return writeRegister(core, "ATD6D7").isCompleted(); }
inline bool ReadFlowControlCsRt(Core& core) { return readRegister(core, "ATCSRT").isCompleted(); }
inline bool WriteFlowControlCsRt(Core& core) { return writeRegister(core, "ATCSRT").isCompleted(); }

// On the 868 MHz panel ATID, ATDH and ATDL are hex fields with text such as 0x7FFF; a test sets
// that text before it calls the write.
inline bool ReadNetworkId(Core& core) { return readRegister(core, "ATID").isCompleted(); }
inline bool WriteNetworkId(Core& core) { return writeRegister(core, "ATID").isCompleted(); }
inline bool ReadDestinationHigh(Core& core) { return readRegister(core, "ATDH").isCompleted(); }
inline bool WriteDestinationHigh(Core& core) { return writeRegister(core, "ATDH").isCompleted(); }
inline bool ReadDestinationLow(Core& core) { return readRegister(core, "ATDL").isCompleted(); }
inline bool WriteDestinationLow(Core& core) { return writeRegister(core, "ATDL").isCompleted(); }
inline bool ReadSourceAddress(Core& core) { return readRegister(core, "ATMY").isCompleted(); }
inline bool WriteSourceAddress(Core& core) { return writeRegister(core, "ATMY").isCompleted(); }
inline bool ReadDestinationAddress(Core& core) { return readRegister(core, "ATDT").isCompleted(); }
inline bool WriteDestinationAddress(Core& core) {
    return writeRegister(core, "ATDT").isCompleted();
}
inline bool ReadEncryption(Core& core) { return readRegister(core, "ATEE").isCompleted(); }
inline bool WriteEncryption(Core& core) { return writeRegister(core, "ATEE").isCompleted(); }
// ATKY and ATRP have no read wrapper here, so a test learns from these two only whether the write
// completed.
inline bool WriteEncryptionKey(Core& core) { return writeRegister(core, "ATKY").isCompleted(); }
inline bool WriteRssiTimer(Core& core) { return writeRegister(core, "ATRP").isCompleted(); }

}  // namespace vextan
