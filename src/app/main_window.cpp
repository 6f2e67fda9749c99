#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <atomic>
#include <deque>
#include <optional>
#include <stdexcept>

#include "about_window.h"
#include "app_style.h"
#include "at_console_window.h"
#include "compare_window.h"
#include "family_panel.h"
#include "gui_fields.h"
#include "help_window.h"
#include "hex_edit.h"
#include "link_test_window.h"
#include "pair_tools.h"
#include "port_holders.h"
#include "port_list.h"
#include "port_thread.h"
#include "procedures/procedures.h"
#include "recovery/recovery.h"
#include "registers/core.h"
#include "registers/failure_text.h"
#include "registers/settings_export.h"
#include "registers/settings_file.h"
#include "registers/tables.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_port_enumerator.h"
#include "serial/qt_serial_port.h"
#include "station_window.h"
#include "text_codec.h"
#include "tools_menu.h"
#include "ui_mainwindow.h"
#include "widget_fields.h"
#include "window_placement.h"

namespace vextan::app {

namespace {

/// How a failed open in another window names this one.
const QString kMainHolder = QStringLiteral("main");

/// Thrown into a procedure that waits while the program ends, so that it stops at
/// once instead of carrying on against a closed port.
class ProgramEnding : public std::runtime_error {
public:
    ProgramEnding() : std::runtime_error("The program is ending") {}
};

/// The pump the procedures wait with: the Qt pump, ended by ProgramEnding once the
/// program is ending. The exception is raised after the event pass has returned,
/// in the procedure's own frame, never inside Qt's event dispatch.
class EndingPump : public EventPump {
public:
    EndingPump(EventPump& inner, const std::atomic<bool>& ending)
        : m_inner(inner), m_ending(ending) {}
    void pumpOnce() override {
        if (m_ending) throw ProgramEnding();
        m_inner.pumpOnce();
        if (m_ending) throw ProgramEnding();
    }

private:
    EventPump& m_inner;
    const std::atomic<bool>& m_ending;
};

/// A cursor shape over every window of the program for as long as it lives; the one
/// before comes back on every way out, an exception's included.
class OverrideCursor {
public:
    explicit OverrideCursor(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(shape); }
    ~OverrideCursor() { QGuiApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor&) = delete;
    OverrideCursor& operator=(const OverrideCursor&) = delete;
};

/// What lives on the port thread: the port, its pump and the Core over them. Made and
/// ended there.
struct PortSide {
    PortSide(std::unique_ptr<SerialPort> made, const std::atomic<bool>& ending, Window& window,
             Fields& fields, PortNames names)
        : port(std::move(made)), endingPump(qtPump, ending) {
        core = std::make_unique<Core>(*port, endingPump, window, fields, std::move(names));
        qtPump.setTickHandler([this] { core->channel.onTick(); });
    }
    ~PortSide() { qtPump.setTickHandler({}); }
    PortSide(const PortSide&) = delete;
    PortSide& operator=(const PortSide&) = delete;

