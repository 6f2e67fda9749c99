#pragma once

#include "link/port_names.h"

namespace vextan::app {

class TForm1;

/// Tools -> Compare Modems... and Tools -> Link Test... in the main window; each
/// opens its window (one of each, kept while the main window lives).
void installPairTools(TForm1& window, const PortNames& names);

}  // namespace vextan::app
