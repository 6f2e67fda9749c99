#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dark_palette.h"
#include "main_window_fixture.h"

// Text must read in a dark desktop theme as in a light one: the communication
// window, the About window and the help pages are drawn under each palette, and the
// contrast between their text and whatever lies behind it is measured on the
// pixels. 4.5:1 is the least that normal text needs (WCAG 2).

namespace vextan::test {
namespace {

constexpr double kLeastContrast = 4.5;

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb rgb) {
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The worst contrast of the text in `widget`: drawn once with its text and once
/// without (`showText` switches), the pixels that differ are the text's. Each band of
/// rows that holds text (a line) has one text colour, that of its pixel farthest
/// from the background behind it; the result is the lowest contrast between a
/// line's text colour and any background pixel behind its text. 1 when no text shows
/// at all (text in the colour of its background).
double worstTextContrast(QWidget* widget, const std::function<void(bool)>& showText) {
    showText(true);
    const QImage withText = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    showText(false);
    const QImage without = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    showText(true);
    EXPECT_EQ(withText.size(), without.size());

    double worst = 0;
    bool anyText = false;
    int y = 0;
    while (y < withText.height()) {
        std::vector<QPoint> band;
        for (; y < withText.height(); ++y) {
            bool rowHasText = false;
            for (int x = 0; x < withText.width(); ++x) {
                if (withText.pixel(x, y) != without.pixel(x, y)) {
                    band.emplace_back(x, y);
                    rowHasText = true;
                }
            }
            if (!rowHasText && !band.empty()) break;
        }
        ++y;
        if (band.empty()) continue;
        anyText = true;
        QRgb text = withText.pixel(band.front());
        double strongest = 0;
        for (const QPoint& p : band) {
            const double c = contrast(withText.pixel(p), without.pixel(p));
            if (c > strongest) {
                strongest = c;
                text = withText.pixel(p);
            }
        }
        double bandWorst = strongest;
        for (const QPoint& p : band)
            bandWorst = std::min(bandWorst, contrast(text, without.pixel(p)));
        worst = worst == 0 ? bandWorst : std::min(worst, bandWorst);
    }
    return anyText ? worst : 1.0;
}

QPalette lightPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xf6, 0xf5, 0xf4));
    p.setColor(QPalette::WindowText, QColor(0x2e, 0x34, 0x36));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Button, QColor(0xed, 0xed, 0xed));
    p.setColor(QPalette::ButtonText, QColor(0x2e, 0x34, 0x36));
    return p;
}

struct Theme {
    const char* name;
    QPalette (*palette)();
};

class ContrastTest : public MainWindowTest, public ::testing::WithParamInterface<Theme> {
protected:
    void SetUp() override {
        guiApp();
        m_before = QApplication::palette();
        // The windows are made under the theme, as the program starts under it.
        QApplication::setPalette(GetParam().palette());
        MainWindowTest::SetUp();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        QApplication::setPalette(m_before);
    }

private:
    QPalette m_before;
};

TEST_P(ContrastTest, TheCommunicationWindowReads) {
    auto* memo = child<QPlainTextEdit>("Memo1");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const double worst = worstTextContrast(memo->viewport(), [&](bool shown) {
        memo->clear();
        if (shown) {
            for (const char* line :
                 {"Entering Command Mode...", "OK", "ATHV", "1D44", "Read settings done."}) {
                form->appendLine(line);
            }
        }
    });
    EXPECT_GE(worst, kLeastContrast);
}

TEST_P(ContrastTest, TheAboutWindowReads) {
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.get()));
    for (const char* name : {"Label1", "Label2", "Label3"}) {
        SCOPED_TRACE(name);
        auto* label = about->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        const QString text = label->text();
        // The whole window is measured: the label draws no background of its own.
        const double worst = worstTextContrast(
            about.get(), [&](bool shown) { label->setText(shown ? text : QString()); });
        EXPECT_GE(worst, kLeastContrast);
    }
}

TEST_P(ContrastTest, EveryHelpPageReads) {
    for (const std::int32_t page : {868, 24, 920}) {
        help->showPage(page);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help.get()));
        auto* label = qobject_cast<QLabel*>(help->pageArea(page)->widget());
        ASSERT_NE(label, nullptr);
        const QString text = label->text();
        // The first screen of the page: the logo lies behind its text.
        const double worst =
            worstTextContrast(label, [&](bool shown) { label->setText(shown ? text : QString()); });
        EXPECT_GE(worst, kLeastContrast) << "page " << static_cast<int>(page);
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, ContrastTest,
                         ::testing::Values(Theme{"Dark", app::darkPalette},
                                           Theme{"Light", lightPalette}),
                         [](const ::testing::TestParamInfo<Theme>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace vextan::test
