#include "posix/sysfs_port_enumerator.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace vextan {

namespace fs = std::filesystem;

namespace {

/// The first line of a small attribute file; empty when it cannot be read.
std::string attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

/// The nearest folder at or above `device` that holds `name` (a USB interface's
/// product text sits with the USB device above it).
std::string nearestAttribute(fs::path device, const std::string& name) {
    for (int depth = 0; depth < 4 && device.has_relative_path(); ++depth) {
        std::error_code ec;
        if (fs::is_regular_file(device / name, ec)) return attribute(device / name);
        device = device.parent_path();
    }
    return {};
}

/// The 8250 driver registers a device for every UART slot the kernel reserves; only
/// those with a UART behind them are ports.
bool isUart(const fs::path& node) {
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    serial_struct info{};
    const bool present = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return present;
}

}  // namespace

SysfsPortEnumerator::SysfsPortEnumerator(fs::path ttyClassDir, fs::path devDir, fs::path byIdDir,
                                         fs::path byPathDir)
    : m_ttyClassDir(std::move(ttyClassDir)),
      m_devDir(std::move(devDir)),
      m_byIdDir(std::move(byIdDir)),
      m_byPathDir(std::move(byPathDir)) {}

std::vector<DetectedPort> SysfsPortEnumerator::ports() const {
    std::vector<DetectedPort> result;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_ttyClassDir, ec)) {
        std::error_code itemError;
        // Virtual terminals, pseudo-terminals and the console have no device behind them.
        const fs::path device = fs::canonical(entry.path() / "device", itemError);
        if (itemError) continue;
        const std::string name = entry.path().filename().string();
        const fs::path node = m_devDir / name;
        const fs::path driver = fs::canonical(device / "driver", itemError);
        if (!itemError && driver.filename() == "serial8250" && !isUart(node)) continue;
        DetectedPort port;
        port.device = node.string();
        port.stableName = stableNameOf(port.device, m_byIdDir);
        if (device.string().find("/usb") != std::string::npos) {
            port.description = nearestAttribute(device, "product");
            port.serialNumber = nearestAttribute(device, "serial");
        }
        port.slot = slotOf(port.device, m_byPathDir);
        result.push_back(std::move(port));
    }
    sortPorts(result);
    return result;
}

}  // namespace vextan