    std::unique_ptr<SerialPort> port;
    QtEventPump qtPump;
    EndingPump endingPump;
    std::unique_ptr<Core> core;
    /// How many of the window's jobs are under way, nested ones included.
    int jobs = 0;
};

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

/// A force-mode menu item and what it sends: the mode, by the commands of the first
/// family whose record names the item.
struct ForceItem {
    QAction* action;
    InterfaceMode mode;
    std::int32_t family;
};

std::vector<ForceItem> forceItems(const QObject& window) {
    std::vector<ForceItem> items;
    for (const Family& family : families()) {
        for (const auto& [name, mode] : {std::pair{family.force.rs485Item, InterfaceMode::RS485},
                                         std::pair{family.force.rs422Item, InterfaceMode::RS422}}) {
            auto* action = name.empty() ? nullptr : window.findChild<QAction*>(latin1(name));
            const bool known =
                std::any_of(items.begin(), items.end(),
                            [action](const ForceItem& i) { return i.action == action; });
            if (action != nullptr && !known) items.push_back({action, mode, family.code});
        }
    }
    return items;
}

}  // namespace

/// The window's adapters, the fields the procedures see, and what talks to the
/// modem, in the order they depend on each other. The adapters are made from the
/// tables: each control the procedures work with is found by its name in the form.
struct MainWindow::Parts {
    Parts(MainWindow& window, PortNames names, const std::atomic<bool>& ending,
          PortFactory makePort)
        : pcPort(find<QComboBox>(window, "pcPortList")),
          pcBaud(find<QComboBox>(window, "pcBaudList")),
          pcParity(find<QComboBox>(window, "pcParityList")),
          pcFlow(find<QComboBox>(window, "pcFlowList")),
          guiWindow(thread, window) {
        for (const ControlRow& row : windowControls()) {
            switch (row.kind) {
                case ControlKind::Control:
                    fields.add(std::string(row.name),
                               controls.emplace_back(find<QWidget>(window, row.name)));
                    break;
                case ControlKind::Label:
                    fields.add(std::string(row.name),
                               labels.emplace_back(find<QLabel>(window, row.name)));
                    break;
                case ControlKind::Button:
                    fields.add(std::string(row.name),
                               buttons.emplace_back(find<QAbstractButton>(window, row.name)));
                    break;
                case ControlKind::List:
                    fields.add(std::string(row.name),
                               lists.emplace_back(find<QComboBox>(window, row.name)));
                    break;
                case ControlKind::Hex:
                    fields.add(std::string(row.name),
                               hexes.emplace_back(find<HexEdit>(window, row.name)));
                    break;
            }
        }
        guiFields = std::make_unique<GuiFields>(thread, fields);
        thread.runAndWait([&] {
            std::unique_ptr<SerialPort> port =
                makePort ? makePort() : std::make_unique<QtSerialPort>();
            side = std::make_unique<PortSide>(std::move(port), ending, guiWindow,
                                              guiFields->fields(), std::move(names));
        });
    }

    /// Ends what lives on the port thread, there, once no job of the window runs (a job
    /// that waits ends at its next pass, the program ending), then the thread.
    void end() {
        bool ended = side == nullptr;
        while (!ended) {
            thread.runAndWait([&] {
                if (side->jobs > 0) return;
                side.reset();
                ended = true;
            });
        }
        thread.stop();
    }

