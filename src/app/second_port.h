#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <memory>
#include <string>

#include "gui_fields.h"
#include "link/port_names.h"
#include "link/ui.h"
#include "port_thread.h"
#include "registers/core.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_port.h"

namespace vextan::app {

/// The second modem's port in the Compare and Link Test windows: its PC settings
/// (port, baud rate, parity, flow control, as the main window's lists offer them),
/// a Core over a port of its own, and a log that takes its communication window and
/// message boxes. The port is open only while a run of the window uses it: the
/// window connects for its run and disconnects when the run ends. The port, its pump
/// and its Core live on the main window's port thread, beside the main window's port
/// (the link test drives both in one loop); its log and lists stay on the GUI thread.
class SecondPort : public Window {
public:
    /// `holder` is the window's title, named when another window's open finds the
    /// port held by this one.
    SecondPort(PortThread& thread, PortNames names, QWidget* parent, QString holder);
    SecondPort(const SecondPort&) = delete;
    SecondPort& operator=(const SecondPort&) = delete;
    ~SecondPort() override;

    [[nodiscard]] QGroupBox* settingsBox() const { return m_box; }
    [[nodiscard]] QPlainTextEdit* log() const { return m_log; }
    [[nodiscard]] QComboBox* portList() const { return m_port; }
    /// The Core, the port and the pump: for work on the port thread.
    Core& core();
    SerialPort& port();
    EventPump& pump();
    /// The port's name as the list shows it.
    [[nodiscard]] std::string name() const;

    /// Hands the four lists to the Core's connection as its PC line and connects;
    /// false (the reason in the log) when the port could not be opened. From either
    /// thread: on the GUI thread it waits for the port thread.
    bool connect();
    /// Closes the port and gives up its lock; nothing when it is not open. From either
    /// thread, as connect.
    void disconnect();
    [[nodiscard]] bool connected() const;
    /// The last message or error box, for a caller that reports it.
    [[nodiscard]] const QString& lastMessage() const { return m_lastMessage; }

    void appendLine(std::string_view line) override;
    void messageBox(std::string_view text) override;
    void errorBox(std::string_view text) override;

private:
    QGroupBox* m_box;
    QComboBox* m_port;
    QComboBox* m_baud;
    QComboBox* m_parity;
    QComboBox* m_flow;
    QPlainTextEdit* m_log;
    QString m_lastMessage;
    QString m_holder;
    struct PortSide;
    /// Runs `work` on the port thread: at once there, else waiting for it.
    void onPortThread(const std::function<void()>& work);
    PortThread& m_thread;
    GuiWindow m_guiWindow;
    std::unique_ptr<PortSide> m_side;
};

}  // namespace vextan::app
