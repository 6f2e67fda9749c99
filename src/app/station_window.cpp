/*
 * Lets the operator provision modems on several ports at once and shows the progress on one tile
 * per port. Starting reads the inputs on the GUI thread, checks them into a plan on a thread of
 * its own and posts the result back to the GUI thread, where a good plan becomes a new runner, its
 * tiles and its port holds. From then on the runner's handlers drive the window: events colour the
 * tiles, ended units fill the table and counters, and ended ports are either restarted or counted
 * towards the end of the run. Runner, tiles and restart flags share one port order, so an index
 * means the same port in each.
 */
#include "station_window.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "port_holders.h"
#include "serial/qt_port_enumerator.h"
#include "station/store_location.h"
#include "stationqt/station_runner.h"
#include "tools_menu.h"
#include "window_placement.h"

namespace vextan::app {

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

/// How a failed open in another window names this one.
const QString kHolder = QStringLiteral("Provision Modems");

/// An ISO 8601 time of the record ("2026-12-16T17:05:09.123Z") as the table shows
/// it: date and time to the second, in UTC as the heading says.
QString readableTime(const std::string& iso) {
    // A time with an offset is converted: 19:05:09+02:00 shows as 17:05:09.
    const QDateTime at = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODateWithMs);
    // Text that does not parse, an empty one included, is shown as it stands, so the table still
    // tells what the record holds.
    if (!at.isValid()) return QString::fromStdString(iso);
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

/// The tile's state line against the window's font height.
constexpr double kTileStateScale = 2.2;

/// `base` made `scale` times as high, bold. The size is taken from what the font
/// renders at, in pixels, since a font given in pixels has no point size to grow.
QFont scaledFont(const QFont& base, double scale) {
    // Adding 0.5 before the cast rounds to the nearest pixel: 13 pixels at 2.2 give 28.6, then
    // 29.1, so 29. The lower bound of 1 is there because Qt accepts only pixel sizes above zero.
    QFont font = base;
    const int pixels = QFontInfo(base).pixelSize();
    font.setPixelSize(std::max(1, static_cast<int>(pixels * scale + 0.5)));
    font.setBold(true);
    return font;
}

/// The records the table shows at most.
constexpr int kLastRecords = 50;

}  // namespace

// The widgets of one port with the name its events carry. The frame is the Qt parent of the other
// widgets, so deleting it deletes them too; the struct itself deletes nothing, which is why
// buildTiles removes the frames by hand.
struct StationWindow::Tile {
    std::string port;
    QFrame* frame = nullptr;
    QLabel* name = nullptr;
    QLabel* state = nullptr;
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* restart = nullptr;
    // The state last shown, kept so that applyEvent can tell a stop after an ended unit from other
    // stops.
    station::PortState lastState = station::PortState::Waiting;
};

// Makes one window for the life of the main window, which owns it as its Qt parent. Each use of
// the menu entry brings up that same window, with its fields and its run as they were.
void StationWindow::install(QMainWindow& window, PortNames names) {
    auto* action = new QAction(QStringLiteral("&Provision Modems..."), &window);
    action->setObjectName(QStringLiteral("provisionModemsAction"));
    addToolsAction(window, action);
    auto* station = new StationWindow(std::move(names), &window);
    station->setObjectName(QStringLiteral("StationWindow"));
    QObject::connect(action, &QAction::triggered, station, [station, &window] {
        // Placed only when hidden, so choosing the entry again does not move a window the operator
        // has put elsewhere.
        if (!station->isVisible()) placeOver(station, &window);
        station->show();
        station->raise();
        station->activateWindow();
    });
}

// The switch names each state and has no default case, so a compiler that checks enum switches can
// point out a state added later. The return after it serves only a value outside the enumerators.
QColor StationWindow::stateColour(station::PortState state) {
    switch (state) {
        case station::PortState::Waiting:
        case station::PortState::Stopped:
            return {0xCF, 0xD8, 0xDC};
        case station::PortState::Identifying:
        case station::PortState::Writing:
        case station::PortState::Verifying:
            return {0xFF, 0xC1, 0x07};
        case station::PortState::Done:
            return {0x43, 0xA0, 0x47};
        case station::PortState::Failed:
            return {0xE5, 0x39, 0x35};
    }
    return Qt::lightGray;
}

