/*
 * Drives StationWindow through its child widgets, found by object name, and through startStation,
 * applyEvent and applyUnit, with temporary files, absent ports and a loopback socket around it. A
 * start has two stages: startStation returns false for a refusal it can see at once, and otherwise
 * the stationStarted signal later carries the result of the check. Tests that go on to a running
 * port wait for the Start button to be enabled again, which marks the end of the run, before they
 * read final results or feed in events of their own.
 */
#include "station_window.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "fake_port_enumerator.h"
#include "main_window_fixture.h"

// The provisioning station in the window: where its menu item is, what Start
// refuses, and how a port's tile and the counters show what happened.

namespace vextan::test {
namespace {

// Keeps the order of the bar, so comparing the list checks the position of each menu as well as
// its presence. Actions without a menu are passed over.
QStringList menuNames(QMenuBar* bar) {
    QStringList names;
    for (QAction* action : bar->actions()) {
        if (action->menu() != nullptr) names << action->menu()->objectName();
    }
    return names;
}

QStringList actionNames(QMenu* menu) {
    QStringList names;
    for (QAction* action : menu->actions()) names << action->objectName();
    return names;
}

TEST_F(MainWindowTest, ToolsMenuFollowsFileAndOpensTheStation) {
    EXPECT_EQ(menuNames(form->menuBar()),
              (QStringList{QStringLiteral("fileMenu"), QStringLiteral("toolsMenu"),
                           QStringLiteral("helpMenu")}));
    auto* tools = child<QMenu>("toolsMenu");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->title(), QStringLiteral("&Tools"));
    ASSERT_FALSE(tools->actions().isEmpty());
    QAction* provision = tools->actions().front();
    EXPECT_EQ(provision->objectName(), QStringLiteral("provisionModemsAction"));
    EXPECT_EQ(provision->text(), QStringLiteral("&Provision Modems..."));

    // The station window already exists, hidden, before its menu item is used; triggering the item
    // only has to show it.
    auto* station = child<app::StationWindow>("StationWindow");
    ASSERT_NE(station, nullptr);
    EXPECT_FALSE(station->isVisible());
    provision->trigger();
    EXPECT_TRUE(station->isVisible());
    EXPECT_TRUE(form->isEnabled()) << "the station window must not block the main window";
    station->hide();
}

// Other tools come into the same menu: an existing Tools menu is used, and the
// station's item stays first.
TEST(StationMenu, JoinsAnExistingToolsMenuAndStaysFirst) {
    guiApp();
    QTemporaryDir ports;
    QMainWindow window;
    auto* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    auto* tools = new QMenu(QStringLiteral("&Tools"), &window);
    tools->setObjectName(QStringLiteral("toolsMenu"));
    window.menuBar()->addMenu(tools);
    // This item is in the menu before install runs, so the station's item can come first only by
    // being inserted ahead of it, not appended.
    auto* compare = tools->addAction(QStringLiteral("Compare Modems..."));
    compare->setObjectName(QStringLiteral("compareModemsAction"));
    auto* help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));

    app::StationWindow::install(window, PortNames(ports.path().toStdString()));
    // A second Tools menu made by install would appear here as an extra entry and fail the
    // comparison.
    EXPECT_EQ(menuNames(window.menuBar()),
              (QStringList{QStringLiteral("fileMenu"), QStringLiteral("toolsMenu"),
                           QStringLiteral("helpMenu")}));
    EXPECT_EQ(actionNames(tools), (QStringList{QStringLiteral("provisionModemsAction"),
                                               QStringLiteral("compareModemsAction")}));
}

