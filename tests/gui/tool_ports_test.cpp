#include <gtest/gtest.h>

#include <QSpinBox>
#include <chrono>
#include <fstream>
#include <string>

#include "compare_window.h"
#include "link_test_window.h"
#include "main_window_fixture.h"
#include "pairing/compare.h"
#include "program_run.h"

// The two-modem tools in the window against two emulator programs on one air, in
// real time: each window holds the second port for its run only, so the README's
// order (Compare, Make the second modem match, Link Test) runs through, and both
// ports are free for another program afterwards.

namespace vextan::test {
namespace {

using namespace std::chrono_literals;

TEST_F(MainWindowTest, CompareMakeMatchAndLinkTestRunInTurnAndLeaveBothPortsFree) {
    ScratchDir dir;
    const std::string air = (dir.path / "air").string();
    const std::string state = (dir.path / "b.state").string();
    std::ofstream(state) << "family=24\nseries=1\nID=1234\nCH=D\n";
    EmulatorRun a(withHalfSecondGuard({"--family", "24", "--air", air}));
    EmulatorRun b(withHalfSecondGuard({"--family", "24", "--air", air, "--state", state}));
    ASSERT_FALSE(a.path().empty());
    ASSERT_FALSE(b.path().empty());
    const PortNames names(m_ports.path().toStdString());

    pcList(*form, "pcPortList")->setText(a.path());
    form->connectClicked();
    ASSERT_TRUE(form->core().connection.Connected());
    form->readClicked();
    ASSERT_EQ(form->core().modemFamily, 24) << (errors.empty() ? "" : errors.back());

    app::CompareWindow compare(*form, names);
    // The main window's own port, chosen as the second one: the message names the
    // window that holds it.
    compare.secondPort().portList()->setEditText(QString::fromStdString(a.path()));
    EXPECT_FALSE(compare.compareWithModem());
    EXPECT_TRUE(compare.secondPort().lastMessage().contains(
        QStringLiteral("This program's main window holds the port")))
        << compare.secondPort().lastMessage().toStdString();

    compare.secondPort().portList()->setEditText(QString::fromStdString(b.path()));
    ASSERT_TRUE(compare.compareWithModem()) << compare.secondPort().lastMessage().toStdString();
    ASSERT_TRUE(compare.comparison());
    EXPECT_FALSE(compare.comparison()->canTalk());
    EXPECT_FALSE(compare.secondPort().connected()) << "the port is held after the comparison";

    ASSERT_TRUE(compare.makeMatch()) << compare.secondPort().lastMessage().toStdString();
    ASSERT_TRUE(compare.comparison());
    EXPECT_TRUE(compare.comparison()->canTalk());
    EXPECT_FALSE(compare.secondPort().connected()) << "the port is held after the match";

    app::LinkTestWindow link(*form, names);
    link.secondPort().portList()->setEditText(QString::fromStdString(b.path()));
    link.findChild<QSpinBox*>(QStringLiteral("frameCount"))->setValue(10);
    ASSERT_TRUE(link.start()) << link.reportText().toStdString();
    EXPECT_TRUE(link.reportText().contains(QStringLiteral("sent 10, received 10, lost 0")))
        << link.reportText().toStdString();
    EXPECT_EQ(link.verdictText(), QStringLiteral("link good"));
    EXPECT_FALSE(link.secondPort().connected()) << "the port is held after the test";

    form->disconnectClicked();
    // Another program opens and locks both ports, and finds the modems matched.
    ProgramRun cli("vextan-cli", {"compare", "port:" + a.path(), "port:" + b.path()});
    EXPECT_EQ(cli.finish(60s), 0) << cli.out() << cli.err();
}

}  // namespace
}  // namespace vextan::test
