#include "port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <utility>

#include "numbers.h"

namespace vextan::portlock {

namespace {

constexpr std::string_view kDevPrefix = "/dev/";
// More than any lock file's first line; a longer file is not a lock file.
constexpr std::size_t kReadLimit = 256;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

/// The process id on the first line of `text`, or 0 when there is none.
pid_t firstLinePid(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    const std::string_view digits = numbers::leadingDigits(text.substr(at), numbers::Base::Decimal);
    at += digits.size();
    const std::optional<std::uint64_t> pid = numbers::parse(digits, numbers::Base::Decimal);
    if (pid && *pid > INT_MAX) return 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    // A line cut short may still be being written: without its newline the number
    // may be incomplete, so it names no one yet.
    if (!pid || at >= text.size() || text[at] != '\n') return 0;
    return static_cast<pid_t>(*pid);
}

bool processRuns(pid_t pid) {
    // EPERM: the process runs, under a user we may not signal.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool readable(const std::string& folder) { return ::access(folder.c_str(), R_OK) == 0; }

}  // namespace

const std::vector<std::string>& standardFolders() {
    static const std::vector<std::string> folders = {
        "/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
        "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock",
    };
    return folders;
}

std::string fileName(std::string_view systemPath) {
    if (systemPath.substr(0, kDevPrefix.size()) == kDevPrefix) {
        systemPath.remove_prefix(kDevPrefix.size());
    }
    std::string name = "LCK..";
    for (const char c : systemPath) name += c == '/' ? '_' : c;
    return name;
}

std::string lockPath(std::string_view systemPath, const std::vector<std::string>& folders) {
    const std::string name = fileName(systemPath);
    for (const std::string& folder : folders) {
        if (!readable(folder)) continue;
        std::string path = folder + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 || ::access(folder.c_str(), W_OK) == 0) return path;
    }
    return {};
}

namespace {

/// Reads the lock file; `st` gets the file's identity. False when there is no file.
bool readLock(const std::string& path, std::string& text, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A file we may not read is still a lock; only a missing one is no lock.
        if (errno == ENOENT) return false;
        text.clear();
        st = {};
        return true;
    }
    text.clear();
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[kReadLimit];
        ssize_t got = 0;
        while (text.size() < kReadLimit &&
               (got = ::read(fd, buffer, kReadLimit - text.size())) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return true;
}

LockState judge(const std::string& text) {
    const pid_t pid = firstLinePid(text);
    if (pid <= 0) return {Holder::Unreadable, 0};
    return {processRuns(pid) ? Holder::Live : Holder::Dead, pid};
}

}  // namespace

LockState inspect(const std::string& path) {
    std::string text;
    struct stat st {};
    if (!readLock(path, text, st)) return {};
    return judge(text);
}

LockState claim(const std::string& path) {
    std::string text;
    struct stat read {};
    if (!readLock(path, text, read)) return {};
    const LockState state = judge(text);
    if (state.holder != Holder::Dead) return state;
    // Another program may have replaced the dead lock with its own since it was read.
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == read.st_dev &&
        now.st_ino == read.st_ino) {
        ::unlink(path.c_str());
    }
    return state;
}

void LockKeeper::remember(const std::string& path) {
    m_path = path;
    m_aside.clear();
    struct stat st {};
    const LockState state = inspect(path);
    m_known = state.pid == ::getpid() && ::lstat(path.c_str(), &st) == 0;
    m_device = m_known ? st.st_dev : 0;
    m_inode = m_known ? st.st_ino : 0;
}

void LockKeeper::preserve() {
    m_aside.clear();
    if (m_path.empty()) return;
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) != 0) return;
    // A file made anew may get the number of the one removed before it: the own lock
    // is the same file still naming this process.
    if (m_known && st.st_dev == m_device && st.st_ino == m_inode &&
        inspect(m_path).pid == ::getpid()) {
        return;
    }
    // A second name for the same file keeps it, contents and identity, while the
    // first name is removed.
    const std::string aside = m_path + ".kept-by-" + std::to_string(::getpid());
    ::unlink(aside.c_str());
    if (::link(m_path.c_str(), aside.c_str()) == 0) m_aside = aside;
}

void LockKeeper::restore() {
    if (m_aside.empty()) return;
    // EEXIST: the file was not removed after all, or a new lock took the name; either
    // way the name is taken and the second one goes.
    const int linked = ::link(m_aside.c_str(), m_path.c_str());
    static_cast<void>(linked);
    ::unlink(m_aside.c_str());
    m_aside.clear();
}

void LockKeeper::forget() {
    m_path.clear();
    m_aside.clear();
    m_known = false;
}

namespace {

/// A device by what it is, whatever the name it was reached by: a character
/// device by its number, any other file by its node.
using DeviceKey = std::pair<dev_t, ino_t>;

DeviceKey keyOf(const struct stat& st) {
    if (S_ISCHR(st.st_mode)) return {st.st_rdev, 0};
    return {st.st_dev, st.st_ino};
}

/// The devices that this process's DeviceLocks hold, with their owners. Ports of
/// several threads take and release their locks at once.
struct HeldDevices {
    std::mutex mutex;
    std::map<DeviceKey, std::string> owners;
};

HeldDevices& heldDevices() {
    static HeldDevices held;
    return held;
}

}  // namespace

DeviceLock::~DeviceLock() { release(); }

int DeviceLock::acquire(const std::string& path, const std::string& owner) {
    release();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    m_fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        HeldDevices& held = heldDevices();
        const std::lock_guard lock(held.mutex);
        held.owners[keyOf(st)] = owner;
    }
    return 0;
}

void DeviceLock::release() {
    if (m_fd < 0) return;
    struct stat st {};
    if (::fstat(m_fd, &st) == 0) {
        HeldDevices& held = heldDevices();
        const std::lock_guard lock(held.mutex);
        held.owners.erase(keyOf(st));
    }
    ::close(m_fd);
    m_fd = -1;
}

std::optional<std::string> heldHere(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    HeldDevices& held = heldDevices();
    const std::lock_guard lock(held.mutex);
    const auto found = held.owners.find(keyOf(st));
    if (found == held.owners.end()) return std::nullopt;
    return found->second;
}

}  // namespace vextan::portlock