// The port list shows a USB adapter's slot, and the station opens the adapter by it:
// plugged in again under another device name, it keeps its tick and its tile.
TEST(StationPorts, AUsbPortIsListedAndOpenedByItsSlot) {
    guiApp();
    QTemporaryDir dir;
    // The enumerator is shared with the window, so the test can change the detected ports after
    // the window has been built.
    auto detected = std::make_shared<FakePortEnumerator>();
    detected->set({ftdiAdapter(), onboardUart()});
    app::StationWindow window(PortNames(dir.path().toStdString()), nullptr, detected);
    auto* list = window.findChild<QListWidget*>(QStringLiteral("portList"));
    // Ends the test on a wrong count, since item() returns null for a row that does not exist and
    // the lines below dereference it.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(),
              QStringLiteral("/dev/ttyUSB0  (slot pci-0000:00:14.0-usb-0:2:1.0-port0)"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("/dev/ttyS0"));
    list->item(0)->setCheckState(Qt::Checked);

    // The adapter comes back with the same slot but another device name, and the order of the two
    // ports is reversed. A tick remembered by row or by device name would therefore land on the
    // wrong item or be lost.
    DetectedPort replugged = ftdiAdapter();
    replugged.device = "/dev/ttyUSB3";
    detected->set({onboardUart(), replugged});
    // The button is found by its text, so the ampersand that marks its shortcut key has to be part
    // of the comparison.
    QPushButton* refresh = nullptr;
    for (auto* button : window.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Re&fresh")) refresh = button;
    }
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->text(),
              QStringLiteral("/dev/ttyUSB3  (slot pci-0000:00:14.0-usb-0:2:1.0-port0)"));
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked) << "the slot keeps its tick";

    const QString templatePath = dir.filePath(QStringLiteral("line.json"));
    QFile file(templatePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"family":868,"ATPL":2})");
    file.close();
    window.findChild<QLineEdit*>(QStringLiteral("TemplateEdit"))->setText(templatePath);
    window.findChild<QLineEdit*>(QStringLiteral("RecordEdit"))
        ->setText(dir.filePath(QStringLiteral("records.sqlite")));
    window.findChild<QCheckBox*>(QStringLiteral("loopCheck"))->setChecked(false);
    // The spy has to exist before startStation, or a signal sent during that call would be missed.
    QSignalSpy started(&window, &app::StationWindow::stationStarted);
    ASSERT_TRUE(window.startStation()) << window.statusText().toStdString();
    // wait() only sees signals that arrive after it is called, so one that is already recorded
    // must be looked for first; otherwise the test would sit out the 20 seconds and fail.
    ASSERT_TRUE(!started.isEmpty() || started.wait(20000)) << "the check did not end";
    ASSERT_TRUE(started.front().front().toBool()) << window.statusText().toStdString();
    // One port is ticked, so there is a first tile and no second. Its name is the slot, not
    // /dev/ttyUSB3.
    auto* tile = window.findChild<QFrame*>(QStringLiteral("Tile1"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(window.findChild<QFrame*>(QStringLiteral("Tile2")), nullptr);
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("tileName"))->text(),
              QString::fromStdString(replugged.slot));
    auto* start = window.findChild<QPushButton*>(QStringLiteral("startStation"));
    // Lets the port finish before the window and the temporary directory go out of scope.
    EXPECT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 20000));
}

// Compares colour channels against each other or against loose limits, so a shade can be adjusted
// without breaking the test as long as it still reads as the same colour. The three states of a
// port at work must share one colour exactly.
TEST(StationColours, AStateIsSeenFromAStepAway) {
    using station::PortState;
    const QColor waiting = app::StationWindow::stateColour(PortState::Waiting);
    const QColor busy = app::StationWindow::stateColour(PortState::Writing);
    const QColor done = app::StationWindow::stateColour(PortState::Done);
    const QColor failed = app::StationWindow::stateColour(PortState::Failed);
    EXPECT_EQ(busy, app::StationWindow::stateColour(PortState::Identifying));
    EXPECT_EQ(busy, app::StationWindow::stateColour(PortState::Verifying));
    EXPECT_GT(done.green(), done.red()) << "done is green";
    EXPECT_GT(failed.red(), failed.green()) << "failed is red";
    // QColor gives saturation from 0 to 255, so the limit of 60 is under a quarter of the range.
    EXPECT_LT(waiting.saturation(), 60) << "waiting is grey";
    EXPECT_GT(busy.red(), 200);
    EXPECT_GT(busy.green(), 150) << "at work is amber";
    EXPECT_LT(busy.blue(), 80);
}

