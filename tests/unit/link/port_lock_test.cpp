/*
 * Checks how a serial port is shared with other programs, by lock files and by a lock on the
 * device itself. For lock files, fileName and lockPath find the file, inspect judges its owner,
 * and claim does the same but removes the file of a dead owner. LockKeeper carries another
 * program's lock file across a removal and needs the order remember, preserve, removal, restore.
 * DeviceLock holds the device, and heldHere tells who in this process has it. The tests that touch
 * files work in a temporary folder of their own, not in the system's lock folders.
 */
#include "link/port_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace vextan::portlock {
namespace {

namespace fs = std::filesystem;

/// A process id that ran a moment ago and runs no more.
pid_t deadPid() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and buffered output the child inherited from the test program,
    // which would otherwise run or appear twice.
    if (child == 0) ::_exit(0);
    // The child must be waited for: until then it stays a zombie that still accepts signals, and
    // its id would pass for a living owner.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

/// The ten-column form UUCP-style programs write.
std::string asciiLock(pid_t pid) {
    // Ten columns, the newline and the terminator need 12 bytes. Process 1234 becomes six blanks,
    // "1234" and a newline.
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

// Gives each test an empty folder and, in m_lock, the path a lock for /dev/ttyUSB0 has there. The
// file itself is not created.
class LockFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char dirTemplate[] = "/tmp/vextan-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
        m_lock = m_dir + "/LCK..ttyUSB0";
    }
    void TearDown() override {
        // The error_code form does not throw, so trouble in cleaning up cannot hide the result of
        // the test.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    void write(const std::string& path, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on file before
        // the code under test reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Counts every name in the folder, which also reveals files left beside the lock.
    std::size_t entries() {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }

    std::string m_dir;
    std::string m_lock;
};

// Only a leading "/dev/" is dropped. A path elsewhere keeps its first slash as an underscore, so
// /tmp/vextan/com1 gives "LCK.." followed by "_tmp_vextan_com1".
TEST(PortLockName, FollowsTheDevicePathWithoutDevAndWithSlashesAsUnderscores) {
    EXPECT_EQ(fileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
    EXPECT_EQ(fileName("/dev/pts/3"), "LCK..pts_3");
    EXPECT_EQ(fileName("/tmp/vextan/com1"), "LCK.._tmp_vextan_com1");
    EXPECT_EQ(standardFolders().front(), "/var/lock");
}

// The order of the folders decides, and the lock file need not exist. A missing folder is passed
// over; when none is left the path is empty, which claim() accepts as no lock.
TEST_F(LockFolder, LockPathIsInTheFirstFolderThatCanBeRead) {
    const std::string missing = m_dir + "/missing";
    const std::string second = m_dir + "/second";
    fs::create_directory(second);
    EXPECT_EQ(lockPath("/dev/ttyUSB0", {missing, m_dir, second}), m_lock);
    EXPECT_EQ(lockPath("/dev/pts/7", {missing, second}), second + "/LCK..pts_7");
    EXPECT_EQ(lockPath("/dev/ttyUSB0", {missing}), "");
}

/// Whose process id a lock file case holds.
enum class Owner { Nobody, Self, Init, Gone };

struct LockCase {
    const char* name;
    Owner owner;
    std::string text;  // a printf format for the owner's id, or the text itself
    Holder holder;
};

// Found by googletest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LockContents : public LockFolder, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockContents, AreJudgedAndOnlyADeadOwnersLockIsTakenOver) {
    const LockCase& c = GetParam();
    pid_t pid = 0;
    std::string text = c.text;
    if (c.owner != Owner::Nobody) {
        // Ids are known only at run time, so the table holds formats. deadPid() runs just before
        // use, which leaves little time for the system to give the number to a new process.
        pid = c.owner == Owner::Self ? ::getpid() : c.owner == Owner::Init ? 1 : deadPid();
        char formatted[64];
        std::snprintf(formatted, sizeof formatted, c.text.c_str(), static_cast<int>(pid));
        text = formatted;
    }
    write(m_lock, text);

    // inspect() must come first and leave the file in place, since claim() may remove it and has
    // to find the same owner.
    const LockState seen = inspect(m_lock);
    EXPECT_EQ(seen.holder, c.holder);
    EXPECT_EQ(seen.pid, pid);

    // claim() reports what it found, not what it left: a dead owner's lock still comes back as
    // Dead with its id, although the file is gone.
    const LockState claimed = claim(m_lock);
    EXPECT_EQ(claimed.holder, c.holder);
    EXPECT_EQ(claimed.pid, pid);
    if (c.holder == Holder::Dead) {
        EXPECT_FALSE(fs::exists(m_lock));
    } else {
        // Another program's lock, or one that may be, stays byte for byte.
        EXPECT_EQ(read(m_lock), text);
    }
}

// The ten-column form of UUCP-style programs, and the form of Qt's lock files.
constexpr const char* kAscii = "%10d\n";
// The id stands unpadded on the first line; the lines after it must not make the file unreadable.
constexpr const char* kQtForm = "%d\nvextan\nhost\nmachine\nboot\n";

// Text that is not clearly a positive process id ending in a newline counts as Unreadable, not
// Dead, so the file is kept: "      12" may be a number still being written. The binary case
// passes its length because its zero bytes would otherwise end the string. The last argument names
// the tests, so case names must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockContents,
    ::testing::Values(LockCase{"asciiLive", Owner::Self, kAscii, Holder::Live},
                      // Process 1 always runs; a user who may not signal it gets EPERM.
                      LockCase{"asciiLiveOtherUser", Owner::Init, kAscii, Holder::Live},
                      LockCase{"qtFormLive", Owner::Self, kQtForm, Holder::Live},
                      LockCase{"asciiDead", Owner::Gone, kAscii, Holder::Dead},
                      LockCase{"qtFormDead", Owner::Gone, kQtForm, Holder::Dead},
                      LockCase{"empty", Owner::Nobody, "", Holder::Unreadable},
                      LockCase{"words", Owner::Nobody, "locked by me\n", Holder::Unreadable},
                      LockCase{"numberCutShort", Owner::Nobody, "      12", Holder::Unreadable},
                      LockCase{"numberWithLetters", Owner::Nobody, "  1234x\n", Holder::Unreadable},
                      LockCase{"negative", Owner::Nobody, "     -1234\n", Holder::Unreadable},
                      LockCase{"zero", Owner::Nobody, "         0\n", Holder::Unreadable},
                      LockCase{"tooLarge", Owner::Nobody, "99999999999\n", Holder::Unreadable},
                      LockCase{"binaryPid", Owner::Nobody, std::string("\xd2\x04\0\0", 4),
                               Holder::Unreadable}),
    [](const ::testing::TestParamInfo<LockCase>& param) { return std::string(param.param.name); });

