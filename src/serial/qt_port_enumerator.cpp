/*
 * Turns Qt's list of serial ports into DetectedPort records, completes each with what the two link
 * folders given at construction say about its device path, and returns them sorted.
 */
#include "qt_port_enumerator.h"

#include <QSerialPortInfo>
#include <utility>

namespace vextan {

QtPortEnumerator::QtPortEnumerator(std::filesystem::path byIdDir, std::filesystem::path byPathDir)
    : m_byIdDir(std::move(byIdDir)), m_byPathDir(std::move(byPathDir)) {}

std::vector<DetectedPort> QtPortEnumerator::ports() const {
    std::vector<DetectedPort> result;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        DetectedPort port;
        port.device = info.systemLocation().toStdString();
        // An entry without a device path is left out, since both lookups below start from that
        // path.
        if (port.device.empty()) continue;
        port.stableName = stableNameOf(port.device, m_byIdDir);
        port.description = info.description().trimmed().toStdString();
        port.serialNumber = info.serialNumber().trimmed().toStdString();
        port.slot = slotOf(port.device, m_byPathDir);
        result.push_back(std::move(port));
    }
    sortPorts(result);
    return result;
}

}  // namespace vextan
