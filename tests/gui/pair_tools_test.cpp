/*
 * Reaches each widget through its object name and checks what the operator would see: order,
 * captions, marks, colours and verdicts. The comparison tests write one settings text to a
 * temporary file and adopt another into the form's core, so the two sides differ in one known
 * value. The chart tests need no modem: they hand the chart frame records with times in
 * microseconds and look at the seconds it makes of them. Both windows refuse to work until the
 * main window has settings or a connection, and that refusal is checked as well.
 */
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "compare_window.h"
#include "link_test_window.h"
#include "main_window_fixture.h"
#include "registers/settings_file.h"
#include "tools_menu.h"

// The Tools menu and its two windows for two modems: where the items stand, the
// comparison of the panel with a file, and the link test's chart.

namespace vextan::test {
namespace {

// Object names do not change with a caption. An action without one, such as a separator, gives an
// empty string, so an extra entry fails the comparison too.
QStringList actionNames(const QList<QAction*>& actions) {
    QStringList names;
    for (const QAction* a : actions) names << a->objectName();
    return names;
}

TEST_F(MainWindowTest, ToolsMenuFollowsFileWithEveryToolInItsPlace) {
    QMenuBar* bar = form->menuBar();
    auto* tools = child<QMenu>("toolsMenu");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->title(), "&Tools");
    EXPECT_EQ(bar->actions().indexOf(tools->menuAction()),
              bar->actions().indexOf(child<QMenu>("fileMenu")->menuAction()) + 1);
    EXPECT_EQ(actionNames(tools->actions()),
              (QStringList{"provisionModemsAction", "compareModemsAction", "linkTestAction",
                           "atConsoleAction"}));
    EXPECT_EQ(child<QAction>("compareModemsAction")->text(), "&Compare Modems...");
    EXPECT_EQ(child<QAction>("linkTestAction")->text(), "&Link Test...");
}

// The actions are added in an order unlike the wanted one, and the bar starts with File and Help
// alone, so the right order cannot come from the order of the calls.
TEST(ToolsMenu, KeepsItsOrderWhoeverAddsFirst) {
    // There is no fixture here, and Qt needs its application object before the first widget is
    // made.
    guiApp();
    QMainWindow window;
    auto* file = window.menuBar()->addMenu("&File");
    file->setObjectName("fileMenu");
    window.menuBar()->addMenu("&Help")->setObjectName("helpMenu");
    for (const char* name :
         {"atConsoleAction", "linkTestAction", "provisionModemsAction", "compareModemsAction"}) {
        auto* action = new QAction(name, &window);
        action->setObjectName(name);
        app::addToolsAction(window, action);
    }
    EXPECT_EQ(actionNames(app::toolsMenu(window)->actions()),
              (QStringList{"provisionModemsAction", "compareModemsAction", "linkTestAction",
                           "atConsoleAction"}));
    const QList<QAction*> menus = window.menuBar()->actions();
    // Four calls must have made one Tools menu, not four. The assertion also guards the index used
    // next.
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[1], app::toolsMenu(window)->menuAction());
}

// The id goes between the quotes as it is, without escaping: "1234" gives "ATID":"1234". Two texts
// made here differ in that value alone, so it is the only difference a comparison between them can
// owe to its input.
std::string settings24(const std::string& id) {
    return R"({"format":1,"family":24,"series":1,"model":"Corvane - Series 1","ATVR":"10CD",)"
           R"("ATHV":"1846","ATSHSL":"13A20040A1B2C3","ATCH":"C","ATID":")" +
           id +
           R"(","ATDH":"0","ATDL":"0","ATMY":"0","ATPL":4,"ATBD":3,"ATNB":0,"ATD6D7":0,)"
           R"("ATEE":0})";
}