TEST_F(LockFolder, NoLockFileIsNoHolder) {
    EXPECT_EQ(inspect(m_lock).holder, Holder::None);
    EXPECT_EQ(claim(m_lock).holder, Holder::None);
    // The empty path is what lockPath() gives when no folder can be read, so its result can be
    // passed on unchecked.
    EXPECT_EQ(claim("").holder, Holder::None);
}

TEST_F(LockFolder, LockThatIsNoPlainFileIsKept) {
    fs::create_directory(m_lock);
    EXPECT_EQ(claim(m_lock).holder, Holder::Unreadable);
    EXPECT_TRUE(fs::is_directory(m_lock));
    fs::remove(m_lock);
    fs::create_symlink(m_dir + "/elsewhere", m_lock);
    // The file behind the link would count as Dead and be taken over. Unreadable therefore shows
    // that the link itself is judged and not followed.
    write(m_dir + "/elsewhere", asciiLock(deadPid()));
    EXPECT_EQ(claim(m_lock).holder, Holder::Unreadable);
    EXPECT_TRUE(fs::is_symlink(m_lock));
}

TEST_F(LockFolder, KeeperPutsBackAForeignLockThatTookTheOwnOnesPlace) {
    const std::string foreign = asciiLock(1);
    // The own lock removed as usual; then one replaced by another program's; then one
    // that the removing step leaves alone.
    for (const int round : {0, 1, 2}) {
        SCOPED_TRACE(round);
        write(m_lock, std::to_string(::getpid()) + "\nvextan\nhost\n");
        LockKeeper keeper;
        // Must happen while the own lock is still there, so that the keeper can later tell it from
        // a file that took its place.
        keeper.remember(m_lock);
        if (round > 0) {
            fs::remove(m_lock);
            write(m_lock, foreign);
        }
        keeper.preserve();
        // Stands for the step that removes a lock by name without looking whose it is. Round 2
        // skips it, so restore() then meets a file that is still there.
        if (round < 2) fs::remove(m_lock);
        keeper.restore();
        if (round == 0) {
            EXPECT_FALSE(fs::exists(m_lock));
        } else {
            EXPECT_EQ(read(m_lock), foreign);
        }
        // Whatever preserve() set aside must be gone after restore(): nothing remains in round 0,
        // and just the foreign lock in rounds 1 and 2.
        EXPECT_EQ(entries(), round == 0 ? 0u : 1u) << "a second name was left behind";
        fs::remove(m_lock);
    }
}

