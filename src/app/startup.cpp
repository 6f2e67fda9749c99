#include "startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QWindow>
#include <csignal>
#include <exception>
#include <memory>
#include <thread>

#include "about_window.h"
#include "app_style.h"
#include "help_window.h"
#include "link/ui.h"
#include "main_window.h"
#include "serial/signal_relay.h"
#include "splash_window.h"
#include "text_codec.h"
#include "window_placement.h"

namespace vextan::app {

namespace {

/// How long start-up lets the window system map the splash window before the wait.
constexpr int kExposeLimitMs = 1000;

/// Shows the splash window and has it drawn on the screen now: the window system
/// must have mapped it before a paint reaches the screen.
void showAtOnce(QWidget& splash) {
    splash.show();
    QElapsedTimer clock;
    clock.start();
    while (splash.windowHandle() != nullptr && !splash.windowHandle()->isExposed() &&
           clock.elapsed() < kExposeLimitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    splash.repaint();
    QGuiApplication::sync();
}

}  // namespace

int runProgram(const StartupOptions& options) {
    try {
        auto splash = std::make_unique<SplashWindow>();
        showAtOnce(*splash);
        // The splash window stands alone; no event is handled meanwhile.
        std::this_thread::sleep_for(options.splashWait);

        MainWindow form1(options.portNames ? *options.portNames : PortNames::fromEnvironment());
        AboutWindow form2(&form1);
        HelpWindow help(&form1);
        form1.setSecondaryWindows(&form2, &help);
        if (options.afterWindowsCreated) options.afterWindowsCreated({*splash, form1, form2, help});
        splash->hide();
        splash.reset();

        // The desktop session's end and a kill end the program as Exit does, with
        // the exchange under way ended at its next wait.
        SignalRelay relay({SIGINT, SIGTERM, SIGHUP});
        relay.setHandler([&form1](int) { form1.endOnSignal(); });
        centreOnScreen(&form1);
        form1.show();
        if (options.eventLoop) return options.eventLoop(form1, form2, help);
        return QApplication::exec();
    } catch (const std::exception& e) {
        const QString text = fromCp1252(errorBoxText(e.what()));
        if (options.errorBox) {
            options.errorBox(text);
        } else {
            QMessageBox box(QMessageBox::Critical, kAppTitle, text, QMessageBox::Ok);
            box.exec();
        }
        return 1;
    }
}

}  // namespace vextan::app