// Gives each test its own window and directory. The template file is written but not entered in
// the window, so a test must fill in TemplateEdit itself, and tick a port through addPort, before
// a start can get past the first refusals.
class StationWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        guiApp();
        window = std::make_unique<app::StationWindow>(PortNames(m_dir.path().toStdString()));
        templatePath = m_dir.filePath(QStringLiteral("line.json"));
        QFile file(templatePath);
        // A fatal failure in SetUp keeps the test body from running on a half-prepared fixture.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"family":868,"ATPL":2})");
        file.close();
        // The record goes into the temporary directory, so each test begins without one and leaves
        // none behind.
        window->findChild<QLineEdit*>(QStringLiteral("RecordEdit"))
            ->setText(m_dir.filePath(QStringLiteral("records.sqlite")));
    }

    /// Starts the station and waits for the check of its files and record to end:
    /// whether the ports started.
    bool startAndWait() {
        // Created before the start and looked at before waiting, so the signal is caught whether
        // it comes during startStation or afterwards. The spy is local, which means each call sees
        // only its own run.
        QSignalSpy started(window.get(), &app::StationWindow::stationStarted);
        // False here and false from the signal look the same to the caller; statusText tells which
        // refusal it was.
        if (!window->startStation()) return false;
        if (started.isEmpty() && !started.wait(20000)) {
            ADD_FAILURE() << "the check did not end";
            return false;
        }
        return started.front().front().toBool();
    }

    // Adds a ticked item straight to the list, so the port need not be one the window detected or
    // one that exists. Passing the list as parent appends the item and gives the list ownership of
    // it.
    void addPort(const QString& port) {
        auto* list = window->findChild<QListWidget*>(QStringLiteral("portList"));
        auto* item = new QListWidgetItem(port, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }

    // Declared before the window because members are destroyed in reverse order: the window goes
    // first, and only then is the directory holding its files deleted.
    QTemporaryDir m_dir;
    QString templatePath;
    std::unique_ptr<app::StationWindow> window;
};

TEST_F(StationWindowTest, ABadUnitsFileIsRefusedBeforeAnyPortOpens) {
    window->findChild<QLineEdit*>(QStringLiteral("TemplateEdit"))->setText(templatePath);
    const QString units = m_dir.filePath(QStringLiteral("units.csv"));
    QFile file(units);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The heading "unit" is accepted, and the refusal expected below names the second one,
    // "colour", in row 1; the header line therefore counts as row 1.
    file.write("unit,colour\na,red\n");
    file.close();
    window->findChild<QLineEdit*>(QStringLiteral("UnitsEdit"))->setText(units);
    // Without a ticked port the start would be refused for that reason, and the units file would
    // not be what the test measures.
    addPort(QStringLiteral("/dev/nonexistent-vextan-port"));
    EXPECT_FALSE(startAndWait());
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("Not started: ") + units +
                                                QStringLiteral(": row 1, column \"colour\"")))
        << window->statusText().toStdString();
    // No tile was made, so the refusal came before the ports were set up.
    EXPECT_EQ(window->findChild<QFrame*>(QStringLiteral("Tile1")), nullptr);
}