    /// The form's widget of that class and name; a table that names a control the
    /// form does not have is a fault of the program.
    template <class Widget>
    static Widget* find(const MainWindow& window, std::string_view name) {
        auto* widget = window.findChild<Widget*>(
            QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        if (widget == nullptr) {
            throw std::logic_error("the window has no control named " + std::string(name));
        }
        return widget;
    }

    std::deque<WidgetControl> controls;
    std::deque<WidgetLabel> labels;
    std::deque<WidgetButton> buttons;
    std::deque<ComboListField> lists;
    std::deque<HexEditField> hexes;
    Fields fields;
    /// The PC settings lists: a view of the connection's PC line, on the GUI thread.
    ComboListField pcPort;
    ComboListField pcBaud;
    ComboListField pcParity;
    ComboListField pcFlow;

    PortThread thread;
    std::unique_ptr<GuiFields> guiFields;
    GuiWindow guiWindow;
    std::unique_ptr<PortSide> side;
};

MainWindow::MainWindow(PortNames names, QWidget* parent, PortFactory makePort)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>()) {
    m_ui->setupUi(this);
    // A family whose panel or force-mode items the form does not draw gets them built
    // from its record, before anything looks them up by name.
    buildMissingPanels(*this);
    addMissingForceItems(*this, *m_ui->helpMenu);
    // The form sets some fonts by style sheet; they hold only once polished, and
    // sizes are taken from them before the window is first shown.
    ensurePolished();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The window starts at the form's client area, its smallest size, with the menu
    // bar on top; enlarged, the communication window takes the room gained.
    centralWidget()->installEventFilter(this);
    resize(minimumSizeHint());
    setPictures();
    for (QComboBox* list : findChildren<QComboBox*>()) fitItemsToField(list);
    StationWindow::install(*this, names);
    installPairTools(*this, names);
    m_parts = std::make_unique<Parts>(*this, std::move(names), m_ending, std::move(makePort));
    addToolsMenu();
    connectEvents();
    keepMenuKeys();
    DetectedPortList::attach(this, std::make_shared<QtPortEnumerator>());
    startUp();
}

MainWindow::~MainWindow() {
    // Whatever the way out, the port is closed and its thread joined before the
    // window goes.
    m_ending = true;
    // The tool windows' second ports live on the port thread too: they go first.
    for (QDialog* tool : findChildren<QDialog*>()) {
        if (qobject_cast<CompareWindow*>(tool) != nullptr ||
            qobject_cast<LinkTestWindow*>(tool) != nullptr) {
            delete tool;
        }
    }
    m_parts->thread.stopAnswering();
    m_parts->end();
    m_parts.reset();
}

void MainWindow::setSecondaryWindows(AboutWindow* about, HelpWindow* help) {
    m_about = about;
    m_help = help;
}

void MainWindow::setBoxHook(BoxHook hook) { m_boxHook = std::move(hook); }

Core& MainWindow::core() { return *m_parts->side->core; }

bool MainWindow::runOnPort(const std::function<void(Core&)>& job) {
    PortSide* side = m_parts->side.get();
    // Called from a call that the port thread waits for (a handler under a box that a
    // procedure shows), the job could not start before that call ends: it is refused,
    // as a second exchange is.
    if (side == nullptr || m_ending || m_parts->thread.inCall()) return false;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_parts->thread.post([this, side, job, ended] {
        ++side->jobs;
        try {
            job(*side->core);
        } catch (...) {
            // The jobs run their work through Core::run or Core::guarded; what is left
            // (the window ending under them) ends the job here.
        }
        *ended = true;
        // Also wakes the GUI thread's wait below.
        QMetaObject::invokeMethod(this, &MainWindow::portJobEnded, Qt::QueuedConnection);
        --side->jobs;
    });
    // The window stays live meanwhile: these passes of the event loop take the port
    // thread's calls, repaint, and take the operator's Cancel, Disconnect and Exit.
    // Each sleeps until an event arrives; the job's end is one.
    while (!*ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // What the job told the window before it ended (the end of its exchange among
    // it) is done before the handler goes on; so is what the port signalled meanwhile
    // (the lamps), which the loop above may not have taken yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    m_parts->thread.runPendingCalls();
    return *ended;
}

void MainWindow::onGui(const std::function<void()>& call) { m_parts->thread.ask(call); }

PortThread& MainWindow::portThread() { return m_parts->thread; }

void MainWindow::cancelExchange() {
    PortSide* side = m_parts->side.get();
    if (side != nullptr) m_parts->thread.post([side] { side->core->channel.requestCancel(); });
}

Fields& MainWindow::fields() { return m_parts->fields; }

SerialPort& MainWindow::serialPort() { return *m_parts->side->port; }

void MainWindow::setPictures() {
    QStyle* s = style();
    m_ui->exitTool->setIcon(readableIcon(s->standardIcon(QStyle::SP_DialogCloseButton), palette()));
    m_ui->aboutTool->setIcon(s->standardIcon(QStyle::SP_MessageBoxInformation));
    m_ui->connectButton->setIcon(s->standardIcon(QStyle::SP_DialogApplyButton));
    m_ui->disconnectButton->setIcon(s->standardIcon(QStyle::SP_DialogCancelButton));
    m_ui->readButton->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
    m_ui->writeButton->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
    m_ui->restoreButton->setIcon(s->standardIcon(QStyle::SP_BrowserReload));
    for (const Family& family : families()) {
        if (family.helpButton.empty()) continue;
        Parts::find<QAbstractButton>(*this, family.helpButton)
            ->setIcon(s->standardIcon(QStyle::SP_DialogHelpButton));
    }
    m_ui->exitAction->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));
    for (const ForceItem& force : forceItems(*this)) {
        force.action->setIcon(s->standardIcon(QStyle::SP_DriveNetIcon));
    }
    m_ui->discoverAction->setIcon(s->standardIcon(QStyle::SP_FileDialogContentsView));
    m_ui->aboutAction->setIcon(s->standardIcon(QStyle::SP_MessageBoxInformation));
    m_ui->openSettingsAction->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
    m_ui->saveSettingsAsAction->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    m_ui->verifySettingsAction->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_ui->applySettingsFileAction->setIcon(s->standardIcon(QStyle::SP_DialogApplyButton));
}