TEST_F(LockFolder, KeeperThatNeverSawItsOwnLockKeepsWhateverIsThere) {
    LockKeeper keeper;
    // There is no file yet, so nothing is known as the own lock and whatever appears later counts
    // as foreign.
    keeper.remember(m_lock);
    write(m_lock, asciiLock(1));
    keeper.preserve();
    fs::remove(m_lock);
    keeper.restore();
    EXPECT_EQ(read(m_lock), asciiLock(1));
}

TEST_F(LockFolder, DeviceLockIsExclusiveUntilReleased) {
    const std::string device = m_dir + "/device";
    write(device, "");
    DeviceLock first;
    DeviceLock second;
    EXPECT_EQ(first.acquire(device), 0);
    EXPECT_TRUE(first.held());
    // acquire() returns 0 or an errno value. Two objects of one process must exclude each other,
    // which record locks owned by the process would not do.
    EXPECT_EQ(second.acquire(device), EWOULDBLOCK);
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_EQ(second.acquire(device), 0);
    EXPECT_EQ(first.acquire(m_dir + "/missing"), ENOENT);
    EXPECT_FALSE(first.held());
}

// A lock of this process is known by every name of its device, with the owner it was
// taken for, and only while it is held.
TEST_F(LockFolder, DeviceLockOfThisProcessIsKnownByAnyNameOfTheDevice) {
    const std::string device = m_dir + "/device";
    const std::string link = m_dir + "/com3";
    write(device, "");
    fs::create_symlink(device, link);
    // No value means that this process holds no lock on the device; an empty text, as further
    // down, means a lock taken without naming an owner.
    EXPECT_EQ(heldHere(device), std::nullopt);
    {
        DeviceLock lock;
        ASSERT_EQ(lock.acquire(link, "COM3 in the station window"), 0);
        // Taken through the link but asked for by the device's own path: the match is on the file
        // behind the name, not on its spelling.
        EXPECT_EQ(heldHere(device), "COM3 in the station window");
        EXPECT_EQ(heldHere(link), "COM3 in the station window");
        EXPECT_EQ(heldHere(m_dir + "/missing"), std::nullopt);
        lock.release();
        EXPECT_EQ(heldHere(device), std::nullopt);
        ASSERT_EQ(lock.acquire(device), 0);
        EXPECT_EQ(heldHere(link), "");
    }
    EXPECT_EQ(heldHere(device), std::nullopt) << "the lock ended with its object";
}

}  // namespace
}  // namespace vextan::portlock
