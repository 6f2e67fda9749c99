#pragma once

#include <QString>

#include "startup.h"

class QWidget;

namespace vextan::app {

class MainWindow;
class AboutWindow;
class HelpWindow;

/// Saves a picture of the splash window as `dir`/splash.png.
bool saveSplashScreenshot(const QString& dir, QWidget& splash);

/// Saves pictures of the main window at start, with each settings panel shown, of
/// its three menus, of each window of the Tools menu, of the About window and of each help page
/// into `dir`. The key fields get a key typed in first, so that the pictures show how they hide it.
/// Returns false when a picture could not be written.
bool saveScreenshots(const QString& dir, MainWindow& form1, AboutWindow& form2, HelpWindow& help);

/// Starts the program as runProgram() does with `options`, saves the pictures into
/// `dir` instead of running the event loop and returns 0 when every picture was
/// written, 1 otherwise.
int runScreenshots(const QString& dir, StartupOptions options);

}  // namespace vextan::app