void MainWindow::connectEvents() {
    Ui::MainWindow& ui = *m_ui;
    connect(ui.exitAction, &QAction::triggered, this, &MainWindow::exitClicked);
    connect(ui.exitTool, &QToolButton::clicked, this, &MainWindow::exitToolClicked);
    connect(ui.aboutAction, &QAction::triggered, this, &MainWindow::aboutClicked);
    connect(ui.aboutTool, &QToolButton::clicked, this, &MainWindow::aboutToolClicked);
    connect(ui.connectButton, &QPushButton::clicked, this, &MainWindow::connectClicked);
    connect(ui.disconnectButton, &QPushButton::clicked, this, &MainWindow::disconnectClicked);
    for (QComboBox* list : {ui.pcPortList, ui.pcBaudList, ui.pcParityList, ui.pcFlowList}) {
        // Only what the operator does: the program's own changes come from the line.
        connect(list, &QComboBox::activated, this, &MainWindow::pcLineEdited);
        if (QLineEdit* edit = list->lineEdit())
            connect(edit, &QLineEdit::textEdited, this, &MainWindow::pcLineEdited);
    }
    connect(ui.readButton, &QPushButton::clicked, this, &MainWindow::readClicked);
    connect(ui.writeButton, &QPushButton::clicked, this, &MainWindow::writeClicked);
    connect(ui.restoreButton, &QPushButton::clicked, this, &MainWindow::restoreClicked);
    // Each panel's broadcast and help buttons, by the names its family's record gives.
    for (const Family& family : families()) {
        const std::int32_t code = family.code;
        connect(Parts::find<QAbstractButton>(*this, family.broadcast), &QAbstractButton::clicked,
                this, [this, code] { broadcastClick(code); });
        if (family.helpButton.empty()) continue;
        connect(Parts::find<QAbstractButton>(*this, family.helpButton), &QAbstractButton::clicked,
                this, [this, code] { helpClick(code); });
    }
    // The force-mode items by the names the records give; families that share their
    // commands share an item.
    for (const ForceItem& force : forceItems(*this)) {
        const InterfaceMode mode = force.mode;
        const std::int32_t family = force.family;
        connect(force.action, &QAction::triggered, this,
                [this, mode, family] { forceMode(mode, family); });
    }
    connect(ui.discoverAction, &QAction::triggered, this, &MainWindow::discoverClicked);
    connect(ui.openSettingsAction, &QAction::triggered, this, &MainWindow::openSettingsClicked);
    connect(ui.saveSettingsAsAction, &QAction::triggered, this, &MainWindow::saveSettingsAsClicked);
    connect(ui.verifySettingsAction, &QAction::triggered, this, &MainWindow::verifySettingsClicked);
    connect(ui.applySettingsFileAction, &QAction::triggered, this,
            &MainWindow::applySettingsFileClicked);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setObjectName(QStringLiteral("panelHelpKey"));
    connect(help, &QShortcut::activated, this, &MainWindow::showPanelHelp);
    ui.communicationLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.communicationLog, &QWidget::customContextMenuRequested, this,
            &MainWindow::showLogMenu);

    // The port lives on the port thread: what it signals reaches the lamps and the
    // error box on this one, queued.
    Parts& parts = *m_parts;
    auto* port = dynamic_cast<QtSerialPort*>(parts.side->port.get());
    if (port == nullptr) return;
    connect(port, &QtSerialPort::txChanged, ui.txLight, &ComLed::setLit);
    connect(port, &QtSerialPort::rxChanged, ui.rxLight, &ComLed::setLit);
    connect(port, &QtSerialPort::openChanged, ui.portOpenLight, &ComLed::setLit);
    PortThread& thread = parts.thread;
    connect(
        port, &QtSerialPort::openChanged, port,
        [port, &thread](bool open) {
            thread.tell([open, device = port->device()] {
                if (open)
                    portholders::hold(device, kMainHolder);
                else
                    portholders::release(device, kMainHolder);
            });
        },
        Qt::DirectConnection);
    connect(port, &QtSerialPort::listenerFailed, this, [this](const QByteArray& message) {
        errorBox(errorBoxText(
            std::string_view(message.constData(), static_cast<std::size_t>(message.size()))));
    });
}

void MainWindow::startUp() {
    PortSide* side = m_parts->side.get();
    m_parts->thread.runAndWait([side] { side->core->startUp(); });
}

