/*
 * Drives the help, About and splash windows and the COM light as real widgets and reads their
 * state back. The help tests share a fixture with one HelpWindow and address its pages by the
 * family codes 868, 24 and 920. One of them also reads the page resources and compares them with
 * the labels on the pages. Modal windows block in exec(), so the clicks and keys that close them
 * are queued on timers beforehand, and the light's timing is checked through waits that run the
 * event loop.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "about_window.h"
#include "com_led.h"
#include "gui_app.h"
#include "help_window.h"
#include "splash_window.h"

namespace {

using vextan::app::HelpWindow;
using Page = std::int32_t;  // a help page, by the family code it describes

// GoogleTest builds a new fixture object for each test, so a page, size or scroll position left by
// one test does not carry over to the next.
class HelpWindowTest : public vextan::test::GuiTest {
protected:
    /// Which of the three page areas are visible, in the order help868Area..3.
    std::vector<bool> visiblePages() const {
        // isHidden() tells whether the area itself was hidden, not whether it is on screen, so the
        // answer does not depend on the window being open.
        return {!m_help.pageArea(868)->isHidden(), !m_help.pageArea(24)->isHidden(),
                !m_help.pageArea(920)->isHidden()};
    }

    HelpWindow m_help;
};

TEST_F(HelpWindowTest, ThePagesAreTheNamedScrollingAreasFillingTheWindow) {
    EXPECT_EQ(m_help.windowTitle(), QStringLiteral("Vextan Help"));
    // The window system shows a title with the application's display name appended
    // when one was set and the title does not end with it ("Vextan Help — Vextan");
    // without one of its own the display name is the application's name, unset.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(m_help.size(), QSize(657, 437));
    EXPECT_TRUE(m_help.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(m_help.isModal());
    EXPECT_EQ(m_help.pageArea(868)->objectName(), QStringLiteral("help868Area"));
    EXPECT_EQ(m_help.pageArea(24)->objectName(), QStringLiteral("help24Area"));
    EXPECT_EQ(m_help.pageArea(920)->objectName(), QStringLiteral("help920Area"));
    EXPECT_FALSE(m_help.isVisible());
}

TEST_F(HelpWindowTest, EachHelpButtonShowsItsPageAloneAtTheTopOfTheOneWindow) {
    m_help.showPage(868);
    EXPECT_TRUE(m_help.isVisible());
    EXPECT_EQ(visiblePages(), (std::vector<bool>{true, false, false}));
    // Taken after the first show, as the reference for the position after two more page changes.
    const QPoint placed = m_help.pos();

    m_help.showPage(24);
    EXPECT_EQ(visiblePages(), (std::vector<bool>{false, true, false}));
    m_help.showPage(920);
    EXPECT_EQ(visiblePages(), (std::vector<bool>{false, false, true}));
    for (const Page page : {868, 24, 920}) {
        // The areas lie on top of each other, so the two hidden ones must have the full 657 by 437
        // rectangle as well.
        EXPECT_EQ(m_help.pageArea(page)->geometry(), QRect(0, 0, 657, 437));
    }
    EXPECT_EQ(m_help.pos(), placed) << "an open help window stays where it is";
}

TEST_F(HelpWindowTest, TheWindowGrowsWithEveryPageAndEscapeClosesIt) {
    m_help.showPage(24);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_help));
    // A maximum of at least 1200 leaves room for the resize to 1000 by 700 below; a lower limit
    // would clip it and the later geometry checks would fail.
    EXPECT_LT(m_help.minimumWidth(), 657);
    EXPECT_GE(m_help.maximumWidth(), 1200);
    m_help.resize(1000, 700);
    // Delivers the events of the resize before another page is shown, so that page meets a window
    // already enlarged.
    QCoreApplication::processEvents();
    // The page shown later fills the enlarged window as the one on screen does.
    m_help.showPage(920);
    for (const Page page : {868, 24, 920}) {
        EXPECT_EQ(m_help.pageArea(page)->geometry(), QRect(0, 0, 1000, 700));
    }
    // Compared with the viewport and not with 1000, because a vertical scroll bar may take part of
    // the area's width.
    EXPECT_EQ(m_help.pageArea(920)->widget()->width(), m_help.pageArea(920)->viewport()->width());

    QApplication::setActiveWindow(&m_help);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_help));
    QTest::keyClick(&m_help, Qt::Key_Escape);
    EXPECT_FALSE(m_help.isVisible());
}

TEST_F(HelpWindowTest, APageShownAgainOpensWhereTheOperatorLeftIt) {
    m_help.showPage(920);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_help));
    QScrollBar* bar920 = m_help.pageArea(920)->verticalScrollBar();
    // setValue() clamps to the maximum: with a page only 200 long to scroll, 300 would become 200
    // and the last checks would fail for the wrong reason.
    ASSERT_GT(bar920->maximum(), 300) << "the page is longer than the window";
    bar920->setValue(300);

    m_help.close();
    m_help.showPage(868);
    QScrollBar* bar868 = m_help.pageArea(868)->verticalScrollBar();
    // The 868 page starts at the top although the other page was left at 300, since each area has
    // a scroll bar of its own.
    EXPECT_EQ(bar868->value(), 0);
    bar868->setValue(120);
    m_help.showPage(920);
    // Runs the pending layout events first, so the check also covers a scroll bar that a late
    // layout would reset.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar920->value(), 300);
    m_help.showPage(868);
    EXPECT_EQ(bar868->value(), 120);
}

QString resourceText(const char* name) {
    QFile file(QString::fromLatin1(name));
    // This is EXPECT because ASSERT cannot be used in a function that returns a value. When the
    // file does not open, the caller gets an empty text and its own checks fail too.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// One help page and what it must hold. The title need only be part of the page's h1 heading, while
// the sections are whole h2 headings in the order they must appear.
struct PageCase {
    const char* resource;
    Page page;
    const char* title;
    std::vector<const char*> sections;
};

TEST_F(HelpWindowTest, EveryPageHasItsFamilysSectionsInPanelOrderAndRedWarnings) {
    const PageCase cases[] = {
        {":/vextan/help/help868.html",
         868,
         "868 MHz",
         {"Firmware Version", "Hardware Version", "Serial Number", "Duty Cycle", "Temperature",
          "Network ID", "Destination Address High and Destination Address Low",
          "RF Transmit Power Level", "Interface Data Rate", "Parity", "Flow Control",
          "AES Encryption", "AES Encryption Key"}},
        {":/vextan/help/help24.html",
         24,
         "2.4 GHz",
         {"Firmware Version", "Hardware Version", "Serial Number", "Channel Number", "Network ID",
          "Destination Address High and Destination Address Low", "Source Address",
          "RF Transmit Power Level", "Interface Data Rate", "Parity", "Flow Control",
          "AES Encryption", "AES Encryption Key"}},
        {":/vextan/help/help920.html",
         920,
         "920 MHz",
         {"Firmware Version", "Hardware Version", "Serial Number", "Hopping Channel Number",
          "Network ID", "Source/Destination Address", "RF Transmit Power Level",
          "Interface Data Rate", "Parity", "Flow Control"}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.resource);
        const QString html = resourceText(c.resource);
        const qsizetype title = html.indexOf(QLatin1String("<h1>"));
        ASSERT_GE(title, 0);
        EXPECT_TRUE(html.mid(title, html.indexOf(QLatin1String("</h1>")) - title)
                        .contains(QLatin1String(c.title)));
        // Position of the last heading found. Each search starts there, and a hit must lie beyond
        // it: after a heading at 100, one at 250 passes, while one that stands only before 100
        // gives -1 and fails.
        qsizetype at = 0;
        for (const char* section : c.sections) {
            const qsizetype found =
                html.indexOf(QStringLiteral("<h2>%1</h2>").arg(QLatin1String(section)), at);
            EXPECT_GT(found, at) << section << " missing or out of order";
            // A failed search leaves the position alone, so one missing section does not make the
            // following ones fail.
            if (found > at) at = found;
        }
        // With the ordered search above, an equal count rules out extra sections that the list
        // does not name.
        EXPECT_EQ(html.count(QLatin1String("<h2>")), static_cast<qsizetype>(c.sections.size()));
        EXPECT_EQ(html.count(QLatin1String("<font color=\"#d00000\"><b>WARNING")), 3);
        for (const char* model : {"RS232", "RS485", "RS422"}) {
            EXPECT_TRUE(
                html.contains(QStringLiteral("WARNING (%1 models)").arg(QLatin1String(model))));
        }
        // The page is one label inside the scroll area, and its text must be the resource
        // unchanged. A null cast ends the whole test, so the remaining pages are then not checked.
        auto* shown = qobject_cast<QLabel*>(m_help.pageArea(c.page)->widget());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), html);
    }
}

TEST(AboutWindow, IsModalWithItsTextsAndOnlyOkTakesTheFocus) {
    vextan::test::guiApp();
    vextan::app::AboutWindow about;
    EXPECT_EQ(about.objectName(), QStringLiteral("AboutWindow"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Vextan"));
    EXPECT_EQ(about.size(), QSize(443, 233));
    EXPECT_TRUE(about.isModal());
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("productLabel"))->text(),
              QStringLiteral("Vextan"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("descriptionLabel"))->text(),
              QStringLiteral("Radio Modem Configuration Software"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("versionLabel"))->text(),
              QStringLiteral("Version 1.20"));
    auto* image = about.findChild<QLabel*>(QStringLiteral("logoImage"));
    EXPECT_EQ(image->geometry(), QRect(0, 0, 241, 310));
    EXPECT_TRUE(image->hasScaledContents());
    EXPECT_FALSE(image->pixmap().isNull());
    auto* ok = about.findChild<QPushButton*>(QStringLiteral("okButton"));
    EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
    EXPECT_EQ(ok->geometry(), QRect(304, 176, 75, 25));
    EXPECT_FALSE(ok->icon().isNull());
    // The search goes through all descendants, so a newly added label or button that can take the
    // focus fails here by its object name.
    for (QWidget* child : about.findChildren<QWidget*>()) {
        if (child != ok) {
            EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << child->objectName().toStdString();
        }
    }

    bool wasModal = false;
    // exec() does not return until the dialog closes. The timer queued here fires inside its event
    // loop, notes whether the dialog is the active modal one and then clicks OK, which lets exec()
    // return.
    QTimer::singleShot(0, &about, [&] {
        wasModal = QApplication::activeModalWidget() == &about;
        ok->click();
    });
    about.exec();
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(about.isVisible());

    bool escaped = false;
    QTimer::singleShot(0, &about, [&] {
        QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
        // Recorded right after the key press, so a dialog closed only by the three second timer
        // still leaves this false. That timer belongs to the dialog and is dropped with it if the
        // test ends sooner.
        escaped = !about.isVisible();
    });
    // Ends the test's wait should Escape not close it.
    QTimer::singleShot(3000, &about, [&] { about.reject(); });
    about.exec();
    EXPECT_TRUE(escaped) << "Escape closes the About window";
}

TEST(SplashWindow, IsAFramelessWhiteWindowWithTheLogoNameAndVersion) {
    vextan::test::guiApp();
    vextan::app::SplashWindow splash;
    EXPECT_EQ(splash.objectName(), QStringLiteral("SplashWindow"));
    EXPECT_EQ(splash.size(), QSize(439, 199));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.palette().color(QPalette::Window), QColor(Qt::white));
    auto* image = splash.findChild<QLabel*>(QStringLiteral("logoImage"));
    // The box starts two pixels above the window's top edge, unlike the About window's, which
    // starts at 0.
    EXPECT_EQ(image->geometry(), QRect(0, -2, 241, 310));
    EXPECT_FALSE(image->pixmap().isNull());
    EXPECT_EQ(splash.findChild<QLabel*>(QStringLiteral("productLabel"))->text(),
              QStringLiteral("Vextan"));
    EXPECT_EQ(splash.findChild<QLabel*>(QStringLiteral("descriptionLabel"))->text(),
              QStringLiteral("Radio Modem Configuration Software"));
    EXPECT_EQ(splash.findChild<QLabel*>(QStringLiteral("versionLabel"))->text(),
              QStringLiteral("Version 1.20"));
}

// Every caption of the two logo windows fits the box it is given.
TEST(SplashWindow, CaptionsFitTheirBoxes) {
    vextan::test::guiApp();
    vextan::app::SplashWindow splash;
    vextan::app::AboutWindow about;
    for (QWidget* window : {static_cast<QWidget*>(&splash), static_cast<QWidget*>(&about)}) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            // A label that shows a pixmap has no text, so the logo is left out; its box is taller
            // than either window.
            if (label->text().isEmpty()) continue;
            SCOPED_TRACE(label->objectName().toStdString());
            // The size hint is the width the text needs in its present font, so this catches a
            // caption that would be cut off in its fixed box.
            EXPECT_LE(label->sizeHint().width(), label->width());
            EXPECT_LE(label->geometry().right(), window->width());
        }
    }
}

TEST(ComLed, ALightWithAHoldTimeShowsABriefSignalAsAFlash) {
    vextan::test::guiApp();
    vextan::app::ComLed tx;
    tx.setHoldMs(60);
    // No event is processed between switching on and off, so the check that follows sees the light
    // before any timer could end the 60 ms hold.
    tx.setLit(true);
    tx.setLit(false);
    EXPECT_TRUE(tx.isLit()) << "a write that is over at once still lights the light";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tx.isLit(); }, 5000));

    tx.setLit(true);
    // 100 ms is longer than the 60 ms hold, so the hold ends while the signal is still on.
    QTest::qWait(100);
    // qWait can end on a sleep past the hold time's end without a pass to deliver it
    // (a busy machine); one more pass delivers a hold time that is due.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tx.isLit()) << "a lasting signal keeps it lit past the hold time";
    tx.setLit(false);
    EXPECT_FALSE(tx.isLit()) << "once the hold time is over the light follows at once";

    // Without setHoldMs() the light follows its signal both ways at once, with no event loop
    // needed.
    vextan::app::ComLed open;
    open.setLit(true);
    EXPECT_TRUE(open.isLit());
    open.setLit(false);
    EXPECT_FALSE(open.isLit());
}

}  // namespace
