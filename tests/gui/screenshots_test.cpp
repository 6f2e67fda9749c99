/*
 * Runs the screenshot routine inside the test process with output sent to a temporary folder, then
 * loads the PNG files it left there. A picture must load for each listed name, and those with a
 * given size must match it exactly.
 */
#include "screenshots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "gui_app.h"

namespace {

TEST(Screenshots, TheToolSavesAPictureOfEveryWindowAndPanel) {
    vextan::test::guiApp();
    QTemporaryDir ports;
    QTemporaryDir pictures;
    vextan::app::StartupOptions options;
    options.splashWait = std::chrono::milliseconds(0);
    options.portNames = vextan::PortNames(ports.path().toStdString());
    ASSERT_EQ(vextan::app::runScreenshots(pictures.path(), options), 0);
    const std::pair<const char*, QSize> expected[] = {
        {"splash", QSize(439, 199)},  {"about", QSize(443, 233)},    {"help-868", QSize(657, 437)},
        {"help-24", QSize(657, 437)}, {"help-920", QSize(657, 437)}, {"main", QSize()},
        {"panel-24", QSize()},        {"panel-868", QSize()},        {"panel-920", QSize()},
        {"menu-file", QSize()},       {"menu-help", QSize()},        {"help-868-page", QSize()},
        {"menu-tools", QSize()},      {"tool-station", QSize()},     {"tool-compare", QSize()},
        {"tool-link-test", QSize()},  {"tool-at-console", QSize()},
    };
    for (const auto& [name, size] : expected) {
        const QImage image(
            QDir(pictures.path()).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        ASSERT_FALSE(image.isNull()) << name;
        // A default QSize() is -1 by -1 and so not valid, which leaves names such as "main" or
        // "menu-file" checked for loading only.
        if (size.isValid()) {
            EXPECT_EQ(image.size(), size) << name;
        }
    }
    const QImage main(QDir(pictures.path()).filePath(QStringLiteral("main.png")));
    // The width is exact but the height has only a lower bound: 605 passes, 604 does not.
    EXPECT_EQ(main.width(), 601);
    EXPECT_GT(main.height(), 604);
}

}  // namespace
