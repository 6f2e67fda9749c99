#include <QAction>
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

QStringList actionNames(const QList<QAction*>& actions) {
    QStringList names;
    for (const QAction* a : actions) names << a->objectName();
    return names;
}

TEST_F(MainWindowTest, ToolsMenuFollowsFileWithEveryToolInItsPlace) {
    QMenuBar* bar = form->menuBar();
    auto* tools = child<QMenu>("Tools1");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->title(), "&Tools");
    EXPECT_EQ(bar->actions().indexOf(tools->menuAction()),
              bar->actions().indexOf(child<QMenu>("File1")->menuAction()) + 1);
    EXPECT_EQ(actionNames(tools->actions()),
              (QStringList{"ProvisionModems1", "CompareModems1", "LinkTest1", "ATConsole1"}));
    EXPECT_EQ(child<QAction>("CompareModems1")->text(), "Compare Modems...");
    EXPECT_EQ(child<QAction>("LinkTest1")->text(), "Link Test...");
}

TEST(ToolsMenu, KeepsItsOrderWhoeverAddsFirst) {
    guiApp();
    QMainWindow window;
    auto* file = window.menuBar()->addMenu("&File");
    file->setObjectName("File1");
    window.menuBar()->addMenu("&Help")->setObjectName("Help1");
    for (const char* name : {"ATConsole1", "LinkTest1", "ProvisionModems1", "CompareModems1"}) {
        auto* action = new QAction(name, &window);
        action->setObjectName(name);
        app::addToolsAction(window, action);
    }
    EXPECT_EQ(actionNames(app::toolsMenu(window)->actions()),
              (QStringList{"ProvisionModems1", "CompareModems1", "LinkTest1", "ATConsole1"}));
    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[1], app::toolsMenu(window)->menuAction());
}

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
    std::ofstream(path.toStdString()) << settings24("1234");
    app::CompareWindow window(*form, PortNames(m_ports.path().toStdString()));
    EXPECT_FALSE(window.compareWithFile(path));
    EXPECT_EQ(window.findChild<QLabel*>("CompareVerdict")->text(), "First read settings!");

    const auto parsed = parseSettingsFile(settings24("3332"));
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(adoptSettingsFile(*parsed, form->core()));
    ASSERT_TRUE(window.compareWithFile(path));
    auto* table = window.findChild<QTableWidget*>("CompareTable");
    bool found = false;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 1)->text() != "Network ID") continue;
        found = true;
        EXPECT_EQ(table->item(r, 0)->text(), "*!");
        EXPECT_EQ(table->item(r, 2)->text(), "0x3332");
        EXPECT_EQ(table->item(r, 3)->text(), "0x1234");
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(window.findChild<QLabel*>("CompareVerdict")
                    ->text()
                    .contains("must match: Network ID differs"));
    EXPECT_FALSE(window.findChild<QPushButton*>("MakeMatch")->isEnabled());
    EXPECT_EQ(window.findChild<QLineEdit*>("PairKey")->echoMode(), QLineEdit::Password);
}

TEST_F(MainWindowTest, LinkTestNeedsTheMainPortAndChartsEachSecond) {
    app::LinkTestWindow window(*form, PortNames(m_ports.path().toStdString()));
    EXPECT_FALSE(window.start());
    EXPECT_EQ(window.reportText(), "First connect to COM Port!");

    std::vector<linktest::FrameRecord> frames;
    for (std::uint32_t i = 0; i < 20; ++i) {
        const linktest::Micros sent = i * 100'000;
        std::optional<linktest::Micros> received;
        if (i < 10 || i % 2 == 0) received = sent + 40'000 + (i < 10 ? 0 : 20'000);
        frames.push_back({linktest::Direction::AtoB, i, sent, received});
    }
    window.chart()->setFrames(frames, 0, 2'000'000);
    const auto& seconds = window.chart()->seconds();
    ASSERT_EQ(seconds.size(), 3U);
    EXPECT_DOUBLE_EQ(seconds[0].deliveredPercent[0], 100.0);
    EXPECT_DOUBLE_EQ(seconds[1].deliveredPercent[0], 50.0);
    EXPECT_DOUBLE_EQ(seconds[0].latencyMs[0], 40.0);
    EXPECT_DOUBLE_EQ(seconds[1].latencyMs[0], 60.0);
    EXPECT_LT(seconds[0].deliveredPercent[1], 0);  // nothing sent B to A
    window.chart()->resize(480, 200);
    EXPECT_FALSE(window.chart()->grab().isNull());
}

}  // namespace
}  // namespace vextan::test
