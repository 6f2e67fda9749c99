#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "link/port_names.h"

namespace vextan::app {

class SplashWindow;
class MainWindow;
class AboutWindow;
class HelpWindow;

/// The windows of start-up, as they exist once the main, About and help windows are
/// made and the splash window still stands.
struct StartupWindows {
    SplashWindow& splash;
    MainWindow& form1;
    AboutWindow& form2;
    HelpWindow& help;
};

/// What start-up needs beyond the defaults; the program uses the defaults, tests
/// and tools shorten the splash wait, catch the error box and look at the windows.
struct StartupOptions {
    /// How long the splash window stands alone before the windows are made.
    std::chrono::milliseconds splashWait{2000};
    /// Where the port list's texts lead; the user's ports folder when empty.
    std::optional<PortNames> portNames;
    /// Receives the error box of a failed start-up in place of the dialog.
    std::function<void(const QString& text)> errorBox;
    /// Runs once the three windows exist, before the splash window goes.
    std::function<void(const StartupWindows& windows)> afterWindowsCreated;
    /// Runs in place of the event loop once the main window is shown (the splash
    /// window is gone by then); its result is the exit code.
    std::function<int(MainWindow& form1, AboutWindow& form2, HelpWindow& help)> eventLoop;
};

/// Starts the program behind the splash window, runs the event loop and returns
/// the exit code: 0 after a normal end, 1 when start-up failed (the error box has
/// then been shown). Needs the QApplication and setupApplication() done.
int runProgram(const StartupOptions& options);

}  // namespace vextan::app
