#pragma once

#include <QCoreApplication>

namespace vextan::test {

/// The one application object of a test program without windows, which Qt's timers,
/// notifiers and serial ports need. Made on first use and kept to the end.
inline QCoreApplication& coreApp() {
    static int argc = 1;
    static char name[] = "vextan-test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

}  // namespace vextan::test
