#pragma once

#include <string>

#include "station/provisioning.h"

// A port whose run ends before its first unit, told the same way by the command line
// and the station window.

namespace vextan::station {

/// The news of a port that failed at `step`, with why.
PortEvent portFailed(const std::string& port, Step step, std::string message);

/// A port that could not begin: its news, and the outcome of the unit it did not try.
struct PortFailure {
    PortEvent event;
    UnitOutcome outcome;
};

/// The port's record cannot be opened (`error`, the store's reason): no modem was
/// tried and nothing is recorded; both say "the record cannot be opened: " and why.
PortFailure recordNotOpened(const std::string& port, const std::string& error);

}  // namespace vextan::station
