// vextan-screenshots: pictures of every window of the program, for review, without a
// modem. The program itself takes no arguments; this tool starts it the same way and
// saves the pictures instead of running the event loop.

#include <QApplication>
#include <QString>
#include <cstdio>

#include "app_style.h"
#include "screenshots.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vextan::app::setupApplication();
    if (argc != 2) {
        std::fputs("Usage: vextan-screenshots OUTPUT_DIR\n", stderr);
        return 2;
    }
    return vextan::app::runScreenshots(QString::fromLocal8Bit(argv[1]), {});
}
