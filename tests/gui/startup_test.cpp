#include "startup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <stdexcept>
#include <string>

#include "gui_app.h"

namespace {

using vextan::app::StartupOptions;

StartupOptions quickOptions(const QTemporaryDir& ports) {
    StartupOptions options;
    options.splashWait = std::chrono::milliseconds(0);
    options.portNames = vextan::PortNames(ports.path().toStdString());
    return options;
}

TEST(Startup, AFailureWhileStartingShowsTheErrorBoxAndEndsWithCodeOne) {
    vextan::test::guiApp();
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
        options.afterWindowsCreated = [m = std::string(message)] { throw std::runtime_error(m); };
        EXPECT_EQ(vextan::app::runProgram(options), 1);
        EXPECT_EQ(boxes, std::vector<std::string>{shown});
    }
}

TEST(Startup, TheSplashStandsAloneForItsWaitBeforeTheWindowsAreMade) {
    vextan::test::guiApp();
    QTemporaryDir ports;
    QTemporaryDir pictures;
    StartupOptions options = quickOptions(ports);
    options.splashWait = std::chrono::milliseconds(300);
    options.screenshotDir = pictures.path();
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration untilWindows{};
    QStringList topLevels;
    options.afterWindowsCreated = [&] {
        untilWindows = std::chrono::steady_clock::now() - start;
        for (QWidget* w : QApplication::topLevelWidgets()) topLevels << w->objectName();
    };
    EXPECT_EQ(vextan::app::runProgram(options), 0);
    EXPECT_GE(untilWindows, std::chrono::milliseconds(300));
    for (const char* name : {"frmSplash", "Form1", "Form2", "frmHelp"}) {
        EXPECT_TRUE(topLevels.contains(QString::fromLatin1(name))) << name;
    }
}

TEST(Startup, ScreenshotModeSavesAPictureOfEveryWindowAndPanel) {
    vextan::test::guiApp();
    QTemporaryDir ports;
    QTemporaryDir pictures;
    StartupOptions options = quickOptions(ports);
    options.screenshotDir = pictures.path();
    ASSERT_EQ(vextan::app::runProgram(options), 0);
    const std::pair<const char*, QSize> expected[] = {
        {"splash", QSize(439, 199)},  {"about", QSize(443, 233)},    {"help-868", QSize(657, 437)},
        {"help-24", QSize(657, 437)}, {"help-920", QSize(657, 437)}, {"main", QSize()},
        {"panel-24", QSize()},        {"panel-868", QSize()},        {"panel-920", QSize()},
        {"menu-file", QSize()},       {"menu-help", QSize()},        {"help-868-page", QSize()},
    };
    for (const auto& [name, size] : expected) {
        const QImage image(
            QDir(pictures.path()).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        ASSERT_FALSE(image.isNull()) << name;
        if (size.isValid()) {
            EXPECT_EQ(image.size(), size) << name;
        }
    }
    const QImage main(QDir(pictures.path()).filePath(QStringLiteral("main.png")));
    EXPECT_EQ(main.width(), 601);
    EXPECT_GT(main.height(), 604);
}

}  // namespace
