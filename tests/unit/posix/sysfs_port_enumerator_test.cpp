/*
 * Checks the port list against a made-up folder tree, so the result does not depend on the
 * machine's hardware. The fixture lays out class entries, device folders and attribute files under
 * one root; a test then gives these folders to the enumerator's constructor and compares what
 * ports() finds.
 */
#include "posix/sysfs_port_enumerator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

/// A folder that stands for /sys and /dev: the tty class with its links into the
/// device tree, as the kernel lays them out.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes that run side by side apart; a tree left under
        // the same number is removed first.
        m_root = fs::temp_directory_path() / ("vextan-sysfs-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "class/tty");
        fs::create_directories(m_root / "dev");
    }
    void TearDown() override { fs::remove_all(m_root); }

    /// A tty whose device sits at `devicePath` (relative to the fake /sys/devices);
    /// empty: a tty without a device (a virtual terminal).
    void tty(const std::string& name, const std::string& devicePath) {
        const fs::path entry = m_root / "class/tty" / name;
        fs::create_directories(entry);
        if (devicePath.empty()) return;
        const fs::path device = m_root / "devices" / devicePath;
        fs::create_directories(device);
        fs::create_symlink(device, entry / "device");
    }
    void file(const std::string& path, const std::string& text) {
        fs::create_directories((m_root / "devices" / path).parent_path());
        // The value is written with a line end, which must be gone from the text that ports()
        // reports.
        std::ofstream(m_root / "devices" / path) << text << "\n";
    }

    fs::path m_root;
};

TEST_F(FakeSysfs, ListsTheTtysADriverBacksWithTheUsbProductAndSerialInNameOrder) {
    tty("tty0", "");
    tty("ttyUSB10", "pci0000:00/usb1/1-2/1-2:1.0/ttyUSB10");
    tty("ttyUSB2", "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB2");
    tty("ttyACM0", "pci0000:00/usb1/1-3/1-3:1.0");
    // For ttyUSB2 the product lies two folders above the device, for ttyACM0 only one, so the
    // search upwards is tried at both depths.
    file("pci0000:00/usb1/1-1/product", "FT232R USB UART");
    file("pci0000:00/usb1/1-1/serial", "A12345");
    file("pci0000:00/usb1/1-3/product", "Modem Board");
    tty("ttyS0", "pnp0/00:05");
    // This file sits one folder above the device of ttyS0, just as for a USB board, but outside
    // any USB folder, so its text must not become a description.
    file("pnp0/product", "not a USB adapter");

    const vextan::SysfsPortEnumerator enumerator(m_root / "class/tty", m_root / "dev",
                                                 m_root / "by-id", m_root / "by-path");
    const auto ports = enumerator.ports();
    // Five ttys give four ports: tty0 has no device link.
    ASSERT_EQ(ports.size(), 4U);
    const std::string dev = (m_root / "dev").string();
    EXPECT_EQ(ports[0].device, dev + "/ttyACM0");
    EXPECT_EQ(ports[0].description, "Modem Board");
    EXPECT_EQ(ports[1].device, dev + "/ttyS0");
    EXPECT_EQ(ports[1].description, "");
    EXPECT_EQ(ports[2].device, dev + "/ttyUSB2");
    EXPECT_EQ(ports[2].description, "FT232R USB UART");
    EXPECT_EQ(ports[2].serialNumber, "A12345");
    // No by-id or by-path folder exists, so the stable name falls back to the device and the slot
    // stays empty.
    EXPECT_EQ(ports[2].stableName, ports[2].device);
    EXPECT_EQ(ports[2].slot, "");
    // Digits are ordered by value: as plain text ttyUSB10 would come before ttyUSB2.
    EXPECT_EQ(ports[3].device, dev + "/ttyUSB10");
    EXPECT_EQ(ports[3].description, "");
}

TEST_F(FakeSysfs, NoTtyClassMeansNoPorts) {
    const vextan::SysfsPortEnumerator enumerator(m_root / "missing", m_root / "dev");
    EXPECT_TRUE(enumerator.ports().empty());
}

}  // namespace
