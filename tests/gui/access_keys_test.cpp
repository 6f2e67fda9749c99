#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <string>
#include <vector>

#include "main_window_fixture.h"

// Every window and menu is walked for its access letters (Alt+letter): each menu
// item has one, no two items of a menu share one, and no control of a window takes
// the letter of one of the window's menus. No label shows a literal "&": a label
// with an access letter has a control to take the focus.

namespace vextan::test {
namespace {

/// The letter of `text`'s access key, lower case; empty when it has none.
QString letterOf(const QString& text) {
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (key.isEmpty()) return {};
    return QKeySequence(key[0].key()).toString().toLower();
}

/// What a control is called in a failure: its object name or its text.
std::string nameOf(const QObject* object, const QString& text) {
    return (object->objectName().isEmpty() ? text : object->objectName()).toStdString();
}

/// The controls' access letters of `window`, those of its visible controls.
QMap<QString, std::vector<std::string>> controlLetters(QWidget* window) {
    QMap<QString, std::vector<std::string>> letters;
    const auto add = [&](QWidget* w, const QString& text) {
        if (!w->isVisibleTo(window)) return;
        if (const QString l = letterOf(text); !l.isEmpty()) letters[l].push_back(nameOf(w, text));
    };
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) add(b, b->text());
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) add(g, g->title());
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->buddy() != nullptr) add(l, l->text());
    }
    return letters;
}

/// Checks `window`: its labels, its menus and its controls' letters.
void checkWindow(QWidget* window) {
    SCOPED_TRACE(window->objectName().toStdString());
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() != nullptr || label->textFormat() == Qt::RichText) continue;
        const QString text = label->text();
        EXPECT_TRUE(letterOf(text).isEmpty() || Qt::mightBeRichText(text))
            << "label shows a literal &: " << text.toStdString();
    }
    const QMap<QString, std::vector<std::string>> controls = controlLetters(window);
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        // Read Settings and Restore Factory Settings share Alt+R on purpose: the key
        // moves the focus between the two and presses neither.
        if (it.value() == std::vector<std::string>{"readButton", "restoreButton"}) continue;
        EXPECT_EQ(it.value().size(), 1U) << "Alt+" << it.key().toStdString() << " is taken by "
                                         << ::testing::PrintToString(it.value());
    }
    auto* main = qobject_cast<QMainWindow*>(window);
    if (main == nullptr) return;
    QStringList menuLetters;
    for (QAction* menuAction : main->menuBar()->actions()) {
        const QString title = menuAction->text();
        const QString letter = letterOf(title);
        EXPECT_FALSE(letter.isEmpty()) << "menu " << title.toStdString();
        EXPECT_FALSE(menuLetters.contains(letter)) << "menu " << title.toStdString();
        EXPECT_FALSE(controls.contains(letter))
            << "Alt+" << letter.toStdString() << " opens the menu " << title.toStdString()
            << " and is taken by " << ::testing::PrintToString(controls.value(letter));
        menuLetters << letter;
        QStringList itemLetters;
        for (QAction* item : menuAction->menu()->actions()) {
            if (item->isSeparator() || item->menu() != nullptr) continue;
            const QString itemLetter = letterOf(item->text());
            EXPECT_FALSE(itemLetter.isEmpty())
                << "no access letter: " << item->text().toStdString();
            EXPECT_FALSE(itemLetters.contains(itemLetter))
                << "Alt+" << itemLetter.toStdString() << " twice in " << title.toStdString() << ": "
                << item->text().toStdString();
            itemLetters << itemLetter;
        }
    }
}

TEST_F(MainWindowTest, EveryWindowAndMenuHasItsOwnAccessLetters) {
    form->show();
    for (const char* family : {"panel24", "panel868", "panel920"}) {
        // Each panel in turn, as a read shows it.
        for (const char* panel : {"panel24", "panel868", "panel920"})
            child<QWidget>(panel)->setVisible(std::string(panel) == family);
        SCOPED_TRACE(family);
        checkWindow(form.get());
    }
    for (const char* item :
         {"provisionModemsAction", "compareModemsAction", "linkTestAction", "atConsoleAction"}) {
        child<QAction>(item)->trigger();
    }
    std::vector<std::string> checked;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == form.get() || !window->isVisible()) continue;
        checkWindow(window);
        checked.push_back(window->objectName().toStdString());
        window->close();
    }
    for (const char* name :
         {"StationWindow", "CompareWindow", "LinkTestWindow", "AtConsoleWindow"}) {
        EXPECT_NE(std::find(checked.begin(), checked.end(), name), checked.end()) << name;
    }
    about->show();
    checkWindow(about.get());
    about->hide();
    help->show();
    checkWindow(help.get());
    help->hide();
}

// Each tool window opens over the main window, not at the screen's corner.
TEST_F(MainWindowTest, ToolWindowsOpenOverTheMainWindow) {
    form->move(100, 40);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const int middle = form->frameGeometry().center().x();
    for (const char* item :
         {"provisionModemsAction", "compareModemsAction", "linkTestAction", "atConsoleAction"}) {
        child<QAction>(item)->trigger();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == form.get() || !window->isVisible()) continue;
            EXPECT_NEAR(window->frameGeometry().center().x(), middle, 2)
                << window->objectName().toStdString() << " at " << window->x();
            window->close();
        }
    }
}

// Escape and Ctrl+W close each tool window.
TEST_F(MainWindowTest, EscapeAndCtrlWCloseEveryToolWindow) {
    form->show();
    for (const char* item :
         {"provisionModemsAction", "compareModemsAction", "linkTestAction", "atConsoleAction"}) {
        for (const QKeySequence& key :
             {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            child<QAction>(item)->trigger();
            QWidget* window = QApplication::activeWindow();
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w != form.get() && w->isVisible() && w->objectName() != "") window = w;
            }
            ASSERT_NE(window, nullptr);
            ASSERT_NE(window, form.get());
            QApplication::setActiveWindow(window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << item;
            QWidget* focus =
                QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
            QTest::keySequence(focus, key);
            EXPECT_FALSE(window->isVisible())
                << item << " stays open after " << key.toString().toStdString();
            window->close();
        }
    }
}

}  // namespace
}  // namespace vextan::test