// Builds the form, the port list, the station's buttons, an empty tile area and the record table.
// Qt::Window keeps it a window of its own although it has a parent. A null `detected` selects the
// system's own port enumeration; a caller can pass another source instead.
StationWindow::StationWindow(PortNames names, QWidget* parent,
                             std::shared_ptr<const PortEnumerator> detected)
    : QWidget(parent, Qt::Window),
      m_names(std::move(names)),
      m_detected(detected ? std::move(detected) : std::make_shared<QtPortEnumerator>()) {
    setWindowTitle(QStringLiteral("Provision Modems"));
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    // Adds one captioned field with its Browse button and stores the field in the member passed by
    // reference. The button's handler runs long after this call has returned, so it captures
    // copies only.
    const auto row = [this, form](const QString& label, QLineEdit*& field, const QString& name,
                                  const QString& filter, bool save) {
        auto* line = new QHBoxLayout;
        field = new QLineEdit(this);
        field->setObjectName(name);
        auto* button = new QPushButton(QStringLiteral("Browse..."), this);
        QLineEdit* target = field;
        connect(button, &QPushButton::clicked, this,
                [this, target, label, filter, save] { browse(target, label, filter, save); });
        line->addWidget(field, 1);
        line->addWidget(button);
        auto* caption = new QLabel(label, this);
        // The buddy makes the caption's & shortcut move the focus to the field, which a separate
        // label would not do.
        caption->setBuddy(field);
        form->addRow(caption, line);
    };
    row(QStringLiteral("&Template:"), m_template, QStringLiteral("TemplateEdit"),
        QStringLiteral("Settings files (*.json)"), false);
    row(QStringLiteral("&Units file:"), m_units, QStringLiteral("UnitsEdit"),
        QStringLiteral("Units files (*.csv)"), false);
    row(QStringLiteral("&Record (file or postgresql://...):"), m_record,
        QStringLiteral("RecordEdit"), QStringLiteral("Record (*.sqlite)"), true);
    m_record->setText(text(station::defaultStoreLocation()));
    m_loop = new QCheckBox(QStringLiteral("&Loop: take the next modem on each port"), this);
    m_loop->setObjectName(QStringLiteral("loopCheck"));
    m_loop->setChecked(true);
    m_again = new QCheckBox(QStringLiteral("Provision serial numbers on record &again"), this);
    form->addRow(m_loop);
    form->addRow(m_again);
    layout->addLayout(form);

    auto* portsBox = new QGroupBox(QStringLiteral("&Ports"), this);
    auto* portsLayout = new QVBoxLayout(portsBox);
    m_ports = new QListWidget(portsBox);
    m_ports->setObjectName(QStringLiteral("portList"));
    m_ports->setMaximumHeight(110);
    portsLayout->addWidget(m_ports);
    auto* addLine = new QHBoxLayout;
    m_addPort = new QLineEdit(portsBox);
    m_addPort->setPlaceholderText(QStringLiteral("/dev/ttyUSB0 or COM3"));
    auto* add = new QPushButton(QStringLiteral("A&dd"), portsBox);
    auto* refresh = new QPushButton(QStringLiteral("Re&fresh"), portsBox);
    addLine->addWidget(m_addPort, 1);
    addLine->addWidget(add);
    addLine->addWidget(refresh);
    portsLayout->addLayout(addLine);
    layout->addWidget(portsBox);
    connect(add, &QPushButton::clicked, this, [this] {
        const QString port = m_addPort->text().trimmed();
        if (port.isEmpty()) return;
        // The list given to the constructor takes the item in and owns it. No UserRole name is set
        // here, so portName falls back to the typed text.
        auto* item = new QListWidgetItem(port, m_ports);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        m_addPort->clear();
    });
    connect(refresh, &QPushButton::clicked, this, &StationWindow::refreshPorts);

    auto* buttons = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("&Start"), this);
    m_start->setObjectName(QStringLiteral("startStation"));
    m_stop = new QPushButton(QStringLiteral("St&op"), this);
    m_stop->setObjectName(QStringLiteral("stopStation"));
    // Stop is enabled only once planned has started a run, and portEnded disables it again after
    // the last port.
    m_stop->setEnabled(false);
    m_counters = new QLabel(this);
    m_counters->setObjectName(QStringLiteral("counters"));
    m_counters->setFont(scaledFont(font(), 1.3));
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    buttons->addWidget(m_counters);
    layout->addLayout(buttons);
    // The result can be dropped here: a missing template or port is told in the status line, and
    // the other refusals mean that a check or a run is already under way.
    connect(m_start, &QPushButton::clicked, this, [this] { (void)startStation(); });
    connect(m_stop, &QPushButton::clicked, this, &StationWindow::stopStation);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("stationStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_status);

    m_tileArea = new QWidget(this);
    m_tileGrid = new QGridLayout(m_tileArea);
    layout->addWidget(m_tileArea);

    m_records = new QTableWidget(0, 6, this);
    m_records->setObjectName(QStringLiteral("lastRecords"));
    // Six headings for the six columns, in the order in which applyUnit fills its cells; a change
    // to one needs the same change in the other.
    m_records->setHorizontalHeaderLabels({QStringLiteral("Ended (UTC)"), QStringLiteral("Port"),
                                          QStringLiteral("Serial"), QStringLiteral("Unit"),
                                          QStringLiteral("Outcome"), QStringLiteral("Why")});
    m_records->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_records->horizontalHeader()->setStretchLastSection(true);
    m_records->setWordWrap(false);
    m_records->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_records->verticalHeader()->hide();
    layout->addWidget(m_records, 1);

    refreshPorts();
    updateCounters();
    resize(760, 620);
    addCloseKeys(this);
}