/// A port on the loopback that takes connections (the kernel does) and never
/// answers; closing it resets the connections it holds.
class SilentServer {
public:
    // Leaves the port number in the address at zero, so the kernel picks a free one, and
    // getsockname reads back which it was. The steps run in order and stop at the first that
    // fails; the socket is then closed and port() stays 0, which the user of the class has to
    // check.
    SilentServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            close();
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { close(); }
    // A copy would hold the same descriptor and close it a second time, perhaps after the number
    // had been given to something else.
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    [[nodiscard]] int port() const { return m_port; }
    // May be called more than once: the descriptor is set to -1 after closing, so the destructor
    // does nothing when a test has already closed the server.
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// The record is checked off the GUI thread: while its server takes the connection
// and says nothing, the window goes on handling events with Start disabled; when the
// server goes away, the run is refused with the reason.
TEST_F(StationWindowTest, TheWindowStaysLiveWhileTheRecordServerDoesNotAnswer) {
    SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    window->findChild<QLineEdit*>(QStringLiteral("TemplateEdit"))->setText(templatePath);
    window->findChild<QLineEdit*>(QStringLiteral("RecordEdit"))
        ->setText(QStringLiteral("postgresql://vextan@127.0.0.1:%1/vextan").arg(silent.port()));
    addPort(QStringLiteral("/dev/nonexistent-vextan-port"));
    QSignalSpy started(window.get(), &app::StationWindow::stationStarted);
    bool fired = false;
    // The timer's callback runs only when the GUI thread handles events, so its firing shows that
    // the thread is free while the check waits for the server.
    QTimer::singleShot(50, window.get(), [&fired] { fired = true; });
    ASSERT_TRUE(window->startStation());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 2000)) << "the GUI thread was held";
    // No result yet means the check is still pending, which the next two expectations rely on:
    // Start is disabled, and a direct call to startStation is refused as well.
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("startStation"))->isEnabled());
    EXPECT_FALSE(window->startStation()) << "a second check while one runs";
    // Must come after the checks above, because it resets the pending connection and so brings the
    // check to its end.
    silent.close();
    ASSERT_TRUE(started.wait(20000));
    EXPECT_FALSE(started.front().front().toBool());
    EXPECT_TRUE(window->statusText().startsWith(
        QStringLiteral("Not started: the record cannot be opened: ")))
        << window->statusText().toStdString();
    // A refused start has to give the button back, or the user could not try again with another
    // record.
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("startStation"))->isEnabled());
    EXPECT_EQ(window->findChild<QFrame*>(QStringLiteral("Tile1")), nullptr);
}

// Fixes the order of the checks as well as their texts: with both template and port missing, the
// template is reported, and the port is asked for only once a template has been entered.
TEST_F(StationWindowTest, NoTemplateOrNoPortIsRefused) {
    EXPECT_FALSE(window->startStation());
    EXPECT_EQ(window->statusText(), QStringLiteral("Choose a template first."));
    window->findChild<QLineEdit*>(QStringLiteral("TemplateEdit"))->setText(templatePath);
    EXPECT_FALSE(window->startStation());
    EXPECT_EQ(window->statusText(), QStringLiteral("Check at least one port."));
}

// A port that cannot be opened turns its tile red with the reason, counts as failed,
// and the station can be started again once every port has ended.
TEST_F(StationWindowTest, APortThatCannotBeOpenedTurnsItsTileRed) {
    window->findChild<QLineEdit*>(QStringLiteral("TemplateEdit"))->setText(templatePath);
    window->findChild<QCheckBox*>(QStringLiteral("loopCheck"))->setChecked(false);
    addPort(QStringLiteral("/dev/nonexistent-vextan-port"));
    ASSERT_TRUE(startAndWait()) << window->statusText().toStdString();
    auto* tile = window->findChild<QFrame*>(QStringLiteral("Tile1"));
    ASSERT_NE(tile, nullptr);
    // The labels and the button are looked up once and read again later, so the run must update
    // these same widgets and not replace them.
    auto* state = tile->findChild<QLabel*>(QStringLiteral("tileState"));
    auto* start = window->findChild<QPushButton*>(QStringLiteral("startStation"));
    EXPECT_FALSE(start->isEnabled());
    // The button comes back only when the run is over, so the state, colour, counters and table
    // below are read after the last change to them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 20000));
    EXPECT_TRUE(state->text().startsWith(QStringLiteral("failed at open: ")))
        << state->text().toStdString();
    EXPECT_EQ(tile->palette().color(QPalette::Window),
              app::StationWindow::stateColour(station::PortState::Failed));
    // No units file was entered in this test, so there is no number of units left to show and a
    // dash stands in its place.
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("counters"))->text(),
              QStringLiteral("Done: 0   Failed: 1   Left: -"));
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("lastRecords"));
    // A failed attempt gets a row in the table too, with the port in column 1 and the result in
    // column 4.
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("/dev/nonexistent-vextan-port"));
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("failed"));
}