void MainWindow::addToolsMenu() {
    auto* console = new QAction(QStringLiteral("&AT Console..."), this);
    console->setObjectName(QStringLiteral("atConsoleAction"));
    console->setMenuRole(QAction::NoRole);
    console->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    addToolsAction(*this, console);
    connect(console, &QAction::triggered, this, &MainWindow::atConsoleClicked);
}

void MainWindow::keepMenuKeys() {
    // An edit field claims the keys it has a use for, Ctrl+E (end of line) among
    // them, before a menu's shortcut sees them; the menus' keys stay the menus'.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->installEventFilter(this);
    // An editable list hands the key to its edit field itself, past that field's
    // filters.
    for (QComboBox* list : findChildren<QComboBox*>()) list->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize) layoutCommunicationWindow();
    if (event->type() == QEvent::ShortcutOverride &&
        (qobject_cast<QLineEdit*>(watched) != nullptr ||
         qobject_cast<QComboBox*>(watched) != nullptr)) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const QAction* action : findChildren<QAction*>()) {
            if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
                // Not claimed: the key goes on to the menu's shortcut.
                event->ignore();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::layoutCommunicationWindow() {
    // The form's places at its own size: the group below the panels, the text inside
    // its frame. Every other control keeps its place.
    constexpr int kTop = 467;
    constexpr int kMemoLeft = 2;
    constexpr int kMemoTop = 14;
    const QSize area = centralWidget()->size();
    QGroupBox* group = m_ui->communicationGroup;
    group->setGeometry(0, kTop, area.width(), area.height() - kTop);
    m_ui->communicationLog->setGeometry(kMemoLeft, kMemoTop, group->width() - 2 * kMemoLeft,
                                        group->height() - kMemoTop - kMemoLeft);
}

void MainWindow::appendLine(std::string_view line) {
    // A logged command carries the carriage return it is sent with; the text control
    // would break the line there and show an empty line after the command.
    if (line.ends_with('\r')) line.remove_suffix(1);
    logLine(fromCp1252(line));
}

void MainWindow::logLine(const QString& line) {
    m_ui->communicationLog->appendPlainText(line);
    QScrollBar* bar = m_ui->communicationLog->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void MainWindow::showBox(BoxKind kind, const QString& text) {
    if (m_ending || m_signalled) return;
    if (m_boxHook) {
        m_boxHook(kind, text);
        return;
    }
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, kAppTitle,
                    text, QMessageBox::Ok, this);
    // A box shown while a procedure runs under the busy cursor waits for the operator.
    std::optional<OverrideCursor> pointer;
    if (QGuiApplication::overrideCursor() != nullptr) pointer.emplace(Qt::ArrowCursor);
    box.exec();
}

void MainWindow::messageBox(std::string_view text) { showBox(BoxKind::Message, fromCp1252(text)); }

void MainWindow::errorBox(std::string_view text) {
    QString shown = fromCp1252(text);
    // A port that this program holds in another window is named by that window.
    // (Asked from the port thread, which waits meanwhile.)
    const auto* port = dynamic_cast<const QtSerialPort*>(m_parts->side->port.get());
    if (port != nullptr && !port->isOpen() &&
        shown.startsWith(QStringLiteral("Unable to open com port"))) {
        shown = portholders::withHolder(shown, port->device(), kMainHolder);
    }
    showBox(BoxKind::Error, shown);
}

void MainWindow::exchangeRunning(bool running) {
    m_exchangeRunning = running;
    if (m_ending) return;
    if (!running && m_signalled) {
        // The exchange has unwound: the program ends from the event loop.
        QMetaObject::invokeMethod(this, &MainWindow::endProgram, Qt::QueuedConnection);
    }
    const bool enabled = !running;
    for (QPushButton* button : {m_ui->readButton, m_ui->writeButton, m_ui->restoreButton}) {
        button->setEnabled(enabled);
    }
    for (const ForceItem& force : forceItems(*this)) force.action->setEnabled(enabled);
    for (QAction* item :
         {m_ui->discoverAction, m_ui->verifySettingsAction, m_ui->applySettingsFileAction}) {
        item->setEnabled(enabled);
    }
}

void MainWindow::showPcLine(const PcLine& line) {
    Parts& parts = *m_parts;
    parts.pcPort.setText(line.port);
    parts.pcBaud.setText(line.baud);
    parts.pcParity.setText(line.parity);
    parts.pcFlow.setText(line.flow);
}

void MainWindow::showConnected(bool connected) {
    m_ui->connectButton->setVisible(!connected);
    m_ui->disconnectButton->setVisible(connected);
}

PcLine MainWindow::listedPcLine() const {
    const Parts& parts = *m_parts;
    return {parts.pcPort.text(), parts.pcBaud.text(), parts.pcParity.text(), parts.pcFlow.text()};
}

void MainWindow::pcLineEdited() {
    PortSide* side = m_parts->side.get();
    if (side == nullptr || m_ending) return;
    m_parts->thread.post([side, line = listedPcLine()] { side->core->connection.takeLine(line); });
}

void MainWindow::closeDown() {
    // The console leaves command mode before the port closes.
    if (m_console != nullptr && m_console->inCommandMode()) m_console->close();
    // At once, inside an exchange's wait if one runs, as a click would. The program is
    // ending from here on, so that the exchange ends at the very pass that closes the
    // port: a procedure that reopens the port itself (discovery) must not go on to
    // open it again.
    m_ending = true;
    PortSide* side = m_parts->side.get();
    m_parts->thread.runAndWait([side] {
        Core& c = *side->core;
        c.guarded([&c] { c.connection.close(); });
    });
}

void MainWindow::endProgram() {
    if (m_ending) return;
    closeDown();
    m_parts->thread.stopAnswering();
    // The lamps follow the port by queued signals, which the ending window no longer
    // takes: the port is closed now.
    for (ComLed* led : {m_ui->txLight, m_ui->rxLight, m_ui->portOpenLight}) led->setLit(false);
    if (m_help != nullptr) m_help->hide();
    QCoreApplication::exit(0);
}

void MainWindow::endOnSignal() {
    if (m_ending || m_signalled) return;
    m_signalled = true;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog != nullptr && dialog->isVisible()) {
            dialog->reject();
        }
    }
    if (m_exchangeRunning) {
        cancelExchange();
        return;
    }
    QMetaObject::invokeMethod(this, &MainWindow::endProgram, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    endProgram();
    event->accept();
}