TEST_F(MainWindowTest, CompareWindowSetsThePanelBesideAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("other.json");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // window reads the file.
    std::ofstream(path.toStdString()) << settings24("1234");
    app::CompareWindow window(*form, PortNames(m_ports.path().toStdString()));
    // The file is there, but the form's core holds no settings yet, so there is nothing to set
    // beside it.
    EXPECT_FALSE(window.compareWithFile(path));
    EXPECT_EQ(window.findChild<QLabel*>("compareVerdict")->text(), "First read settings!");

    const auto parsed = parseSettingsFile(settings24("3332"));
    ASSERT_TRUE(parsed);
    // Adopting a parsed file fills the core without a modem. From here the panel's side is 3332
    // and the file's side is 1234.
    ASSERT_TRUE(adoptSettingsFile(*parsed, form->core()));
    ASSERT_TRUE(window.compareWithFile(path));
    auto* table = window.findChild<QTableWidget*>("compareTable");
    // Without this flag a table that lacks the row would pass, as the loop would then check
    // nothing.
    bool found = false;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 1)->text() != "Network ID") continue;
        found = true;
        // Column 0 holds the mark, column 2 the panel's value and column 3 the file's.
        EXPECT_EQ(table->item(r, 0)->text(), "*!");
        EXPECT_EQ(table->item(r, 2)->text(), "0x3332");
        EXPECT_EQ(table->item(r, 3)->text(), "0x1234");
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(window.findChild<QLabel*>("compareVerdict")
                    ->text()
                    .contains("must match: Network ID differs"));
    EXPECT_FALSE(window.findChild<QPushButton*>("makeMatch")->isEnabled());
    EXPECT_EQ(window.findChild<QLineEdit*>("pairKey")->echoMode(), QLineEdit::Password);
}

// At the start size every heading reads whole, a row is one line high, and the
// first difference that stops the modems talking is in view without scrolling.
TEST_F(MainWindowTest, CompareTableReadsAtTheStartSizeWithTheDifferenceInView) {
    QTemporaryDir dir;
    const QString path = dir.filePath("other.json");
    std::string other = settings24("1234");
    std::ofstream(path.toStdString()) << other;
    const auto parsed = parseSettingsFile(settings24("3332"));
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(adoptSettingsFile(*parsed, form->core()));
    app::CompareWindow window(*form, PortNames(m_ports.path().toStdString()));
    window.show();
    ASSERT_TRUE(window.compareWithFile(path));
    // The sizes and rectangles below are right only once the pending layout events have been
    // handled.
    QApplication::processEvents();
    auto* table = window.findChild<QTableWidget*>("compareTable");
    const QFontMetrics metrics = table->horizontalHeader()->fontMetrics();
    for (int c = 1; c < table->columnCount() - 1; ++c) {
        const QString heading = table->horizontalHeaderItem(c)->text();
        EXPECT_GE(table->horizontalHeader()->sectionSize(c), metrics.horizontalAdvance(heading))
            << heading.toStdString();
    }
    int differing = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        // Twice the font height leaves one line room for its padding, while two wrapped lines with
        // padding go over it.
        EXPECT_LE(table->rowHeight(r), 2 * table->fontMetrics().height()) << "row " << r;
        // The test on the sign keeps the first marked row; later ones do not replace it.
        if (differing < 0 && table->item(r, 0)->text() == "*!") differing = r;
    }
    ASSERT_GE(differing, 0);
    // At the start size, and in a window made so low that the table scrolls.
    for (const int height : {0, 430}) {
        // A height of 0 leaves the window as it was shown. For 430 the comparison runs again at
        // the new size, and the events are handled before the cell is measured.
        if (height > 0) {
            window.resize(window.width(), height);
            ASSERT_TRUE(window.compareWithFile(path));
            QApplication::processEvents();
        }
        // The rectangle is in the viewport's coordinates, so a cell scrolled partly or wholly out
        // of view is not contained in it.
        const QRect cell = table->visualItemRect(table->item(differing, 1));
        EXPECT_TRUE(table->viewport()->rect().contains(cell))
            << "the difference lies at " << cell.y() << " in a view " << table->viewport()->height()
            << " high";
    }
    window.hide();
}