// Feeds hand-made events to a tile left over from a real run. The run has to start first because
// it creates the tile, and has to end first so that its own events cannot overwrite the ones
// applied here.
TEST_F(StationWindowTest, EachStateShowsItsTextOnTheTile) {
    window->findChild<QLineEdit*>(QStringLiteral("TemplateEdit"))->setText(templatePath);
    addPort(QStringLiteral("/dev/nonexistent-vextan-port"));
    ASSERT_TRUE(startAndWait());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window->findChild<QPushButton*>(QStringLiteral("startStation"))->isEnabled();
        },
        20000));
    auto* state = window->findChild<QFrame*>(QStringLiteral("Tile1"))
                      ->findChild<QLabel*>(QStringLiteral("tileState"));
    station::PortEvent event;
    // Must be the name the tile was started with, as the event carries nothing else that says
    // which port it belongs to.
    event.port = "/dev/nonexistent-vextan-port";
    event.state = station::PortState::Writing;
    event.step = 3;
    event.steps = 7;
    window->applyEvent(event);
    EXPECT_EQ(state->text(), QStringLiteral("writing 3 of 7"));
    // The same event object is used again, so step 3 and steps 7 are still set; the text for a
    // finished unit must leave them out.
    event.state = station::PortState::Done;
    event.serial = "13A20040A1B201";
    event.unit = "north-1";
    window->applyEvent(event);
    EXPECT_EQ(state->text(), QStringLiteral("done: 13A20040A1B201 north-1"));
}

/// How many rows of pixels the label's text covers, drawn as the label draws it.
int inkRows(QLabel* label) {
    // Draws the label with its text and again with none, then counts the rows in which the two
    // pictures differ. Background and frame are the same in both and cancel out, so only the
    // letters are measured. The text is put back before returning.
    const QString text = label->text();
    const QImage with = label->grab().toImage();
    label->setText(QString());
    const QImage without = label->grab().toImage();
    label->setText(text);
    int rows = 0;
    // The label may change size when its text is removed, so the loops stay within the area both
    // pictures cover; reading a pixel outside an image is invalid.
    for (int y = 0; y < std::min(with.height(), without.height()); ++y) {
        for (int x = 0; x < std::min(with.width(), without.width()); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                // One differing pixel is enough for a row, and leaving the inner loop keeps the
                // row from being counted twice.
                ++rows;
                break;
            }
        }
    }
    return rows;
}

/// The same, for `text` in the window's own font.
int inkRowsInWindowFont(QWidget* window, const QString& text) {
    QLabel plain(text);
    plain.setFont(window->font());
    // The label has no parent or layout to size it, so it must take the size of its text before it
    // is drawn.
    plain.adjustSize();
    return inkRows(&plain);
}