void MainWindow::exitClicked() { endProgram(); }

void MainWindow::exitToolClicked() { endProgram(); }

void MainWindow::aboutClicked() {
    if (m_about != nullptr) m_about->exec();
}

void MainWindow::aboutToolClicked() { aboutClicked(); }

void MainWindow::connectClicked() {
    if (m_ending) return;
    // Connect opens what the lists show, typed texts as typed: a text that names
    // nothing is refused by the connection's own rules, with its message.
    runOnPort([line = listedPcLine()](Core& c) {
        c.guarded([&c, &line] {
            c.connection.takeLine(line);
            c.connection.open();
        });
    });
}

void MainWindow::disconnectClicked() {
    if (m_ending) return;
    runOnPort([](Core& c) { c.guarded([&c] { c.connection.disconnectByOperator(); }); });
}

void MainWindow::readClicked() { runExchange(readSettings, true); }

void MainWindow::writeClicked() { runExchange(writeSettings, true); }

void MainWindow::restoreClicked() { runExchange(restoreFactorySettings, true); }

void MainWindow::broadcastClick(std::int32_t family) {
    // Nothing goes to the port, but the settings are the core's: they are filled on its
    // thread, and the panel shows them.
    runOnPort([family](Core& c) { c.guarded([&c, family] { fillBroadcast(c, family); }); });
}

void MainWindow::helpClick(std::int32_t family) {
    if (m_help != nullptr) m_help->showPage(family);
}

void MainWindow::broadcast24Clicked() { broadcastClick(24); }

void MainWindow::broadcast868Clicked() { broadcastClick(868); }

void MainWindow::broadcast920Clicked() { broadcastClick(920); }

void MainWindow::help24Clicked() { helpClick(24); }

void MainWindow::help868Clicked() { helpClick(868); }

void MainWindow::help920Clicked() { helpClick(920); }

