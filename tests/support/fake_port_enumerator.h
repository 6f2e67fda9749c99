#pragma once

#include <utility>
#include <vector>

#include "link/serial_ports.h"

namespace vextan::test {

/// A port enumerator whose devices the test sets, changed at will between two
/// look-ups as adapters come and go; it counts the look-ups.
class FakePortEnumerator : public PortEnumerator {
public:
    std::vector<DetectedPort> ports() const override {
        ++m_lookups;
        return m_ports;
    }
    void set(std::vector<DetectedPort> ports) { m_ports = std::move(ports); }
    [[nodiscard]] int lookups() const { return m_lookups; }

private:
    std::vector<DetectedPort> m_ports;
    mutable int m_lookups = 0;
};

/// The situations the port list and `vextan-cli ports` are tested in.
inline DetectedPort ftdiAdapter() {
    return {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0",
            "FT232R USB UART", "A12345", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"};
}
inline DetectedPort cp210xAdapter() {
    return {"/dev/ttyUSB1", "/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_0001-if00-port0",
            "CP2102 USB to UART Bridge Controller", "0001",
            "/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0"};
}
/// An on-board UART: no by-id link, no description, no serial number.
inline DetectedPort onboardUart() { return {"/dev/ttyS0", "/dev/ttyS0", "", "", ""}; }

}  // namespace vextan::test
