#pragma once

#include "registers/core.h"
#include "registers/outcome.h"

namespace vextan {

enum class InterfaceMode { RS485, RS422 };
enum class ForceStep { SetRS485Bit, SetRS422Bit, SetRS485Bit920, SetRS422Bit920 };

/// Forces the interface mode with fixed commands, saves and leaves command mode,
/// whatever the modem answers. Completed when the modem confirmed every command;
/// otherwise the first command it did not confirm, with its reply or none.
Outcome forceInterfaceMode(Core& core, InterfaceMode mode, ForceStep step);
bool ForceRS485mode1Click(Core& core);
bool ForceRS422mode1Click(Core& core);
bool ForceRS485mode920MHzradiomodems1Click(Core& core);
bool ForceRS422mode920MHzradiomodems1Click(Core& core);

/// What discovery found.
struct Discovery {
    /// A combination of PC parity and baud rate got "OK" to "+++"; the PC lists
    /// hold it.
    bool found = false;
    /// The Read Settings that followed when found; else how the search ended.
    Outcome outcome = Outcome::completed();
};

/// Tries the 24 combinations of PC parity and baud rate; on the first "OK" to
/// "+++" runs Read Settings.
Discovery discoverLineSettings(Core& core);
/// Returns true when a combination was found.
bool AutoDiscoverRadioModemBaudParity1Click(Core& core);

}  // namespace vextan