/// Where a check's thread posts its result: the window while it lives.
struct StationWindow::PlanReply {
    // Guards `window`. The thread holds it from reading the pointer until the call is posted, so
    // the window cannot be destroyed between the two.
    std::mutex mutex;
    StationWindow* window = nullptr;
    // Set once the thread has posted its result or found no window. It is atomic because
    // startStation and the destructor read it without the lock.
    std::atomic<bool> done{false};
};

// The order matters: first the check's thread loses its way back to the window, then the runner
// loses its handlers and is stopped and waited for, and the port holds go last, when the runner
// has finished with the ports.
StationWindow::~StationWindow() {
    if (m_planReply) {
        const std::lock_guard lock(m_planReply->mutex);
        m_planReply->window = nullptr;
    }
    // A check that waits on a record server that does not answer is not waited for:
    // it holds nothing of the window and posts to it no more.
    if (m_planner.joinable()) {
        // When done is set the thread has only to return, so the join is short. One of the two
        // calls is required, since destroying a joinable std::thread ends the program.
        if (m_planReply->done)
            m_planner.join();
        else
            m_planner.detach();
    }
    if (m_runner) {
        // Cleared before the stop, so that nothing reported while waiting runs a handler on a
        // window being destroyed; portEnded could even start a port again.
        m_runner->onEvent = nullptr;
        m_runner->onUnit = nullptr;
        m_runner->onPortEnded = nullptr;
        m_runner->stopAll();
        m_runner->waitAll();
    }
    for (const auto& tile : m_tiles) portholders::release(m_names.resolve(tile->port), kHolder);
}

// The name a port is opened by. Entries made by refreshPorts keep it in UserRole, as their text
// may also carry the slot; a typed entry has only its text.
QString StationWindow::portName(const QListWidgetItem* item) {
    const QString name = item->data(Qt::UserRole).toString();
    return name.isEmpty() ? item->text() : name;
}

