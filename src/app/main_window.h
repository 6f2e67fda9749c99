#pragma once

#include <QMainWindow>
#include <QMenu>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

#include "link/port_names.h"
#include "link/ui.h"
#include "recovery/recovery.h"

namespace Ui {
class MainWindow;
}

namespace vextan {
class Core;
class Fields;
class Outcome;
class SerialPort;
}  // namespace vextan

namespace vextan::app {

class AtConsoleWindow;
class PortThread;
class AboutWindow;
class HelpWindow;

/// The main window (MainWindow). It owns the fields of the window and a port thread, on
/// which the serial port, its event pump and the Core that the procedures work on
/// live, and routes each event of the window to its handler. A handler that talks to
/// the modem runs its procedure on the port thread and waits for it in a pass of the
/// event loop, so the window repaints and takes Cancel, Disconnect and Exit even
/// while the line holds a write; the procedure reaches the window's fields and boxes
/// through the GUI thread (gui_fields.h). Every handler runs through Core::run
/// (modem exchanges, one at a time) or Core::guarded (everything else), so no
/// exception crosses an event loop: an error of the port layer ends in the error box.
///
/// Read, Write and Restore show the busy cursor while they run. Auto-discovery shows
/// each attempt in a progress dialog ("discoveryProgress") whose Cancel ends the
/// search at its next wait.
///
/// Ending the program (Exit, the exit speed button, closing the window) closes the
/// port and asks the event loop to stop. A procedure that is waiting in a nested
/// event pass at that moment is ended at its next pass, quietly: from then on no
/// message box or error box is shown.
class MainWindow : public QMainWindow, public Window {
    Q_OBJECT

public:
    enum class BoxKind { Message, Error };
    /// Receives the message and error boxes in place of the modal dialogs.
    using BoxHook = std::function<void(BoxKind kind, const QString& text)>;
    /// Makes the window's serial port, on the port thread.
    using PortFactory = std::function<std::unique_ptr<SerialPort>()>;

    /// Builds the window from its form and runs startUp. `names` resolves the
    /// port list's texts to devices; `makePort` makes the port (the Qt serial port
    /// when empty).
    explicit MainWindow(PortNames names, QWidget* parent = nullptr, PortFactory makePort = {});
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    /// The About and help windows, created after this one.
    void setSecondaryWindows(AboutWindow* about, HelpWindow* help);
    /// Routes message and error boxes to `hook` (an empty hook restores the dialogs).
    void setBoxHook(BoxHook hook);

    /// The Core; it lives on the port thread, and is used here only while no job runs
    /// there, or through runOnPort.
    Core& core();
    /// The window's own fields (the widgets), for the GUI thread.
    Fields& fields();
    /// Runs `job` on the port thread with the Core and waits for it in a pass of the
    /// event loop, in which the window stays live. False when it did not run to its
    /// end (the program ending).
    bool runOnPort(const std::function<void(Core&)>& job);
    /// From a job on the port thread: runs `call` on the GUI thread and waits for it.
    void onGui(const std::function<void()>& call);
    /// Asks the exchange under way to end at its next wait (Cancel).
    void cancelExchange();
    /// The thread the window's ports live on.
    PortThread& portThread();
    /// The port of the main window, for a tool that talks over it in data mode.
    SerialPort& serialPort();
    /// True once the program is ending.
    [[nodiscard]] bool isEnding() const { return m_ending; }
    /// A signal asks the program to end (the desktop session ending, a kill): an
    /// exchange under way is cancelled at its next wait, and a modem left in command
    /// mode is sent out of it; open dialogs close and no further box is shown. Then
    /// the port is closed, its lock removed, and the event loop stops.
    void endOnSignal();

    void appendLine(std::string_view line) override;
    void messageBox(std::string_view text) override;
    void errorBox(std::string_view text) override;
    /// Disables Read, Write, Restore, the force-mode items and auto-discovery while
    /// an exchange runs; Connect, Disconnect, the broadcast and help buttons, Exit,
    /// About and the communication window stay live.
    void exchangeRunning(bool running) override;
    /// Shows the PC line that the program set in the four PC settings lists: a text
    /// equal to an item selects it, any other text is shown as typed.
    void showPcLine(const PcLine& line) override;
    /// Offers Disconnect while the port is open, Connect otherwise.
    void showConnected(bool connected) override;

