#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "about_window.h"
#include "gui_app.h"
#include "help_window.h"
#include "link/port_names.h"
#include "main_window.h"
#include "widget_fields.h"

namespace vextan::test {

/// One of the four PC settings lists of `window` ("pcPortList", "pcBaudList",
/// "pcParityList", "pcFlowList") as a list field: a text set through it is shown as
/// the program shows one (a text equal to an item selects it), without the edit
/// signals of an operator's typing.
inline std::unique_ptr<app::ComboListField> pcList(const app::MainWindow& window,
                                                   const char* name) {
    auto* box = window.findChild<QComboBox*>(QString::fromLatin1(name));
    if (box == nullptr) throw std::logic_error(std::string("no PC list named ") + name);
    return std::make_unique<app::ComboListField>(box);
}

/// The three long-lived windows as start-up makes them, with the message and error
/// boxes recorded instead of shown. The port names lead into an empty folder, so
/// COMn names devices that the tests never open.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        guiApp();
        form = std::make_unique<app::MainWindow>(PortNames(m_ports.path().toStdString()));
        about = std::make_unique<app::AboutWindow>(form.get());
        help = std::make_unique<app::HelpWindow>(form.get());
        form->setSecondaryWindows(about.get(), help.get());
        form->setBoxHook([this](app::MainWindow::BoxKind kind, const QString& text) {
            (kind == app::MainWindow::BoxKind::Error ? errors : messages)
                .push_back(text.toStdString());
        });
    }

    void TearDown() override {
        help.reset();
        about.reset();
        form.reset();
    }

public:
    template <class T>
    T* child(const char* name) const {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    /// The lines of the communication window.
    std::vector<std::string> memoLines() const {
        const QString text = child<QPlainTextEdit>("communicationLog")->toPlainText();
        std::vector<std::string> lines;
        if (text.isEmpty()) return lines;
        for (const QString& line : text.split(QLatin1Char('\n')))
            lines.push_back(line.toStdString());
        return lines;
    }

protected:
    QTemporaryDir m_ports;
    std::unique_ptr<app::MainWindow> form;
    std::unique_ptr<app::AboutWindow> about;
    std::unique_ptr<app::HelpWindow> help;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
};

}  // namespace vextan::test
