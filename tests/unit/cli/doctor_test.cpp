/*
 * Builds a small file tree in place of a Linux machine and checks what doctor finds in it, what
 * fix it names and which exit code it gives. The Machine fixture makes the empty tree and points a
 * DoctorSystem at it; each test then adds groups, adapters, processes, locks or links. Checks are
 * read either as DoctorCheck values through find or as printed text through run. They look at the
 * tree afresh on each call, so a test can change a file and ask again.
 */
#include "cli/doctor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

// doctor against small trees that stand for /dev, /sys, /proc, the udev database,
// the lock folder, /etc/group and the COM links of a machine.

namespace vextan::cli {
namespace {

namespace fs = std::filesystem;

// The device files belong to whoever runs the test. With that same uid, the owner's mode bits
// could grant access and the group would no longer decide anything.
constexpr unsigned kUser = 4242;    // not the uid running the test
constexpr unsigned kOther = 31337;  // a group the user is not in

// Starts as a machine where alice is listed in dialout but her session does not have the group
// yet. A test that wants a working user calls userGroups({dialout}) first.
class Machine : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("vextan-doctor-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The process id and the test's name keep parallel runs apart. An earlier process with the
        // same id may have left its tree behind, and this clears it.
        fs::remove_all(root);
        for (const char* dir : {"dev", "sys/class/tty", "sys/bus/usb/devices", "proc/self", "udev",
                                "lock", "etc", "ports"}) {
            fs::create_directories(root / dir);
        }
        system.dev = root / "dev";
        system.sys = root / "sys";
        system.proc = root / "proc";
        system.udevData = root / "udev";
        system.lockDirs = {root / "lock"};
        system.groupFile = root / "etc/group";
        system.comLinks = root / "ports";
        system.user = "alice";
        // The device files are the test's own: their group stands for dialout.
        dialout = static_cast<unsigned>(::getegid());
        userGroups({});
        // This has to come after dialout is set, because the group file is written with that
        // number.
        groups("alice");
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    /// The groups this session has (proc/self/status).
    void userGroups(const std::vector<unsigned>& gids) {
        std::string list;
        for (const unsigned g : gids) list += std::to_string(g) + " ";
        // The Uid and Gid lines hold the real, effective, saved and filesystem ids in this order.
        // With no groups the last line is "Groups:" and an empty list.
        write(root / "proc/self/status", "Name:\tvextan-cli\nUid:\t" + std::to_string(kUser) +
                                             "\t" + std::to_string(kUser) + "\t0\t0\nGid:\t" +
                                             std::to_string(kUser) + "\t" + std::to_string(kUser) +
                                             "\t0\t0\nGroups:\t" + list + "\n");
    }
    /// /etc/group, `members` listed in dialout.
    void groups(const std::string& members) {
        // A test run as root has its files in group 0, which then stands for dialout.
        write(root / "etc/group", std::string(dialout == 0 ? "" : "root:x:0:\n") +
                                      "dialout:x:" + std::to_string(dialout) + ":" + members +
                                      "\nother:x:" + std::to_string(kOther) + ":\n");
    }
    /// A USB adapter VVVV:PPPP with its tty `name` (major:minor 188:n).
    void adapter(const std::string& name, const std::string& vendor, const std::string& product,
                 int minor, mode_t mode = 0660) {
        // Minor 0 gives the USB device 1-1 and minor 1 gives 1-2, so each adapter needs a minor of
        // its own.
        const fs::path usb = root / "sys/devices/usb1" / ("1-" + std::to_string(minor + 1));
        write(usb / "idVendor", vendor + "\n");
        write(usb / "idProduct", product + "\n");
        fs::create_directories(usb / "1-1:1.0" / name);
        fs::create_directories(root / "sys/class/tty" / name);
        // As in the real sysfs, the tty's device link leads into the USB tree, and the folders
        // above its target hold idVendor and idProduct.
        fs::create_symlink(usb / "1-1:1.0" / name, root / "sys/class/tty" / name / "device");
        // The same two numbers name the adapter's udev record: 188:1 belongs to the file c188:1.
        write(root / "sys/class/tty" / name / "dev", "188:" + std::to_string(minor) + "\n");
        fs::create_directory_symlink(usb, root / "sys/bus/usb/devices" / usb.filename());
        write(root / "dev" / name, "");
        // The mode is set after the file exists, since the umask would trim it at creation. A
        // failure here leaves only this helper; the test itself goes on.
        ASSERT_EQ(::chmod((root / "dev" / name).c_str(), mode), 0);
    }
    void process(int pid, const std::string& comm) {
        write(root / "proc" / std::to_string(pid) / "comm", comm + "\n");
    }

    std::vector<DoctorCheck> checks() { return doctorChecks(system); }
    const DoctorCheck* find(const std::string& check, const std::string& subject = {}) {
        // The result points into this list, and the next call replaces the list. A pointer from an
        // earlier find must therefore not be used after a later one. The result is null when no
        // check fits; without a subject the first check of that name is returned.
        all = checks();
        const auto it = std::find_if(all.begin(), all.end(), [&](const DoctorCheck& c) {
            return c.check == check && (subject.empty() || c.subject == subject);
        });
        return it == all.end() ? nullptr : &*it;
    }
    int run(const std::vector<std::string>& args, std::string& out) {
        std::ostringstream o;
        std::ostringstream e;
        const auto code = runDoctorCommand(args, system, o, e);
        out = o.str() + e.str();
        // No value means that the arguments were not a doctor command. It becomes -1 here, which
        // differs from the exit codes the tests expect.
        return code.value_or(-1);
    }

    fs::path root;
    DoctorSystem system;
    unsigned dialout = 0;
    std::vector<DoctorCheck> all;
};

TEST_F(Machine, ACleanMachineHasNothingToFix) {
    userGroups({dialout});
    adapter("ttyUSB0", "0403", "6001", 0);
    std::string out;
    EXPECT_EQ(run({"doctor"}, out), 0) << out;
    EXPECT_NE(out.find("ok   you are in dialout"), std::string::npos) << out;
    EXPECT_NE(out.find("ok   " + (root / "dev/ttyUSB0").string() +
                       " (mode 660, group dialout): "
                       "you may read and write it"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Nothing to fix."), std::string::npos);
}

TEST_F(Machine, NotInTheGroupSaysHowToJoinOrToLogInAgain) {
    adapter("ttyUSB0", "0403", "6001", 0);
    // Neither the group file nor the session has the user in dialout, so the fix is to join. The
    // second half of the test lists alice again and leaves the session as it is, so a new login is
    // enough.
    groups("");
    const DoctorCheck* group = find("group");
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->ok);
    EXPECT_EQ(group->fix, "sudo usermod -aG dialout alice, then log out and in again");
    const DoctorCheck* device = find("device");
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->ok);
    EXPECT_NE(device->message.find("you may not open it"), std::string::npos);

    // Listed in /etc/group, but this session began before.
    groups("bob,alice");
    group = find("group");
    EXPECT_NE(group->fix.find("log out and in again (or run 'newgrp dialout'"), std::string::npos)
        << group->fix;
    std::string out;
    EXPECT_EQ(run({"doctor"}, out), kExitSomethingToFix);
    // The missing group counts twice: once for itself and once for the device that cannot be
    // opened without it.
    EXPECT_NE(out.find("2 things to fix."), std::string::npos) << out;
}

TEST_F(Machine, ADeviceItsGroupMayNotWriteIsNamed) {
    userGroups({dialout});
    // The user is in the right group, but mode 600 gives that group nothing, so the message must
    // speak of the device's mode and not of joining.
    adapter("ttyUSB0", "0403", "6001", 0, 0600);
    const DoctorCheck* device = find("device");
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->ok);
    EXPECT_NE(device->message.find("(mode 600, group dialout): its group may not read and write"),
              std::string::npos)
        << device->message;
}

TEST_F(Machine, ModemManagerGetsTheRuleForTheAdapterUnlessUdevKeepsItAway) {
    userGroups({dialout});
    adapter("ttyUSB0", "0403", "6001", 0);
    adapter("ttyUSB1", "10c4", "ea60", 1);
    process(812, "ModemManager");
    // This record is for 188:1, which is ttyUSB1. Its ignore flag makes that adapter's check pass,
    // while ttyUSB0 has no record and gets a rule built from its own ids.
    write(root / "udev/c188:1", "E:ID_VENDOR_ID=10c4\nE:ID_MM_DEVICE_IGNORE=1\n");
    const DoctorCheck* first = find("modemmanager", (root / "dev/ttyUSB0").string());
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->ok);
    EXPECT_NE(first->fix.find("ACTION==\"add|change\", SUBSYSTEMS==\"usb\", "
                              "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
                              "ENV{ID_MM_DEVICE_IGNORE}=\"1\""),
              std::string::npos)
        << first->fix;
    const DoctorCheck* second = find("modemmanager", (root / "dev/ttyUSB1").string());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->ok) << second->message;

    // Without its folder under proc the process is gone. Both adapters are still there, but the
    // check now passes.
    fs::remove_all(root / "proc/812");
    const DoctorCheck* none = find("modemmanager");
    EXPECT_TRUE(none->ok);
    EXPECT_EQ(none->message, "ModemManager is not running");
}