void MainWindow::discoverClicked() {
    // Made at the first attempt, so that a search refused at once shows none. It is
    // not modal: the search runs on the port thread, and the window stays live for
    // Disconnect and Exit.
    std::unique_ptr<QProgressDialog> dialog;
    const auto show = [this, &dialog](const DiscoveryAttempt& attempt) {
        if (!dialog) {
            dialog = std::make_unique<QProgressDialog>(this);
            dialog->setObjectName(QStringLiteral("discoveryProgress"));
            dialog->setWindowTitle(kAppTitle);
            dialog->setWindowModality(Qt::NonModal);
            dialog->setAutoReset(false);
            dialog->setCancelButtonText(QStringLiteral("Cancel"));
            // Cancel ends a long search: a stray Return must not press it. Escape and
            // the button itself still do.
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                button->setAutoDefault(false);
                button->setDefault(false);
            }
            connect(dialog.get(), &QProgressDialog::canceled, this, &MainWindow::cancelExchange);
        }
        dialog->setMaximum(static_cast<int>(attempt.total));
        dialog->setValue(static_cast<int>(attempt.number) - 1);
        dialog->setLabelText(QString::fromStdString(attempt.text()));
        dialog->show();
    };
    // The search reports each attempt from the port thread; the dialog is shown here.
    PortThread& thread = m_parts->thread;
    DiscoveryProgress progress;
    progress.attempt = [&thread, &show](const DiscoveryAttempt& attempt) {
        thread.ask([&show, &attempt] { show(attempt); });
    };
    progress.ended = [&thread, &dialog] { thread.ask([&dialog] { dialog.reset(); }); };
    Outcome outcome = Outcome::completed();
    runOnPort([&outcome, &progress](Core& c) {
        outcome = c.run([&c, &progress] { return discoverLineSettings(c, progress).outcome; });
    });
    reportFailure(outcome);
}

std::int32_t MainWindow::identifiedFamily() {
    std::int32_t family = 0;
    runOnPort([&family](Core& c) { family = c.modemFamily; });
    return family;
}

bool MainWindow::panelRead() { return isFamily(identifiedFamily()) && panelShown(fields()); }

