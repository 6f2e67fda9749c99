#pragma once

#include "link/port_names.h"

namespace vextan::app {

class MainWindow;

/// Tools -> Compare Modems... and Tools -> Link Test... in the main window; each
/// opens its window (one of each, kept while the main window lives).
void installPairTools(MainWindow& window, const PortNames& names);

}  // namespace vextan::app
