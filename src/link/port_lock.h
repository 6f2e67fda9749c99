#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Keeping a serial device to one program at a time, the way serial programs on Linux
// agree to: a lock file "LCK..<name>" in a shared folder that holds the owner's
// process id, and an exclusive flock(2) on the device itself.

namespace vextan::portlock {

/// The folders where serial programs keep their lock files, in the order they are
/// searched (/var/lock first; on Debian it is /run/lock under another name).
const std::vector<std::string>& standardFolders();

/// The lock file's name for a device path: "LCK..ttyUSB0" for "/dev/ttyUSB0",
/// "LCK..pts_3" for "/dev/pts/3"; a path outside /dev keeps its whole name, with
/// every slash made an underscore.
std::string fileName(std::string_view systemPath);

/// The lock file for the device: in the first of `folders` that can be read and
/// either holds the file already or can be written. Empty when no folder will do.
std::string lockPath(std::string_view systemPath, const std::vector<std::string>& folders);

/// What a lock file says about who holds the device.
enum class Holder {
    None,        ///< There is no lock file.
    Live,        ///< The file names a process that runs (or runs as another user).
    Dead,        ///< The file names a process that no longer runs.
    Unreadable,  ///< The file names no process (empty, cut short, another format).
};

struct LockState {
    Holder holder = Holder::None;
    pid_t pid = 0;  ///< The process named, for Live and Dead.
};

/// Reads the lock file at `path`. Its first line is a process id, blanks around it
/// allowed: the ten-column ASCII form ("      1234\n") of UUCP-style programs and the
/// "pid\nprogram\nhost\n" form of Qt's lock files both read.
LockState inspect(const std::string& path);

/// Looks at the lock file before the device is opened and takes over a lock whose
/// process has gone by removing it (only if the file is still the one that was read).
/// Returns what was found: Live and Unreadable mean the device must not be opened;
/// such a file is left as it is.
LockState claim(const std::string& path);

/// Keeps another program's lock file through a step that removes whatever file is at
/// `path` — closing a port whose own lock file was replaced while it was open. Call
/// `remember` right after the own lock file was made, `preserve` before the step and
/// `restore` after it.
class LockKeeper {
public:
    /// Notes the file now at `path` as the own one.
    void remember(const std::string& path);
    /// When a file other than the own one is at the path, links it aside.
    void preserve();
    /// Puts a file linked aside back under its name, unless a new one took the name.
    void restore();
    void forget();

private:
    std::string m_path;
    std::string m_aside;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_known = false;
};

/// An exclusive flock(2) on a device, through a descriptor of its own, held until
/// release() or the end of the object. Taking it before the device is opened for use
/// means a port that another program holds is refused before its settings are touched.
class DeviceLock {
public:
    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    /// Opens `path` and locks it. Returns 0 when locked, EWOULDBLOCK when another
    /// holds the lock, or the errno of the failed open or flock. `owner` says, for
    /// messages, who in this process holds the device while the lock is held (see
    /// heldHere): "COM3", "COM3 in the station window".
    int acquire(const std::string& path, const std::string& owner = {});
    void release();
    [[nodiscard]] bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

/// Whether a DeviceLock of this process holds the device at `path` (any name of it:
/// a link is followed), and then the owner it was acquired with (possibly empty). A
/// flock taken by this process refuses a second one of its own like another
/// program's: this tells the two apart.
std::optional<std::string> heldHere(const std::string& path);

}  // namespace vextan::portlock
