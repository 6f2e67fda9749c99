#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include "app_style.h"
#include "core_app.h"

namespace vextan::test {

/// The one application object of a gui test program, set up as the program sets
/// up its own (style, font, title). Made on first use and kept to the end.
inline QApplication& guiApp() {
    static QApplication* app = [] {
        auto* made = new QApplication(appArguments().argc, appArguments().argv);
        vextan::app::setupApplication();
        return made;
    }();
    return *app;
}

/// A fixture whose widget members can be built: the application object exists
/// before any member of a derived fixture.
class GuiTest : public ::testing::Test {
protected:
    GuiTest() { guiApp(); }
};

}  // namespace vextan::test
