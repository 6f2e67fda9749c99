/*
 * Gives a tool window a second serial port, with its own settings lists, log and Core. The widgets
 * belong to the GUI thread, while PortSide is made, used and ended on the port thread. connect
 * reads the lists through ask, opens the port over there, and returns the result. Messages from
 * the Core come back through m_guiWindow, and the last one is kept in m_lastMessage. Opening and
 * closing also update the table of port holders.
 */
#include "second_port.h"

#include <QFormLayout>

#include "link/field_rules.h"
#include "port_holders.h"
#include "registers/panel_items.h"
#include "text_codec.h"

namespace vextan::app {
namespace {

QComboBox* listOf(const std::vector<std::string>& items, const QString& name, bool editable,
                  QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    for (const std::string& item : items) list->addItem(fromCp1252(item));
    list->setEditable(editable);
    return list;
}

}  // namespace

/// What lives on the port thread.
struct SecondPort::PortSide {
    PortSide(Window& window, PortNames names)
        : core(std::make_unique<Core>(serial, pump, window, std::move(names))) {
        core->startUp();
        pump.setTickHandler([this] { core->channel.onTick(); });
    }
    // The tick handler reaches into core, so it is taken off before the connection closes and the
    // members go.
    ~PortSide() {
        pump.setTickHandler({});
        (void)core->guarded([this] { core->connection.close(); });
    }
    PortSide(const PortSide&) = delete;
    PortSide& operator=(const PortSide&) = delete;

    // The order matters: core is built on serial and pump, so they are declared first and
    // destroyed after it.
    QtSerialPort serial;
    QtEventPump pump;
    std::unique_ptr<Core> core;
};

SecondPort::SecondPort(PortThread& thread, PortNames names, QWidget* parent, QString holder)
    : m_box(new QGroupBox(QObject::tr("Second modem's port"), parent)),
      m_port(listOf(items::kPcPorts, "secondPort", true, m_box)),
      m_baud(listOf(items::kPcBaud, "secondBaud", false, m_box)),
      m_parity(listOf(items::kPcParity, "secondParity", false, m_box)),
      m_flow(listOf(items::kPcFlow, "secondFlow", false, m_box)),
      m_log(new QPlainTextEdit(parent)),
      m_holder(std::move(holder)),
      m_thread(thread),
      m_guiWindow(thread, *this) {
    m_port->setCurrentIndex(1);  // COM2: the first is most often the main window's
    m_baud->setCurrentText("9600");
    auto* form = new QFormLayout(m_box);
    form->addRow(QObject::tr("&Port:"), m_port);
    form->addRow(QObject::tr("&Baud rate:"), m_baud);
    form->addRow(QObject::tr("Pa&rity:"), m_parity);
    form->addRow(QObject::tr("Flo&w control:"), m_flow);
    m_log->setObjectName("secondLog");
    m_log->setReadOnly(true);
    m_log->setMaximumBlockCount(2000);
    // The port side is built here so that its objects belong to the port thread. The wait keeps
    // the reference to names valid.
    m_thread.runAndWait([this, &names] {
        m_side = std::make_unique<PortSide>(m_guiWindow, std::move(names));
        QtSerialPort* serial = &m_side->serial;
        PortThread* portThread = &m_thread;
        const QString holderName = m_holder;
        QObject::connect(
            serial, &QtSerialPort::openChanged, serial,
            [serial, portThread, holderName](bool open) {
                // The told call carries the device and title by value, so it needs nothing of this
                // object when it runs later.
                portThread->tell([open, device = serial->device(), holderName] {
                    if (open)
                        portholders::hold(device, holderName);
                    else
                        portholders::release(device, holderName);
                });
            },
            Qt::DirectConnection);
    });
}

// The device name is read before the port goes, because release needs it afterwards. If the window
// has stopped answering, a release told by openChanged is dropped and this direct one clears the
// entry; if the entry is already gone, it does nothing.
SecondPort::~SecondPort() {
    std::string device;
    m_thread.runAndWait([this, &device] {
        device = m_side->serial.device();
        m_side.reset();
    });
    portholders::release(device, m_holder);
}

Core& SecondPort::core() { return *m_side->core; }

SerialPort& SecondPort::port() { return m_side->serial; }

EventPump& SecondPort::pump() { return m_side->pump; }

bool SecondPort::connected() const { return m_side->serial.isOpen(); }

// Work runs in place when already on the port thread, where runAndWait would wait for a job that
// cannot start.
void SecondPort::onPortThread(const std::function<void()>& work) {
    if (m_thread.onPortThread())
        work();
    else
        m_thread.runAndWait(work);
}

std::string SecondPort::name() const { return m_port->currentText().toStdString(); }

bool SecondPort::connect() {
    PcLine line;
    m_thread.ask([this, &line] {
        line = {m_port->currentText().toStdString(), m_baud->currentText().toStdString(),
                m_parity->currentText().toStdString(), m_flow->currentText().toStdString()};
    });
    bool open = false;
    onPortThread([this, &line, &open] {
        Core& core = *m_side->core;
        // With a connection already up, the line just read is not handed over, so changed lists
        // have no effect on it.
        if (core.connection.Connected()) {
            open = true;
            return;
        }
        core.connection.takeLine(line);
        (void)core.guarded([&core, &open] { open = core.connection.open(); });
        if (!open) {
            // The message is extended on the GUI thread, where messageBox and errorBox set it. If
            // the caller is the GUI thread, it is waiting in runAndWait, which answers this ask.
            // Only m_lastMessage gains the holder sentence; the log keeps the text as it came.
            m_thread.ask([this, device = m_side->serial.device()] {
                m_lastMessage = portholders::withHolder(m_lastMessage, device, m_holder);
            });
        }
    });
    return open;
}

void SecondPort::disconnect() {
    onPortThread([this] {
        Core& core = *m_side->core;
        // Skipped only when both say closed, so a port left open without a connection is still
        // closed.
        if (!core.connection.Connected() && !m_side->serial.isOpen()) return;
        (void)core.guarded([&core] { core.connection.close(); });
    });
}

void SecondPort::appendLine(std::string_view line) { m_log->appendPlainText(fromCp1252(line)); }

void SecondPort::messageBox(std::string_view text) {
    m_lastMessage = fromCp1252(text);
    m_log->appendPlainText(m_lastMessage);
}

void SecondPort::errorBox(std::string_view text) {
    m_lastMessage = fromCp1252(text);
    m_log->appendPlainText(m_lastMessage);
}

}  // namespace vextan::app