QString MainWindow::askSettingsFile(bool save) {
    // The folder last used is the one thing the program keeps between runs.
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("vextan"),
                    QStringLiteral("vextan"));
    const QString folder = store.value(QStringLiteral("settingsFolder")).toString();
    QFileDialog dialog(this,
                       save ? QStringLiteral("Save Settings As") : QStringLiteral("Open Settings"),
                       folder, QStringLiteral("Settings files (*.json)"));
    dialog.setObjectName(QStringLiteral("settingsFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) dialog.setDefaultSuffix(QStringLiteral("json"));
    if (dialog.exec() != QDialog::Accepted || m_ending) return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return {};
    store.setValue(QStringLiteral("settingsFolder"), QFileInfo(chosen.front()).absolutePath());
    return chosen.front();
}

void MainWindow::openSettingsClicked() {
    if (!panelRead()) {
        messageBox("First read settings!");
        return;
    }
    const QString path = askSettingsFile(false);
    if (path.isEmpty()) return;
    const std::string name = path.toStdString();
    const auto refuse = [this](const std::string& text) {
        showBox(BoxKind::Message, QString::fromStdString(text));
    };
    const Result<std::string> text = readSettingsFile(name);
    if (!text) return refuse(text.error());
    const Result<SettingsFile> file = parseSettingsFile(*text);
    if (!file) return refuse(name + ": " + file.error());
    const std::int32_t family = identifiedFamily();
    if (file->family != family) {
        return refuse("This file holds settings of a " + familyName(file->family) +
                      " modem; the modem read last is a " + familyName(family) + " modem.");
    }
    if (const Result<void> loaded = loadSettings(*file, fields()); !loaded) {
        return refuse(name + ": " + loaded.error());
    }
    logLine(QStringLiteral("Settings loaded from %1.").arg(path));
}

void MainWindow::saveSettingsAsClicked() {
    if (!panelRead()) {
        messageBox("First read settings!");
        return;
    }
    // What cannot be loaded again is not saved: the operator hears why first.
    // The settings are the core's: they are taken on its thread.
    Result<std::string> text = fail("the program is ending");
    runOnPort([&text](Core& c) { text = exportSettingsText(c); });
    if (!text) {
        showBox(BoxKind::Message, QString::fromStdString("Settings not saved: " + text.error()));
        return;
    }
    const QString path = askSettingsFile(true);
    if (path.isEmpty()) return;
    QSaveFile out(path);
    const auto size = static_cast<qint64>(text->size());
    if (!out.open(QIODevice::WriteOnly) || out.write(text->data(), size) != size || !out.commit()) {
        showBox(BoxKind::Message,
                QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
        return;
    }
    logLine(QStringLiteral("Settings saved to %1.").arg(path));
}

void MainWindow::verifySettingsClicked() {
    runExchange([](Core& core) { return verifySettings(core).outcome; }, false);
}

void MainWindow::atConsoleClicked() {
    if (m_console == nullptr) {
        m_console = new AtConsoleWindow(
            core(),
            [this](const std::function<void()>& work) { runOnPort([&work](Core&) { work(); }); },
            this);
        placeOver(m_console, this);
    }
    m_console->show();
    m_console->raise();
    m_console->activateWindow();
}

void MainWindow::showPanelHelp() {
    for (const Family& family : families()) {
        if (Parts::find<QWidget>(*this, family.panel)->isVisible()) {
            helpClick(family.code);
            return;
        }
    }
}

QMenu* MainWindow::createLogMenu() {
    QMenu* menu = m_ui->communicationLog->createStandardContextMenu();
    menu->setObjectName(QStringLiteral("logMenu"));
    menu->addSeparator();
    QAction* save = menu->addAction(QStringLiteral("Save Log As..."), this, &MainWindow::saveLogAs);
    save->setObjectName(QStringLiteral("saveLogAs"));
    QAction* clear =
        menu->addAction(QStringLiteral("Clear"), m_ui->communicationLog, &QPlainTextEdit::clear);
    clear->setObjectName(QStringLiteral("clearLog"));
    clear->setEnabled(!m_ui->communicationLog->document()->isEmpty());
    return menu;
}

void MainWindow::showLogMenu(const QPoint& position) {
    const std::unique_ptr<QMenu> menu(createLogMenu());
    menu->exec(m_ui->communicationLog->viewport()->mapToGlobal(position));
}

void MainWindow::saveLogAs() {
    QFileDialog dialog(this, QStringLiteral("Save Log As"), QString(),
                       QStringLiteral("Text files (*.txt);;All files (*)"));
    dialog.setObjectName(QStringLiteral("logFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QStringLiteral("vextan-log.txt"));
    if (dialog.exec() != QDialog::Accepted || m_ending || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    const QByteArray text = (m_ui->communicationLog->toPlainText() + QLatin1Char('\n')).toUtf8();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        showBox(BoxKind::Message,
                QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
        return;
    }
    logLine(QStringLiteral("Log saved to %1.").arg(path));
}

void MainWindow::runExchange(Outcome (*procedure)(Core&), bool busyCursor) {
    std::optional<OverrideCursor> busy;
    if (busyCursor) busy.emplace(Qt::WaitCursor);
    Outcome outcome = Outcome::completed();
    runOnPort([&outcome, procedure](Core& c) {
        outcome = c.run([&c, procedure] { return procedure(c); });
    });
    reportFailure(outcome);
}

void MainWindow::reportFailure(const Outcome& outcome) {
    if (outcome.kind() != Outcome::Kind::ModemFailed || m_ending) return;
    QString line = fromCp1252(modemFailure(outcome));
    if (!line.isEmpty()) line[0] = line[0].toUpper();
    line += QStringLiteral(": ") +
            QString::fromStdString(modemFailureAdvice(outcome, "Help \u2192 Auto Discover")) +
            QLatin1Char('.');
    logLine(line);
    if (const std::string unsaved = unsavedNotice(outcome); !unsaved.empty())
        logLine(fromCp1252(unsaved));
}

void MainWindow::forceMode(InterfaceMode mode, std::int32_t family) {
    Outcome outcome = Outcome::completed();
    runOnPort([&outcome, mode, family](Core& c) {
        outcome = c.run([&c, mode, family] { return forceInterfaceMode(c, mode, family); });
    });
    reportFailure(outcome);
}

void MainWindow::onTick() {
    PortSide* side = m_parts->side.get();
    if (side != nullptr) m_parts->thread.post([side] { side->core->channel.onTick(); });
}

}  // namespace vextan::app
