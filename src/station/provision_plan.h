#pragma once

#include <string>

#include "link/result.h"
#include "station/provisioning.h"
#include "station/units_file.h"

// What a provisioning station checks before any port opens, apart from any front
// end: the command line and the station window both plan a run through it.

namespace vextan::station {

/// The files and the record that a station run is asked to use.
struct PlanRequest {
    std::string templatePath;
    std::string unitsPath;  ///< empty: every modem gets the template alone
    std::string record;     ///< empty: the default SQLite file
    bool again = false;
};

/// A run checked whole: the template and the units file read, parsed and checked,
/// the template's hash taken, and the record opened (created when missing).
struct ProvisionPlan {
    StationJob job;
    UnitsFile units;
    bool endless = false;
    std::string record;
};

/// Plans a run: reads and checks the template and the units file and opens the
/// record once. It reads files and may wait on a PostgreSQL server (whose connect has
/// no time-out of its own), so a window calls it off its GUI thread. The message
/// names the file or the record that was refused.
Result<ProvisionPlan> planProvision(const PlanRequest& request);

}  // namespace vextan::station