// The tiles are read from a step away: the state line in letters at least twice the
// window's, the counters at least the window's, and a unit that is done stays green
// with its serial and unit when its port stops, until the port starts again.
TEST_F(StationWindowTest, TilesReadFromAStepAwayAndKeepTheFinishedUnit) {
    window->findChild<QLineEdit*>(QStringLiteral("TemplateEdit"))->setText(templatePath);
    window->findChild<QCheckBox*>(QStringLiteral("loopCheck"))->setChecked(false);
    addPort(QStringLiteral("/dev/nonexistent-vextan-port"));
    // The sizes measured further down come from drawn labels, so the window is shown to have its
    // layout applied.
    window->show();
    ASSERT_TRUE(startAndWait());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window->findChild<QPushButton*>(QStringLiteral("startStation"))->isEnabled();
        },
        20000));
    auto* tile = window->findChild<QFrame*>(QStringLiteral("Tile1"));
    ASSERT_NE(tile, nullptr);
    auto* state = tile->findChild<QLabel*>(QStringLiteral("tileState"));
    station::PortEvent event;
    event.port = "/dev/nonexistent-vextan-port";
    event.state = station::PortState::Done;
    event.serial = "13A20040A1B201";
    event.unit = "north-1";
    window->applyEvent(event);
    // Only the state changes; serial and unit stay in the event. The tile must go on showing the
    // finished unit and its green instead of the stop.
    event.state = station::PortState::Stopped;
    window->applyEvent(event);
    EXPECT_EQ(state->text(), QStringLiteral("done: 13A20040A1B201 north-1"));
    EXPECT_EQ(tile->palette().color(QPalette::Window),
              app::StationWindow::stateColour(station::PortState::Done));

    const int stateRows = inkRows(state);
    // The same text is measured in both fonts, so the difference in rows comes from letter size
    // and not from which letters have tails or tall strokes.
    const int plainRows = inkRowsInWindowFont(window.get(), state->text());
    // Guards the comparison below: if nothing were drawn, both counts would be 0 and 0 >= 2 * 0
    // would pass. With 10 plain rows, the state line needs at least 20.
    ASSERT_GT(plainRows, 3);
    EXPECT_GE(stateRows, 2 * plainRows) << stateRows << " rows against " << plainRows;
    auto* counters = window->findChild<QLabel*>(QStringLiteral("counters"));
    EXPECT_GE(inkRows(counters), inkRowsInWindowFont(window.get(), counters->text()));
    // The ink on the tile reads against the tile's colour.
    const QColor ink = state->palette().color(QPalette::WindowText);
    const QColor ground = tile->palette().color(QPalette::Window);
    // Lightness runs from 0 to 255. The absolute difference allows dark letters on a light tile as
    // well as light letters on a dark one.
    EXPECT_GE(std::abs(ink.lightness() - ground.lightness()), 100);

    // The port starts again: the tile shows the new state.
    event.state = station::PortState::Identifying;
    window->applyEvent(event);
    EXPECT_EQ(state->text(), QStringLiteral("identifying"));
    EXPECT_EQ(tile->palette().color(QPalette::Window),
              app::StationWindow::stateColour(station::PortState::Identifying));
    window->hide();
}

// The record table's times read as dates and times, whole, at the start size.
TEST_F(StationWindowTest, TheRecordTableShowsWholeReadableTimes) {
    station::UnitOutcome outcome;
    outcome.provisioned = true;
    outcome.record.serial = "13A20040A1B201";
    outcome.record.unit = "north-1";
    // Start and end differ, so the table shows which of them it uses. The end, 17:05:09.123,
    // appears as 17:05:09: the T becomes a space, and the fraction and the Z are dropped.
    outcome.record.started = "2026-12-16T17:05:01.250Z";
    outcome.record.ended = "2026-12-16T17:05:09.123Z";
    window->show();
    // The outcome is applied directly, without a run, so the row does not depend on any port
    // having been started.
    window->applyUnit("/dev/ttyUSB0", outcome);
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("lastRecords"));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("2026-12-16 17:05:09"));
    // Lets pending layout work happen before the column is measured.
    QApplication::processEvents();
    // The column must be at least as wide as the text in the table's own font, or the time would
    // be cut short.
    EXPECT_GE(table->columnWidth(0),
              table->fontMetrics().horizontalAdvance(table->item(0, 0)->text()));
    window->hide();
}

}  // namespace
}  // namespace vextan::test
