/*
 * Runs each test once per theme and measures contrast ratios, on drawn pixels or on the colours
 * that items carry. The fixture sets the theme as the application palette, which the whole process
 * shares, before the base class sets up, and puts the former one back after it tears down. Text
 * tests give worstTextContrast a callback that shows or blanks the text, and it tells text from
 * background by comparing two grabs. Check boxes and icons are painted alone on a plain ground for
 * strongestAgainst, where one strong pixel is enough.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "compare_window.h"
#include "dark_palette.h"
#include "main_window_fixture.h"
#include "registers/settings_file.h"

// Text must read in a dark desktop theme as in a light one: the communication
// window, the About window and the help pages are drawn under each palette, and the
// contrast between their text and whatever lies behind it is measured on the
// pixels. 4.5:1 is the least that normal text needs (WCAG 2).

namespace vextan::test {
namespace {

constexpr double kLeastContrast = 4.5;

// Turns an 8-bit sRGB channel into linear light from 0 to 1. Values up to 10 (10/255 = 0.0392)
// take the straight part of the curve, 11 and above the power part; 255 gives 1.
double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(QRgb rgb) {
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

// The order of the two colours does not matter and the result is never below 1. Black on white
// gives (1 + 0.05) / (0 + 0.05) = 21; the 0.05 also keeps the divisor above zero for black.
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
    // RGB32 drops the alpha channel, so the pixel comparison below sees colours alone.
    const QImage withText = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    showText(false);
    const QImage without = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Leaves the widget with its text again, so the callback runs three times in all and must give
    // the same picture each time it shows the text.
    showText(true);
    // The loops index both images by the size of the first.
    EXPECT_EQ(withText.size(), without.size());

    double worst = 0;
    bool anyText = false;
    int y = 0;
    while (y < withText.height()) {
        std::vector<QPoint> band;
        // Skips blank rows while the band is empty, then collects rows until the first blank one.
        // With text on rows 3 to 9 and 14 to 20, the first pass stops at row 10 and the second
        // starts at row 11. Blank rows at the bottom give an empty band, which is passed over.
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
        // Antialiased edges blend the ink with the background and would measure too low, so the
        // pixel with the highest contrast against its own background stands for the whole line.
        double strongest = 0;
        for (const QPoint& p : band) {
            const double c = contrast(withText.pixel(p), without.pixel(p));
            if (c > strongest) {
                strongest = c;
                text = withText.pixel(p);
            }
        }
        // That one colour is now held against the background at each text pixel, so a line that
        // runs over a light and a dark patch is judged by the worse of them.
        double bandWorst = strongest;
        for (const QPoint& p : band)
            bandWorst = std::min(bandWorst, contrast(text, without.pixel(p)));
        // Zero means no band has been measured yet; a real contrast is at least 1.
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

// The palette is held as a function, so it is built when SetUp calls it and not when the
// parameters are listed.
struct Theme {
    const char* name;
    QPalette (*palette)();
};

class ContrastTest : public MainWindowTest, public ::testing::WithParamInterface<Theme> {
protected:
    void SetUp() override {
        guiApp();
        // Must be read before setPalette replaces it, since TearDown restores this copy.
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
    auto* memo = child<QPlainTextEdit>("communicationLog");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The viewport leaves out the frame and scroll bars. The callback clears the log in both
    // states, so repeated calls do not pile up lines.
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
    for (const char* name : {"versionLabel", "productLabel", "descriptionLabel"}) {
        SCOPED_TRACE(name);
        auto* label = about->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        // Kept before measuring, because the callback empties the label and needs the text to fill
        // it again.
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
        // The cast gives null if the page's widget is not a label, and the assertion then stops
        // the test.
        auto* label = qobject_cast<QLabel*>(help->pageArea(page)->widget());
        ASSERT_NE(label, nullptr);
        const QString text = label->text();
        // The first screen of the page: the logo lies behind its text.
        const double worst =
            worstTextContrast(label, [&](bool shown) { label->setText(shown ? text : QString()); });
        EXPECT_GE(worst, kLeastContrast) << "page " << static_cast<int>(page);
    }
}

/// The strongest contrast of any pixel of `image` against `ground`: a control or an
/// icon shows when some of its strokes stand out (3:1 for non-text, WCAG 2.1).
double strongestAgainst(const QImage& image, QColor ground) {
    // 1 is the lowest possible ratio, so an image wholly in the ground colour returns 1.
    double strongest = 1;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            strongest = std::max(strongest, contrast(rgb.pixel(x, y), ground.rgb()));
        }
    }
    return strongest;
}

constexpr double kLeastControlContrast = 3.0;

// The file holds ATID 1234 and ATPL 4, while the window's core takes a copy with 3332 and 2, so
// the comparison has differences to mark.
TEST_P(ContrastTest, CompareShowsItsDifferencesReadably) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.json"));
    const std::string settings =
        R"({"format":1,"family":24,"series":1,"model":"Corvane - Series 1","ATVR":"10CD",)"
        R"("ATHV":"1846","ATSHSL":"13A20040A1B2C3","ATCH":"C","ATID":"1234","ATDH":"0",)"
        R"("ATDL":"0","ATMY":"0","ATPL":4,"ATBD":3,"ATNB":0,"ATD6D7":0,"ATEE":0})";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read back.
    std::ofstream(path.toStdString()) << settings;
    // Both offsets are found in the unchanged text. They stay valid because the first replacement
    // swaps four characters for four.
    const auto parsed =
        parseSettingsFile(std::string(settings)
                              .replace(settings.find("1234"), 4, "3332")
                              .replace(settings.find("\"ATPL\":4"), 8, "\"ATPL\":2"));
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(adoptSettingsFile(*parsed, form->core()));
    app::CompareWindow window(*form, PortNames(m_ports.path().toStdString()));
    ASSERT_TRUE(window.compareWithFile(path));
    auto* table = window.findChild<QTableWidget*>(QStringLiteral("compareTable"));
    const QColor base = table->palette().color(QPalette::Base);
    int differing = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        // Rows that differ carry a leading asterisk in the first column; the others are not
        // measured.
        if (!table->item(r, 0)->text().startsWith(QLatin1Char('*'))) continue;
        ++differing;
        const QColor ink = table->item(r, 1)->foreground().color();
        EXPECT_GE(contrast(ink.rgb(), base.rgb()), kLeastContrast)
            << table->item(r, 1)->text().toStdString();
    }
    // Without this floor the test would pass with no row marked and nothing measured.
    EXPECT_GE(differing, 2) << "a field that must match and one that may differ";
}

TEST_P(ContrastTest, AnUntickedCheckBoxShows) {
    QWidget* station = form->findChild<QWidget*>(QStringLiteral("StationWindow"));
    ASSERT_NE(station, nullptr);
    auto* list = station->findChild<QListWidget*>(QStringLiteral("portList"));
    ASSERT_NE(list, nullptr);
    for (const QStyle::PrimitiveElement element :
         {QStyle::PE_IndicatorItemViewItemCheck, QStyle::PE_IndicatorCheckBox}) {
        QStyleOptionViewItem option;
        // Fills in the list's palette, but also a rectangle and a state, so the next two lines
        // must come after it.
        option.initFrom(list);
        option.rect = QRect(0, 0, 16, 16);
        option.state = QStyle::State_Enabled | QStyle::State_Off;
        const QColor base = list->palette().color(QPalette::Base);
        QImage image(16, 16, QImage::Format_RGB32);
        // With the base colour as ground, whatever stands out was drawn by the style.
        image.fill(base);
        QPainter painter(&image);
        list->style()->drawPrimitive(element, &option, &painter, list);
        painter.end();
        EXPECT_GE(strongestAgainst(image, base), kLeastControlContrast) << element;
    }
}

TEST_P(ContrastTest, TheToolbarIconsShow) {
    for (const char* name : {"exitTool", "aboutTool"}) {
        auto* button = child<QAbstractButton>(name);
        const QColor ground = button->palette().color(QPalette::Button);
        QImage image(button->iconSize(), QImage::Format_RGB32);
        // Transparent parts of the icon keep this colour and add nothing to the result.
        image.fill(ground);
        QPainter painter(&image);
        button->icon().paint(&painter, image.rect());
        painter.end();
        EXPECT_GE(strongestAgainst(image, ground), kLeastControlContrast) << name;
    }
}

TEST_P(ContrastTest, EveryToolWindowsLabelsRead) {
    form->show();
    for (const char* item :
         {"provisionModemsAction", "compareModemsAction", "linkTestAction", "atConsoleAction"}) {
        child<QAction>(item)->trigger();
    }
    // Counts the labels measured, since hidden, empty and rich-text ones are skipped and the loop
    // alone could pass with none.
    int measured = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == form.get() || !window->isVisible()) continue;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        for (QLabel* label : window->findChildren<QLabel*>()) {
            const QString text = label->text();
            if (!label->isVisible() || text.isEmpty() || Qt::mightBeRichText(text)) continue;
            SCOPED_TRACE(window->objectName().toStdString() + ": " + text.toStdString());
            const double worst = worstTextContrast(
                label, [&](bool shown) { label->setText(shown ? text : QString()); });
            EXPECT_GE(worst, kLeastContrast);
            ++measured;
        }
        window->close();
    }
    EXPECT_GE(measured, 10);
}

INSTANTIATE_TEST_SUITE_P(Themes, ContrastTest,
                         ::testing::Values(Theme{"Dark", app::darkPalette},
                                           Theme{"Light", lightPalette}),
                         [](const ::testing::TestParamInfo<Theme>& p) {
                             // The theme's name becomes the end of the test's name, so it must be
                             // unique and hold only characters that GoogleTest accepts there.
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace vextan::test
