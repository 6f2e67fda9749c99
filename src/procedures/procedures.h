#pragma once

#include <cstdint>

#include "registers/core.h"

// The procedures behind the Function group and the broadcast buttons. The handlers
// take no exchange guard themselves: the front end runs them through
// Core::exchange, and a procedure that calls another (discovery running Read
// Settings) calls it directly. Each returns whether it ran to its completion text.

namespace vextan {

/// Read Settings.
bool BitBtn7Click(Core& core);
/// Shows the family's panel and hides the other two, in the window's order. A read
/// sequence does it before its first read, so a read that stops halfway still
/// leaves that panel on screen.
void showPanel(Core& core, std::int32_t family);
bool ReadSettings24(Core& core);
bool ReadSettings868(Core& core);
bool ReadSettings920(Core& core);

/// Write Settings.
bool BitBtn8Click(Core& core);
/// Restore Factory Settings (reconnects the PC port at 9600 baud, no parity).
bool BitBtn9Click(Core& core);
bool WriteSettings24(Core& core, std::uint8_t restore);
bool WriteSettings868(Core& core, std::uint8_t restore);
bool WriteSettings920(Core& core, std::uint8_t restore);

/// Broadcast shortcuts: 2.4 GHz, 868 MHz and 920 MHz panels. They edit fields only.
void BitBtn2Click(Core& core);
void BitBtn1Click(Core& core);
void BitBtn3Click(Core& core);

}  // namespace vextan
