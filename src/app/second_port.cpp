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

SecondPort::SecondPort(PortNames names, QWidget* parent, QString holder)
    : m_box(new QGroupBox(QObject::tr("Second modem's port"), parent)),
      m_port(listOf(items::kPcPorts, "SecondPort", true, m_box)),
      m_baud(listOf(items::kPcBaud, "SecondBaud", false, m_box)),
      m_parity(listOf(items::kPcParity, "SecondParity", false, m_box)),
      m_flow(listOf(items::kPcFlow, "SecondFlow", false, m_box)),
      m_log(new QPlainTextEdit(parent)),
      m_holder(std::move(holder)) {
    m_port->setCurrentIndex(1);  // COM2: the first is most often the main window's
    m_baud->setCurrentText("9600");
    auto* form = new QFormLayout(m_box);
    form->addRow(QObject::tr("&Port:"), m_port);
    form->addRow(QObject::tr("&Baud rate:"), m_baud);
    form->addRow(QObject::tr("Pa&rity:"), m_parity);
    form->addRow(QObject::tr("Flo&w control:"), m_flow);
    m_log->setObjectName("SecondLog");
    m_log->setReadOnly(true);
    m_log->setMaximumBlockCount(2000);
    m_core = std::make_unique<Core>(m_serial, m_pump, *this, m_form.fields, std::move(names));
    m_core->startUp();
    m_pump.setTickHandler([this] { m_core->channel.onTick(); });
    QObject::connect(&m_serial, &QtSerialPort::openChanged, m_box, [this](bool open) {
        if (open)
            portholders::hold(m_serial.device(), m_holder);
        else
            portholders::release(m_serial.device(), m_holder);
    });
}

SecondPort::~SecondPort() {
    m_pump.setTickHandler({});
    (void)m_core->guarded([this] { m_core->connection.close(); });
    portholders::release(m_serial.device(), m_holder);
}

std::string SecondPort::name() const { return m_port->currentText().toStdString(); }

bool SecondPort::connect() {
    if (m_core->connection.Connected()) return true;
    m_core->putPcLine({m_port->currentText().toStdString(), m_baud->currentText().toStdString(),
                       m_parity->currentText().toStdString(), m_flow->currentText().toStdString()});
    bool open = false;
    (void)m_core->guarded([this, &open] { open = m_core->connection.open(); });
    if (!open) m_lastMessage = portholders::withHolder(m_lastMessage, m_serial.device(), m_holder);
    return open;
}

void SecondPort::disconnect() {
    if (!m_core->connection.Connected() && !m_serial.isOpen()) return;
    (void)m_core->guarded([this] { m_core->connection.close(); });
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
