#pragma once

#include <QCoreApplication>

namespace vextan::test {

/// The command line of a test program's one application object, which keeps
/// references to both: they live to the end.
struct AppArguments {
    int argc = 1;
    char name[12] = "vextan-test";
    char* argv[2] = {name, nullptr};
};

inline AppArguments& appArguments() {
    static AppArguments arguments;
    return arguments;
}

/// The one application object of a test program without windows, which Qt's timers,
/// notifiers and serial ports need. Made on first use and kept to the end.
inline QCoreApplication& coreApp() {
    static auto* app = new QCoreApplication(appArguments().argc, appArguments().argv);
    return *app;
}

}  // namespace vextan::test
