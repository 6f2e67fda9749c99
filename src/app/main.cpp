#include <QApplication>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app_style.h"
#include "startup.h"
#include "vextan/version.h"

int main(int argc, char** argv) {
    // Answered before the application object exists, so it works without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "vextan " << vextan::kVersion << "\n";
        return 0;
    }
    QApplication app(argc, argv);
    vextan::app::setupApplication();
    vextan::app::StartupOptions options;
    // A review aid, not a setting: the screenshot script sets it to get pictures of
    // every window without a modem.
    options.screenshotDir = QString::fromLocal8Bit(std::getenv("VEXTAN_SCREENSHOTS"));
    return vextan::app::runProgram(options);
}