TEST_F(Machine, BrlttyHoldingASerialChipIsNamed) {
    userGroups({dialout});
    process(900, "brltty");
    // A CH340 with no tty beneath it: brltty took it.
    const fs::path usb = root / "sys/devices/usb1/1-3";
    write(usb / "idVendor", "1a86\n");
    write(usb / "idProduct", "7523\n");
    fs::create_directory_symlink(usb, root / "sys/bus/usb/devices/1-3");
    const DoctorCheck* brltty = find("brltty");
    ASSERT_NE(brltty, nullptr);
    EXPECT_FALSE(brltty->ok);
    EXPECT_EQ(brltty->subject, "1a86:7523");
    EXPECT_NE(brltty->fix.find("sudo systemctl mask brltty-udev.service"), std::string::npos);

    // With its tty, the adapter is the kernel's.
    fs::create_directories(usb / "1-3:1.0/ttyUSB0");
    // brltty is still running here. The tty beneath the adapter is what turns the check to ok.
    EXPECT_TRUE(find("brltty")->ok);
}

TEST_F(Machine, StaleLocksAndBrokenComLinksAreNamedWithWhatToDo) {
    userGroups({dialout});
    process(4321, "minicom");
    // The process id is filled up to ten characters with spaces, the common form of such lock
    // files. 4321 has a folder under proc, so this lock is held; 99999 has none, so the next one
    // is stale. The empty file names no process and is reported too.
    write(root / "lock/LCK..ttyUSB0", "      4321\n");
    write(root / "lock/LCK..ttyUSB1", "     99999\n");
    write(root / "lock/LCK..ttyUSB2", "");
    // The target is never created, so the link leads nowhere. The link is called com3, and the
    // message names it COM3.
    fs::create_symlink(root / "dev/ttyUSB7", root / "ports/com3");
    write(root / "dev/ttyS0", "");
    fs::create_symlink(root / "dev/ttyS0", root / "ports/com1");

    const std::string held = (root / "lock/LCK..ttyUSB0").string();
    const std::string stale = (root / "lock/LCK..ttyUSB1").string();
    const std::string empty = (root / "lock/LCK..ttyUSB2").string();
    EXPECT_TRUE(find("lock", held)->ok);
    EXPECT_NE(find("lock", held)->message.find("in use by process 4321 (minicom)"),
              std::string::npos);
    EXPECT_FALSE(find("lock", stale)->ok);
    EXPECT_EQ(find("lock", stale)->fix, "remove it (sudo rm " + stale + ")");
    EXPECT_FALSE(find("lock", empty)->ok);

    const DoctorCheck* broken = find("com-link", (root / "ports/com3").string());
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->ok);
    EXPECT_EQ(broken->message,
              "COM3 leads to " + (root / "dev/ttyUSB7").string() + ", which does not exist");
    EXPECT_TRUE(find("com-link", (root / "ports/com1").string())->ok);
}

