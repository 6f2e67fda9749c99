#include "link/serial_ports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vextan {
namespace {

namespace fs = std::filesystem;

/// A folder standing for /dev: device nodes as plain files, and a by-id folder of
/// links to them as udev makes it.
class StableNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("vextan-serial-ports-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(byId());
        for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0"})
            std::ofstream(m_root / name) << "";
    }
    void TearDown() override { fs::remove_all(m_root); }

    [[nodiscard]] fs::path byId() const { return m_root / "serial" / "by-id"; }
    [[nodiscard]] std::string dev(const char* name) const { return (m_root / name).string(); }
    void link(const char* name, const fs::path& target) const {
        fs::create_symlink(target, byId() / name);
    }

    fs::path m_root;
};

TEST_F(StableNameTest, FindsTheByIdLinkOfADevice) {
    // As udev makes them: relative links two folders up.
    link("usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "../../ttyUSB0");
    link("usb-Silicon_Labs_CP2102_0001-if00-port0", "../../ttyUSB1");
    // Two names for one device: the first in name order wins.
    link("usb-Acme_Modem_2-if00", "../../ttyACM0");
    link("usb-Acme_Modem_10-if00", "../../ttyACM0");
    link("dangling", "../../ttyUSB9");
    std::ofstream(byId() / "not-a-link") << "";

    struct Case {
        std::string device;
        std::string expected;
    };
    const std::vector<Case> cases{
        {dev("ttyUSB0"), (byId() / "usb-FTDI_FT232R_USB_UART_A12345-if00-port0").string()},
        {dev("ttyUSB1"), (byId() / "usb-Silicon_Labs_CP2102_0001-if00-port0").string()},
        {dev("ttyACM0"), (byId() / "usb-Acme_Modem_2-if00").string()},
        // No link: the device itself.
        {dev("ttyS0"), dev("ttyS0")},
        // A device that has gone: as given.
        {dev("ttyUSB9"), dev("ttyUSB9")},
    };
    for (const Case& c : cases) EXPECT_EQ(stableNameOf(c.device, byId()), c.expected) << c.device;

    // A device named through a link of its own is matched by what it leads to.
    fs::create_symlink(m_root / "ttyUSB1", m_root / "modem");
    EXPECT_EQ(stableNameOf(dev("modem"), byId()),
              (byId() / "usb-Silicon_Labs_CP2102_0001-if00-port0").string());
}

TEST_F(StableNameTest, WithoutTheByIdFolderEveryDeviceKeepsItsPath) {
    fs::remove_all(m_root / "serial");
    EXPECT_EQ(stableNameOf(dev("ttyUSB0"), byId()), dev("ttyUSB0"));
}

// The slot names the USB socket, so that an adapter plugged in again, or another in
// its place, is known by the same name.
TEST_F(StableNameTest, TheSlotIsTheByPathLinkOrNothing) {
    const fs::path byPath = m_root / "serial" / "by-path";
    fs::create_directories(byPath);
    fs::create_symlink("../../ttyUSB0", byPath / "pci-0000:00:14.0-usb-0:2:1.0-port0");
    EXPECT_EQ(slotOf(dev("ttyUSB0"), byPath),
              (byPath / "pci-0000:00:14.0-usb-0:2:1.0-port0").string());
    EXPECT_EQ(slotOf(dev("ttyS0"), byPath), "");
    EXPECT_EQ(slotOf(dev("ttyUSB0"), m_root / "nowhere"), "");
}

TEST(SortPorts, ComparesNumbersInNamesAsNumbers) {
    std::vector<DetectedPort> ports;
    for (const char* device : {"/dev/ttyUSB10", "/dev/ttyS1", "/dev/ttyUSB2", "/dev/ttyACM0",
                               "/dev/ttyUSB0", "/dev/ttyS0"})
        ports.push_back({device, device, "", "", ""});
    sortPorts(ports);
    std::vector<std::string> devices;
    for (const DetectedPort& p : ports) devices.push_back(p.device);
    EXPECT_EQ(devices, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS1",
                                                 "/dev/ttyUSB0", "/dev/ttyUSB2", "/dev/ttyUSB10"}));
}

}  // namespace
}  // namespace vextan
