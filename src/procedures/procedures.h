#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "registers/core.h"
#include "registers/outcome.h"

// The procedures behind the Function group and the broadcast buttons. They take no
// exchange guard themselves: the front end runs them through Core::run (or
// Core::exchange), and a procedure that calls another (discovery running Read
// Settings) calls it directly. Each returns how it ended; it has already told the
// operator, in the communication window and its message boxes.

namespace vextan {

/// Read Settings: command mode, identification, then the family's read sequence.
Outcome readSettings(Core& core);
/// The family's read order, each register read into `target` (settings of `family`),
/// not into the window: the shadow copy that Verify compares. Stops at the first step
/// that fails and returns it; completed when every step was.
Outcome readSequenceInto(Core& core, std::int32_t family, ModemSettings& target);
/// The read sequence of `family` from its table, with the modem in
/// command mode and identified; ends with leaving command mode and the completion
/// message.
Outcome readFamilySettings(Core& core, std::int32_t family);
/// Shows the family's panel and hides the others, in the window's order. A read
/// sequence does it before its first read, so a read that stops halfway still
/// leaves that panel on screen.
void showPanel(Core& core, std::int32_t family);

/// The registers that a write or a verification covers, by key ("ATID", "ATD6D7"); an
/// empty selection covers every register of the family, as the window's own do.
using FieldSelection = std::function<bool(std::string_view key)>;
/// Called before each register write of a sequence: step `k` (from 1) of `n`.
using WriteProgress = std::function<void(std::size_t k, std::size_t n)>;

/// Write Settings: the preconditions and the check of every command, command mode,
/// then the family's write sequence.
Outcome writeSettings(Core& core);
/// Write Settings of the selected registers only (a template's), in the family's
/// write order, then "ATWR" and "ATCN"; `progress` hears of each register write.
Outcome writeSettings(Core& core, const FieldSelection& only, const WriteProgress& progress = {});
/// The write sequence of the selected registers of `family` (every register when
/// `only` is empty), with the modem in command mode and identified; saved and ended
/// by leaving command mode. `progress` hears of each register write.
Outcome writeFamilySettings(Core& core, std::int32_t family, const FieldSelection& only,
                            const WriteProgress& progress);
/// Restore Factory Settings: the factory values of the family's table into the
/// fields, the write sequence, then the PC port reconnected at 9600 baud, no parity.
Outcome restoreFactorySettings(Core& core);
/// The write sequence of `family` from its table, saved and ended by leaving command
/// mode; `restore` chooses the messages of Restore.
Outcome writeFamilySettings(Core& core, std::int32_t family, bool restore);

/// What Verify Settings found.
struct Verification {
    Outcome outcome;
    /// One line per field whose modem value differs from the panel's, in panel order:
    /// "<caption>: panel <value>, modem <value>" (Windows-1252, as logged).
    std::vector<std::string> differences;
    /// Fields that hold a value but cannot be read back (the AES key): one line each,
    /// "<caption>: not verifiable". Never counted as equal, nor as a difference.
    std::vector<std::string> notVerifiable;
};

/// Verify Settings: with the port open and a panel read, enters command mode, asks
/// the hardware version and refuses a modem of another family than the panel's
/// (leaving command mode again), reads every register of the family's read
/// sequence into a shadow copy of the window's fields, leaves command mode and
/// compares the shadow with the panel field by field: hex fields as numbers, text
/// lists by their text, index lists and register pairs by the item. The panel and
/// what the last identification found stay as they were. Logs each difference and
/// ends with a message box telling whether the modem holds the panel's settings;
/// when it does not, the message points the reader at `differencesListedIn`, where
/// the front end lists the differences.
Verification verifySettings(Core& core,
                            std::string_view differencesListedIn = "the communication window");
/// Verify Settings that compares only the selected fields (a template's); the
/// modem is read as in verifySettings.
Verification verifySettings(Core& core, const FieldSelection& only,
                            std::string_view differencesListedIn = "the communication window");

/// Puts the family's broadcast values into its address fields; sends nothing.
void fillBroadcast(Core& core, std::int32_t family);

}  // namespace vextan
