#include <QApplication>
#include <QString>
#include <cstdlib>

#include "app_style.h"
#include "startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vextan::app::setupApplication();
    vextan::app::StartupOptions options;
    // A review aid, not a setting: the screenshot script sets it to get pictures of
    // every window without a modem.
    options.screenshotDir = QString::fromLocal8Bit(std::getenv("VEXTAN_SCREENSHOTS"));
    return vextan::app::runProgram(options);
}
