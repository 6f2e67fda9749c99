/*
 * Runs runProgram from start to end with StartupOptions hooks standing in for the error box, the
 * event loop and the splash wait, plus a callback that fires once the windows exist. One test
 * throws from that callback and reads back the box text and the exit code. The other notes times
 * and visibility in the hooks and in an application-wide event filter, then compares them after
 * the run has returned.
 */
#include "startup.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "gui_app.h"
#include "main_window.h"
#include "splash_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using vextan::app::StartupOptions;
using vextan::app::StartupWindows;

// Only the path is copied out of ports, and QTemporaryDir deletes its directory when destroyed, so
// the caller must keep ports alive until the run is over.
StartupOptions quickOptions(const QTemporaryDir& ports) {
    StartupOptions options;
    options.splashWait = std::chrono::milliseconds(0);
    options.portNames = vextan::PortNames(ports.path().toStdString());
    return options;
}

TEST(Startup, AFailureWhileStartingShowsTheErrorBoxAndEndsWithCodeOne) {
    vextan::test::guiApp();
    // The first message gains a full stop in the box, while the one ending in a bracket is shown
    // unchanged.
    const std::pair<const char*, const char*> failures[] = {
        {"The help window could not be built", "The help window could not be built."},
        {"Unable to open com port (COM1)", "Unable to open com port (COM1)"},
    };
    for (const auto& [message, shown] : failures) {
        SCOPED_TRACE(message);
        QTemporaryDir ports;
        StartupOptions options = quickOptions(ports);
        std::vector<std::string> boxes;
        options.errorBox = [&](const QString& text) { boxes.push_back(text.toStdString()); };
        options.afterWindowsCreated = [m = std::string(message)](const StartupWindows&) {
            throw std::runtime_error(m);
        };
        EXPECT_EQ(vextan::app::runProgram(options), 1);
        // Comparing the whole vector also proves that exactly one box was shown.
        EXPECT_EQ(boxes, std::vector<std::string>{shown});
    }
}

/// Watches the splash window from outside: when it was first painted, when it was
/// hidden and when it was destroyed.
class SplashWatch : public QObject {
public:
    std::optional<Clock::time_point> painted, hidden, destroyed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched->objectName() != QLatin1String("SplashWindow") || !watched->isWidgetType()) {
            return false;
        }
        // Only the first paint counts, which also keeps the connection below from being made
        // twice. Destruction is taken from the destroyed signal, which fires however the object is
        // deleted.
        if (event->type() == QEvent::Paint && !painted) {
            painted = Clock::now();
            connect(watched, &QObject::destroyed, this, [this] { destroyed = Clock::now(); });
        }
        if (event->type() == QEvent::Hide && !hidden) hidden = Clock::now();
        return false;
    }
};

// The splash window is drawn before anything else, stays on the screen for the whole
// wait while no window but it exists, and is gone before the main window is shown.
TEST(Startup, TheSplashStandsAloneForItsWaitAndIsGoneWhenTheMainWindowShows) {
    QApplication& app = vextan::test::guiApp();
    QTemporaryDir ports;
    StartupOptions options = quickOptions(ports);
    options.splashWait = std::chrono::milliseconds(300);
    SplashWatch watch;
    app.installEventFilter(&watch);

    std::optional<Clock::time_point> windowsMade;
    bool splashShownWithTheWindows = false;
    QStringList topLevels;
    options.afterWindowsCreated = [&](const StartupWindows& w) {
        windowsMade = Clock::now();
        splashShownWithTheWindows = w.splash.isVisible();
        // Names are kept instead of pointers, so they can be checked even if the windows are gone
        // by then.
        for (QWidget* widget : QApplication::topLevelWidgets()) topLevels << widget->objectName();
    };
    bool splashGoneAtTheLoop = false;
    bool mainShownAtTheLoop = false;
    options.eventLoop = [&](vextan::app::MainWindow& form1, vextan::app::AboutWindow&,
                            vextan::app::HelpWindow&) {
        splashGoneAtTheLoop = watch.destroyed.has_value();
        mainShownAtTheLoop = form1.isVisible();
        return 0;
    };
    EXPECT_EQ(vextan::app::runProgram(options), 0);
    app.removeEventFilter(&watch);

    // The optionals are dereferenced below, so an empty one must end the test here.
    ASSERT_TRUE(watch.painted) << "the splash window was never drawn";
    ASSERT_TRUE(windowsMade);
    ASSERT_TRUE(watch.hidden);
    EXPECT_LT(*watch.painted, *windowsMade) << "the splash was drawn after the windows";
    // With a first paint at 10 ms, the windows may be made at 310 ms at the earliest.
    EXPECT_GE(*windowsMade - *watch.painted, std::chrono::milliseconds(300))
        << "the windows were made before the splash had stood for its wait";
    EXPECT_TRUE(splashShownWithTheWindows);
    EXPECT_GE(*watch.hidden, *windowsMade);
    EXPECT_TRUE(splashGoneAtTheLoop);
    EXPECT_TRUE(mainShownAtTheLoop);
    for (const char* name : {"SplashWindow", "MainWindow", "AboutWindow", "HelpWindow"}) {
        EXPECT_TRUE(topLevels.contains(QString::fromLatin1(name))) << name;
    }
}

}  // namespace