// Rebuilds the list from the detected devices and the COM links, carrying the check marks over by
// opening name. For a device in a slot that name is the slot's path, so the mark stays with the
// socket even if the device gets another name.
void StationWindow::refreshPorts() {
    QStringList checked;
    for (int i = 0; i < m_ports->count(); ++i) {
        if (m_ports->item(i)->checkState() == Qt::Checked) checked << portName(m_ports->item(i));
    }
    m_ports->clear();
    // Each entry: what the list shows, and the name the station opens it by.
    std::vector<std::pair<QString, QString>> entries;
    for (const DetectedPort& port : m_detected->ports()) {
        if (port.slot.empty()) {
            entries.emplace_back(text(port.device), text(port.device));
        } else {
            // Only the last part of the slot's path is shown, while the full path stays the
            // opening name: a path ending in /1-2 shows as "(slot 1-2)".
            const std::string socket = std::filesystem::path(port.slot).filename().string();
            entries.emplace_back(text(port.device + "  (slot " + socket + ")"), text(port.slot));
        }
    }
    // The COM names the operator has linked to a device.
    std::error_code ec;
    for (int n = 1; n <= 10; ++n) {
        // Looks for com1 to com10 in the ports folder. The link itself is tested, not its target,
        // so a COM name whose device is unplugged is still listed. With the error code passed, a
        // missing folder gives false and no exception.
        const auto link = std::filesystem::path(m_names.portsDir()) / ("com" + std::to_string(n));
        if (std::filesystem::is_symlink(link, ec)) {
            entries.emplace_back(QStringLiteral("COM%1").arg(n), QStringLiteral("COM%1").arg(n));
        }
    }
    for (const auto& [shown, name] : entries) {
        auto* item = new QListWidgetItem(shown, m_ports);
        item->setData(Qt::UserRole, name);
        item->setToolTip(name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
}

void StationWindow::browse(QLineEdit* field, const QString& title, const QString& filter,
                           bool save) {
    // A save dialog also accepts a name that does not exist yet. Its overwrite question is turned
    // off because choosing only fills the field; nothing is written here.
    QString chosen = save ? QFileDialog::getSaveFileName(this, title, field->text(), filter,
                                                         nullptr, QFileDialog::DontConfirmOverwrite)
                          : QFileDialog::getOpenFileName(this, title, field->text(), filter);
    // A cancelled dialog returns an empty string, which leaves the field as it was.
    if (!chosen.isEmpty()) field->setText(chosen);
}

// Begins a start: true means only that the check is running. Whether the station started is told
// later by stationStarted, from planned. False means a run or check is under way, or an input is
// missing.
bool StationWindow::startStation() {
    if (m_runner && m_runner->anyRunning()) return false;
    if (m_planReply && !m_planReply->done) return false;
    // Everything is copied out of the widgets here, since widgets may be used only on the GUI
    // thread. Changes made to the fields during the check do not reach this run.
    station::PlanRequest request;
    request.templatePath = m_template->text().trimmed().toStdString();
    request.unitsPath = m_units->text().trimmed().toStdString();
    request.record = m_record->text().trimmed().toStdString();
    request.again = m_again->isChecked();
    const bool loop = m_loop->isChecked();
    std::vector<std::string> ports;
    for (int i = 0; i < m_ports->count(); ++i) {
        if (m_ports->item(i)->checkState() == Qt::Checked) {
            ports.push_back(portName(m_ports->item(i)).toStdString());
        }
    }
    if (request.templatePath.empty()) {
        m_status->setText(QStringLiteral("Choose a template first."));
        return false;
    }
    if (ports.empty()) {
        m_status->setText(QStringLiteral("Check at least one port."));
        return false;
    }
    // An earlier check has set done by now but may not have been joined. Assigning to a
    // std::thread that is still joinable would end the program.
    if (m_planner.joinable()) m_planner.join();
    m_start->setEnabled(false);
    // Shared by the window and the thread, so it outlives whichever goes first; a detached check
    // can still lock it after the window is gone.
    auto reply = std::make_shared<PlanReply>();
    reply->window = this;
    m_planReply = reply;
    m_planner = std::thread([reply, request, ports, loop] {
        auto plan = std::make_shared<Result<station::ProvisionPlan>>(fail({}));
        // An exception leaving a thread's function would end the program, so it becomes a failed
        // plan, whose text planned shows as the reason.
        try {
            *plan = station::planProvision(request);
        } catch (const std::exception& e) {
            *plan = fail(e.what());
        }
        const std::lock_guard lock(reply->mutex);
        if (StationWindow* window = reply->window) {
            // Queued, so planned runs in the GUI thread's event loop and not on this thread. With
            // the window as context, Qt drops the call if the window is destroyed before it is
            // delivered.
            QMetaObject::invokeMethod(
                window, [window, plan, ports, loop] { window->planned(*plan, ports, loop); },
                Qt::QueuedConnection);
        }
        reply->done = true;
    });
    return true;
}

// Takes the check's result on the GUI thread. A failed plan frees the Start button and leaves the
// previous run's tiles and counters; a good one replaces the runner and starts the ports.
void StationWindow::planned(const Result<station::ProvisionPlan>& plan,
                            const std::vector<std::string>& ports, bool loop) {
    if (!plan) {
        m_status->setText(QStringLiteral("Not started: ") + text(plan.error()));
        m_start->setEnabled(true);
        emit stationStarted(false);
        return;
    }
    station::StationConfig config;
    config.job = plan->job;
    config.units = plan->units;
    config.endless = plan->endless;
    config.record = plan->record;
    config.ports = ports;
    config.loop = loop;
    // The previous runner is destroyed before the next one is built, so two never exist side by
    // side.
    m_runner.reset();
    m_runner = std::make_unique<station::StationRunner>(std::move(config));
    // The handlers are set before startAll, so that no early event is missed. They change widgets
    // and plain members, so they must be called on the GUI thread.
    m_runner->onEvent = [this](const station::PortEvent& event) { applyEvent(event); };
    m_runner->onUnit = [this](const std::string& port, const station::UnitOutcome& outcome) {
        applyUnit(port, outcome);
    };
    m_runner->onPortEnded = [this](std::size_t index) { portEnded(index); };
    // One flag for each port, in the order of the tiles and of config.ports. Sizing it anew also
    // drops requests left from an earlier run.
    m_restart.assign(ports.size(), false);
    m_done = 0;
    m_failed = 0;
    // The tiles must exist before startAll, because applyEvent drops an event whose port has no
    // tile.
    buildTiles(ports);
    m_status->setText(QStringLiteral("Recording to ") + text(station::shownLocation(plan->record)));
    m_start->setEnabled(false);
    m_stop->setEnabled(true);
    // Held under the resolved name before the ports start, so another window's failed open can
    // name this one. The release has to resolve the same way to find the same entry.
    for (const std::string& port : ports) {
        portholders::hold(m_names.resolve(port), kHolder);
    }
    m_runner->startAll();
    updateCounters();
    emit stationStarted(true);
}

// Only asks the ports to stop. The buttons and the port holds change in portEnded, once the last
// port has ended.
void StationWindow::stopStation() {
    if (m_runner) m_runner->stopAll();
}

QString StationWindow::statusText() const { return m_status->text(); }

// Replaces the tiles with one for each port, in the given order.
void StationWindow::buildTiles(const std::vector<std::string>& ports) {
    // Deleting a frame also deletes its labels and buttons, ends their connections and takes it
    // out of the grid.
    for (auto& tile : m_tiles) delete tile->frame;
    m_tiles.clear();
    // Up to eight ports stand in two columns, more in four. With nine ports, index 5 goes to row 5
    // / 4 = 1, column 5 % 4 = 1.
    const int columns = ports.size() > 8 ? 4 : 2;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        auto tile = std::make_unique<Tile>();
        tile->port = ports[i];
        tile->frame = new QFrame(m_tileArea);
        tile->frame->setObjectName(QStringLiteral("Tile%1").arg(i + 1));
        tile->frame->setFrameShape(QFrame::StyledPanel);
        tile->frame->setAutoFillBackground(true);
        auto* box = new QVBoxLayout(tile->frame);
        tile->name = new QLabel(text(ports[i]), tile->frame);
        tile->name->setObjectName(QStringLiteral("tileName"));
        QFont bold = tile->name->font();
        bold.setBold(true);
        tile->name->setFont(bold);
        tile->state = new QLabel(tile->frame);
        tile->state->setObjectName(QStringLiteral("tileState"));
        // Read from a step away: at least twice the window's letters.
        tile->state->setFont(scaledFont(font(), kTileStateScale));
        tile->state->setWordWrap(true);
        auto* controls = new QHBoxLayout;
        tile->start = new QPushButton(QStringLiteral("Start"), tile->frame);
        tile->stop = new QPushButton(QStringLiteral("Stop"), tile->frame);
        tile->restart = new QPushButton(QStringLiteral("Restart"), tile->frame);
        controls->addWidget(tile->start);
        controls->addWidget(tile->stop);
        controls->addWidget(tile->restart);
        box->addWidget(tile->name);
        box->addWidget(tile->state);
        box->addLayout(controls);
        // The index is captured by value and is also the runner's index, as the runner's
        // configuration was given the same list of ports.
        connect(tile->start, &QPushButton::clicked, this, [this, i] {
            if (m_runner) m_runner->start(i);
        });
        connect(tile->stop, &QPushButton::clicked, this, [this, i] {
            if (m_runner) m_runner->stop(i);
        });
        connect(tile->restart, &QPushButton::clicked, this, [this, i] {
            if (!m_runner) return;
            if (m_runner->running(i)) {
                // A running port cannot simply be started again: the flag is set first, then the
                // stop is asked for, and portEnded starts the port when it has ended.
                m_restart[i] = true;
                m_runner->stop(i);
            } else {
                m_runner->start(i);
            }
        });
        m_tileGrid->addWidget(tile->frame, static_cast<int>(i) / columns,
                              static_cast<int>(i) % columns);
        // A made-up Waiting event gives the new tile its first text and colour by the same path as
        // real ones. The tile is stored before the event is applied, since applyEvent looks it up
        // in m_tiles.
        station::PortEvent waiting;
        waiting.port = ports[i];
        waiting.state = station::PortState::Waiting;
        m_tiles.push_back(std::move(tile));
        applyEvent(waiting);
    }
}

// Finds a tile by the exact port name; null when none bears it.
StationWindow::Tile* StationWindow::tileOf(const std::string& port) {
    for (auto& tile : m_tiles) {
        if (tile->port == port) return tile.get();
    }
    return nullptr;
}

void StationWindow::applyEvent(const station::PortEvent& event) {
    Tile* tile = tileOf(event.port);
    if (tile == nullptr) return;
    // A port that stops after its unit ended keeps showing the unit (green done, red
    // failed) until it starts again.
    if (event.state == station::PortState::Stopped &&
        (tile->lastState == station::PortState::Done ||
         tile->lastState == station::PortState::Failed))
        return;
    // Reached only by events that are shown. The stop skipped above leaves Done or Failed in
    // place, so a second stop is skipped as well.
    tile->lastState = event.state;
    tile->state->setText(text(event.text()));
    QPalette palette = tile->frame->palette();
    const QColor colour = stateColour(event.state);
    palette.setColor(QPalette::Window, colour);
    // lightness is the mean of the largest and smallest colour part, from 0 to 255. The grey gives
    // (220 + 207) / 2 = 213 and black letters, the green (160 + 67) / 2 = 113 and white ones.
    const QColor ink = colour.lightness() < 140 ? Qt::white : Qt::black;
    palette.setColor(QPalette::WindowText, ink);
    // The frame paints the Window colour because buildTiles turned on its background fill. The
    // labels get the palette as well, for the ink of their letters.
    tile->frame->setPalette(palette);
    tile->name->setPalette(palette);
    tile->state->setPalette(palette);
}

// Counts an ended unit and puts it at the top of the table. With the loop on, a missing modem is
// passed over unless the step was Open: a port that could not be opened still counts as failed.
void StationWindow::applyUnit(const std::string& port, const station::UnitOutcome& outcome) {
    if (outcome.noModem && outcome.step != station::Step::Open) {
        // A modem that went before it was tried is no unit.
        if (m_loop->isChecked()) return;
    }
    (outcome.provisioned ? m_done : m_failed) += 1;
    const station::Record& r = outcome.record;
    // The newest unit goes in at row 0, so the oldest is last; the loop below drops it once there
    // are more than kLastRecords rows.
    m_records->insertRow(0);
    const QStringList cells{
        readableTime(r.ended.empty() ? r.started : r.ended),
        text(port),
        text(r.serial),
        text(r.unit),
        text(std::string(station::outcomeName(outcome))),
        outcome.provisioned
            ? QString()
            : text(std::string(station::stepName(outcome.step)) + ": " + outcome.message)};
    // The table takes ownership of each item, and removeRow deletes those of the rows it drops.
    for (int c = 0; c < cells.size(); ++c) {
        m_records->setItem(0, c, new QTableWidgetItem(cells[c]));
    }
    while (m_records->rowCount() > kLastRecords) m_records->removeRow(m_records->rowCount() - 1);
    updateCounters();
}

// Called when a port's run has ended. A port marked for restart is started again; otherwise the
// whole run is over once no port is running.
void StationWindow::portEnded(std::size_t index) {
    if (!m_runner) return;
    if (index < m_restart.size() && m_restart[index]) {
        // Cleared before the start, so that the next end counts as an end and does not start the
        // port yet again.
        m_restart[index] = false;
        m_runner->start(index);
        return;
    }
    // The holds of all ports are given up together, after the last one ends; a port that finishes
    // early stays held until then.
    if (!m_runner->anyRunning()) {
        m_start->setEnabled(true);
        m_stop->setEnabled(false);
        for (const auto& tile : m_tiles) portholders::release(m_names.resolve(tile->port), kHolder);
    }
    updateCounters();
}

// "Left" comes from the runner's pool of units. It stays "-" before the first run and for an
// endless pool, which has no number to count down.
void StationWindow::updateCounters() {
    QString left = QStringLiteral("-");
    if (m_runner && !m_runner->pool().endless()) {
        left = QString::number(m_runner->pool().left());
    }
    m_counters->setText(
        QStringLiteral("Done: %1   Failed: %2   Left: %3").arg(m_done).arg(m_failed).arg(left));
}

}  // namespace vextan::app
