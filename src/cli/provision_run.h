#pragma once

#include <string>
#include <vector>

// `provision` and `records` as the program runs them: each port on a thread of its
// own, SIGINT, SIGTERM and SIGHUP ending every port at its next wait.

namespace vextan::cli {

/// Runs the station command that `args` names; returns the exit code.
int runStationCommand(const std::vector<std::string>& args);

}  // namespace vextan::cli