// The chart draws only seconds that have ended, both directions apart in colour and
// pattern, with room above 100%; the verdict sums the test up.
TEST_F(MainWindowTest, TheLinkChartTellsWhatItShows) {
    app::LinkTestWindow window(*form, PortNames(m_ports.path().toStdString()));
    std::vector<linktest::FrameRecord> frames;
    // Frames go out every 100 ms in each direction, the last at 2.4 s, and each arrives 40 ms
    // later. Frames 20 to 24 fall in the third second.
    for (std::uint32_t i = 0; i < 25; ++i) {
        const linktest::Micros sent = i * 100'000;
        for (const auto d : {linktest::Direction::AtoB, linktest::Direction::BtoA}) {
            frames.push_back({d, i, sent, sent + 40'000});
        }
    }
    // 2.5 s in: the third second is still running and is not drawn as a fall.
    window.chart()->setFrames(frames, 0, 2'500'000);
    EXPECT_EQ(window.chart()->seconds().size(), 2U);
    // With the last argument true the unfinished third second counts as well, so the same frames
    // give three seconds instead of two.
    window.chart()->setFrames(frames, 0, 2'500'000, true);
    EXPECT_EQ(window.chart()->seconds().size(), 3U);
    // The lines lie at 100% and 40 ms; a top above those values keeps them off the chart's edge.
    EXPECT_GT(window.chart()->deliveryTop(), 100.0);
    EXPECT_GT(window.chart()->latencyTop(), 40.0);

    const QPen ab = app::LinkChart::directionPen(0, true);
    const QPen ba = app::LinkChart::directionPen(1, true);
    EXPECT_NE(ab.color(), ba.color());
    EXPECT_NE(ab.style(), ba.style());
    // Both directions at 100%: both colours are on the picture.
    window.chart()->resize(480, 240);
    const QImage image = window.chart()->grab().toImage();
    bool seen[2] = {false, false};
    // The two directions have equal values, so their lines coincide. Only an exact match of a
    // pen's colour counts, and a line drawn solidly over the other would leave one flag false.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            for (int d = 0; d < 2; ++d) {
                if (p == app::LinkChart::directionPen(d, true).color().rgb()) seen[d] = true;
            }
        }
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "one direction hides the other";

    struct Case {
        std::uint64_t sent, received, lost;
        const char* verdict;
    };
    // Both directions get the same counts. A loss of 25 in 100 is told without a decimal and 3 in
    // 100 with one, while a loss of all 100 is no longer called lossy but no link.
    for (const Case& c : {Case{100, 100, 0, "link good"}, Case{100, 75, 25, "lossy: 25% lost"},
                          Case{100, 97, 3, "lossy: 3.0% lost"},
                          Case{100, 0, 100, "no link: check Compare Modems"}}) {
        linktest::Report report;
        report.aToB.sent = report.bToA.sent = c.sent;
        report.aToB.received = report.bToA.received = c.received;
        report.aToB.lost = report.bToA.lost = c.lost;
        EXPECT_EQ(app::linkVerdict(report).toStdString(), c.verdict);
    }
}

TEST_F(MainWindowTest, LinkTestNeedsTheMainPortAndChartsEachSecond) {
    app::LinkTestWindow window(*form, PortNames(m_ports.path().toStdString()));
    // The main window has no open port, so the start is refused and the report text tells the
    // operator why.
    EXPECT_FALSE(window.start());
    EXPECT_EQ(window.reportText(), "First connect to COM Port!");

    std::vector<linktest::FrameRecord> frames;
    for (std::uint32_t i = 0; i < 20; ++i) {
        const linktest::Micros sent = i * 100'000;
        std::optional<linktest::Micros> received;
        // Frames 0 to 9 all arrive after 40 ms. Of frames 10 to 19 only the even ones arrive,
        // after 60 ms; the odd ones keep an empty time, which means lost. That is 5 of 10, or 50%,
        // in the next second.
        if (i < 10 || i % 2 == 0) received = sent + 40'000 + (i < 10 ? 0 : 20'000);
        frames.push_back({linktest::Direction::AtoB, i, sent, received});
    }
    window.chart()->setFrames(frames, 0, 2'000'000);
    const auto& seconds = window.chart()->seconds();
    ASSERT_EQ(seconds.size(), 2U);  // the third second has only begun
    EXPECT_DOUBLE_EQ(seconds[0].deliveredPercent[0], 100.0);
    EXPECT_DOUBLE_EQ(seconds[1].deliveredPercent[0], 50.0);
    EXPECT_DOUBLE_EQ(seconds[0].latencyMs[0], 40.0);
    // Lost frames do not enter the latency: the five that arrived took 60 ms each.
    EXPECT_DOUBLE_EQ(seconds[1].latencyMs[0], 60.0);
    // A negative value keeps a direction without frames apart from one that lost them all, which
    // would stand at 0%.
    EXPECT_LT(seconds[0].deliveredPercent[1], 0);  // nothing sent B to A
    window.chart()->resize(480, 200);
    // Grabbing makes the chart paint itself, here with one direction that has no values to draw.
    EXPECT_FALSE(window.chart()->grab().isNull());
}

}  // namespace
}  // namespace vextan::test
