#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link_test/engine.h"

namespace vextan::linktest {

/// The report as text lines, one block per direction, `nameA` and `nameB` naming
/// the two ports. Ends with a newline.
std::string reportText(const Report& report, std::string_view nameA, std::string_view nameB);

/// The report as one JSON object (counts, loss in percent, latency in milliseconds,
/// throughput and the line's rate in bits per second), ending in a newline.
std::string reportJson(const Report& report, std::string_view nameA, std::string_view nameB,
                       bool passed);

/// One line of counts for a terminal, without a line break:
/// "A to B: 12 sent, 11 received, 1 lost | B to A: ...".
std::string progressLine(const Report& report);

/// Every frame as a CSV line: direction, sequence, sent and received time in
/// seconds from `start`, latency in milliseconds, and "received" or "missing";
/// a header line first.
std::string framesCsv(const std::vector<FrameRecord>& frames, Micros start);

/// Whether both directions lost at most `maxLossPercent` of their frames (lost and
/// corrupted together).
bool passed(const Report& report, double maxLossPercent);

}  // namespace vextan::linktest
