#pragma once

#include <string>

#include "registers/core.h"
#include "registers/settings_file.h"

// The settings panels as the command line shows them on the console. The settings
// file itself (registers/settings_file.h) is shared with the window.

namespace vextan::cli {

/// The settings of the last identified modem as "caption: value" lines, in panel
/// order, the model first.
std::string settingsText(const Core& core);

}  // namespace vextan::cli
