// vextan-screenshots: pictures of every window of the program, for review, without a
// modem. The program itself takes no arguments; this tool starts it the same way and
// saves the pictures instead of running the event loop. With --dark the windows are
// drawn under a dark palette, as a dark desktop theme (Adwaita dark, Breeze dark)
// gives one, for machines without such a theme.

#include <QApplication>
#include <QPalette>
#include <QString>
#include <cstdio>
#include <cstring>

#include "app_style.h"
#include "screenshots.h"

namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x24, 0x24, 0x24);
    const QColor text(0xee, 0xee, 0xee);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vextan::app::setupApplication();
    const bool dark = argc == 3 && std::strcmp(argv[1], "--dark") == 0;
    if (argc != 2 && !dark) {
        std::fputs("Usage: vextan-screenshots [--dark] OUTPUT_DIR\n", stderr);
        return 2;
    }
    if (dark) QApplication::setPalette(darkPalette());
    return vextan::app::runScreenshots(QString::fromLocal8Bit(argv[argc - 1]), {});
}