TEST_F(Machine, JsonCarriesEveryCheckAndTheExitCodeSaysWhetherToFix) {
    write(root / "lock/LCK..ttyUSB1", "99999\n");
    std::string out;
    EXPECT_EQ(run({"doctor", "--json"}, out), kExitSomethingToFix);
    const auto json = nlohmann::json::parse(out);
    EXPECT_EQ(json["ok"], false);
    // Without this flag the loop would also pass if the report held no lock check at all.
    bool lock = false;
    for (const auto& check : json["checks"]) {
        if (check["check"] == "lock") {
            lock = true;
            EXPECT_EQ(check["ok"], false);
            EXPECT_TRUE(check["fix"].is_string());
        }
        // A check that passed still has its fix key, with null as the value.
        if (check["ok"] == true) {
            EXPECT_TRUE(check["fix"].is_null());
        }
    }
    EXPECT_TRUE(lock);
    // A wrong option gives 2, the code for wrong usage, and the tree is not reported on. Another
    // command's name is not an error: it yields no exit code, hence the -1 from run.
    EXPECT_EQ(run({"doctor", "--port", "COM2"}, out), 2);
    EXPECT_EQ(out,
              "vextan-cli: unknown option for doctor: --port\n"
              "Try 'vextan-cli doctor --help' for its usage.\n");
    EXPECT_EQ(run({"read"}, out), -1);
}

}  // namespace
}  // namespace vextan::cli