    void startUp();
    void exitClicked();
    void exitToolClicked();
    void aboutClicked();
    void aboutToolClicked();
    void connectClicked();
    void disconnectClicked();
    void readClicked();
    void writeClicked();
    void restoreClicked();
    void broadcast24Clicked();
    void broadcast868Clicked();
    void broadcast920Clicked();
    void help24Clicked();
    void help868Clicked();
    void help920Clicked();
    void discoverClicked();
    /// File menu: fills the panel from a settings file of the family read last;
    /// sends nothing.
    void openSettingsClicked();
    /// File menu: saves the panel of the modem read last as the canonical settings
    /// file, as `vextan-cli export` writes it; sends nothing.
    void saveSettingsAsClicked();
    /// File menu: Verify Settings, a procedure that talks to the modem.
    void verifySettingsClicked();
    /// File menu: reads the modem on the port, shows what a settings file would change
    /// in it (ApplySettingsDialog) and, once the operator confirms, writes only those
    /// fields, saves and reads them back (procedures/apply_settings.h).
    void applySettingsFileClicked();
    /// Tools menu: opens the AT console (made at the first request) and brings it to
    /// the front.
    void atConsoleClicked();
    /// F1: the help page of the settings panel on screen, by its family's record;
    /// nothing while none is.
    void showPanelHelp();
    /// The communication window's context menu: saves its lines as a text file.
    void saveLogAs();
    /// The communication window's context menu, as its right button shows it: the
    /// edit field's own items (Copy, Select All among them), then Save Log As... and
    /// Clear. The caller owns it.
    QMenu* createLogMenu();
    /// One 100 ms tick more for the port thread's command channel.
    void onTick();

signals:
    /// A job of runOnPort has ended (on the GUI thread).
    void portJobEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Parts;

    void closeDown();
    void endProgram();
    /// Runs a procedure that talks to the modem, one at a time; it has told the
    /// operator how it ended.
    void runExchange(Outcome (*procedure)(Core&), bool busyCursor);
    /// After a procedure that the modem failed: one line in the communication window
    /// that names what failed and what to check.
    void reportFailure(const Outcome& outcome);
    /// Force mode from the menu, as a procedure that talks to the modem: the item's
    /// commands are those of `family`'s record.
    void forceMode(InterfaceMode mode, std::int32_t family);
    /// A panel's broadcast button: fills the family's address fields.
    void broadcastClick(std::int32_t family);
    /// A panel's help button: the family's page of the help window.
    void helpClick(std::int32_t family);
    void showBox(BoxKind kind, const QString& text);
    /// The PC line as the four PC settings lists show it, typed texts as typed.
    [[nodiscard]] PcLine listedPcLine() const;
    /// The operator typed in or picked from a PC settings list: the connection holds
    /// the line as the lists now show it, so that what the program does with the line
    /// (discovery, Restore Factory) starts from what the operator sees.
    void pcLineEdited();
    /// Appends a line that is not Windows-1252 bytes (a file name) to communicationLog.
    void logLine(const QString& line);
    /// True once a Read Settings has shown the panel of a known family.
    [[nodiscard]] bool panelRead();
    /// The family the core identified (0 for none), asked on the port thread, which
    /// owns the core.
    [[nodiscard]] std::int32_t identifiedFamily();
    /// Asks for a settings file in a file dialog that starts in the folder used
    /// last, and remembers the folder of the file chosen; empty when cancelled.
    QString askSettingsFile(bool save);
    void setPictures();
    /// The Tools menu after File (made here when the form has none) with the AT
    /// console as its last item.
    void addToolsMenu();
    /// Keys of the menus (Ctrl+E) that an edit field would take for itself.
    void keepMenuKeys();
    void showLogMenu(const QPoint& position);
    /// Fits the communication window to the client area's size.
    void layoutCommunicationWindow();
    void connectEvents();

    std::unique_ptr<Ui::MainWindow> m_ui;
    /// Read on the port thread too (its pump ends a wait once the program ends).
    std::atomic<bool> m_ending{false};
    /// An exchange runs on the port thread, as the window last heard.
    bool m_exchangeRunning = false;
    /// A signal asked the program to end; it ends once no exchange runs.
    bool m_signalled = false;
    std::unique_ptr<Parts> m_parts;
    AboutWindow* m_about = nullptr;
    HelpWindow* m_help = nullptr;
    AtConsoleWindow* m_console = nullptr;
    BoxHook m_boxHook;
};

}  // namespace vextan::app
