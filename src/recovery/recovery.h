#pragma once

#include "registers/core.h"

namespace vextan {

enum class InterfaceMode { RS485, RS422 };
enum class ForceStep { SetRS485Bit, SetRS422Bit, SetRS485Bit920, SetRS422Bit920 };

/// Forces the interface mode with fixed commands, saves and leaves command mode,
/// whatever the modem answers. Returns true when the modem confirmed every command.
bool ForceInterfaceMode(Core& core, InterfaceMode mode, ForceStep step);
bool ForceRS485mode1Click(Core& core);
bool ForceRS422mode1Click(Core& core);
bool ForceRS485mode920MHzradiomodems1Click(Core& core);
bool ForceRS422mode920MHzradiomodems1Click(Core& core);

/// Tries the 24 combinations of PC parity and baud rate; on the first "OK" to
/// "+++" runs Read Settings. Returns true when a combination was found.
bool AutoDiscoverRadioModemBaudParity1Click(Core& core);

}  // namespace vextan
