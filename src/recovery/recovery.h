#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "registers/core.h"
#include "registers/outcome.h"

namespace vextan {

enum class InterfaceMode { RS485, RS422 };

/// Forces the interface mode with the fixed commands of the family's record, saves
/// and leaves command mode, whatever the modem answers. Completed when the modem
/// confirmed every command; otherwise the first command it did not confirm, with its
/// reply or none.
Outcome forceInterfaceMode(Core& core, InterfaceMode mode, std::int32_t family);
/// What discovery found.
struct Discovery {
    /// A combination of PC parity and baud rate got "OK" to "+++"; the PC line
    /// holds it (and the window shows it).
    bool found = false;
    /// The Read Settings that followed when found; else how the search ended.
    Outcome outcome = Outcome::completed();
};

/// One attempt of the search, as a front end shows its progress.
struct DiscoveryAttempt {
    std::size_t number = 0;  ///< 1 to `total`, in the order of the search
    std::size_t total = 0;   ///< 24
    std::string baud;        ///< the PC baud-rate item tried: "19200"
    std::string parity;      ///< "no", "odd" or "even"
    /// "19200 baud, no parity: 5 of 24".
    [[nodiscard]] std::string text() const;
};

/// What a front end learns while the search runs; either part may be empty.
struct DiscoveryProgress {
    /// An attempt begins: called after its log line, before the port is reopened.
    std::function<void(const DiscoveryAttempt&)> attempt;
    /// The search found the modem or tried every combination: called before the
    /// result is logged and shown, and before the Read Settings that follows a find.
    std::function<void()> ended;
};

/// Tries the 24 combinations of PC parity and baud rate; on the first "OK" to
/// "+++" runs Read Settings.
///
/// A cancel (CommandChannel::requestCancel) ends the search at its next wait: the
/// port is closed, the PC line is put back as it was before the search (and shown),
/// "Auto discovery cancelled." is logged, and the outcome is Cancelled. A cancel
/// during the Read Settings after a find ends that read the same way, but keeps the
/// port and the line at what was found (`found` is true).
Discovery discoverLineSettings(Core& core, const DiscoveryProgress& progress = {});

}  // namespace vextan
