// vextan-screenshots: pictures of every window of the program, for review, without a
// modem. The program itself takes no arguments; this tool starts it the same way and
// saves the pictures instead of running the event loop. With --dark the windows are
// drawn under a dark palette, as a dark desktop theme (Adwaita dark, Breeze dark)
// gives one, for machines without such a theme.

#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstring>

#include "app_style.h"
#include "dark_palette.h"
#include "screenshots.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vextan::app::setupApplication();
    const bool dark = argc == 3 && std::strcmp(argv[1], "--dark") == 0;
    if (argc != 2 && !dark) {
        std::fputs("Usage: vextan-screenshots [--dark] OUTPUT_DIR\n", stderr);
        return 2;
    }
    if (dark) QApplication::setPalette(vextan::app::darkPalette());
    return vextan::app::runScreenshots(QString::fromLocal8Bit(argv[argc - 1]), {});
}
