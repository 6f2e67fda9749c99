#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "link/port_names.h"

namespace vextan::app {

/// What start-up needs beyond the defaults; the program uses the defaults, tests
/// shorten the splash wait and catch the error box.
struct StartupOptions {
    /// How long the splash window stands alone before the windows are made.
    std::chrono::milliseconds splashWait{2000};
    /// Where the port list's texts lead; the user's ports folder when empty.
    std::optional<PortNames> portNames;
    /// When not empty: save pictures of every window there and end instead of
    /// running the event loop.
    QString screenshotDir;
    /// Receives the error box of a failed start-up in place of the dialog.
    std::function<void(const QString& text)> errorBox;
    /// Runs once the three windows exist, before the splash window goes.
    std::function<void()> afterWindowsCreated;
};

/// Starts the program behind the splash window, runs the event loop and returns
/// the exit code: 0 after a normal end, 1 when start-up failed (the error box has
/// then been shown). Needs the QApplication and setupApplication() done.
int runProgram(const StartupOptions& options);

}  // namespace vextan::app
