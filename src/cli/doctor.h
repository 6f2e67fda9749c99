#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// `vextan-cli doctor`: what on this machine keeps a serial port from working: the
// group that owns the devices, their permissions, ModemManager probing the
// adapters, brltty taking one, stale lock files and COM links that lead nowhere.
// Everything is read from files under roots a test can point elsewhere.

namespace vextan::cli {

/// Where the checks look. The defaults are the running system's.
struct DoctorSystem {
    std::filesystem::path dev = "/dev";
    std::filesystem::path sys = "/sys";
    std::filesystem::path proc = "/proc";  ///< proc/self/status gives the user's ids
    std::filesystem::path udevData = "/run/udev/data";
    std::vector<std::filesystem::path> lockDirs = {"/var/lock", "/run/lock"};
    std::filesystem::path groupFile = "/etc/group";
    std::filesystem::path comLinks;  ///< the folder of the comN links; empty: none
    std::string user;                ///< the login name the advice names
};

/// One finding: ok, or what is wrong and what to do about it.
struct DoctorCheck {
    std::string check;    ///< "group", "device", "modemmanager", "brltty", "lock", "com-link"
    std::string subject;  ///< what it is about: a device, a lock file, a link; may be empty
    bool ok = true;
    std::string message;
    std::string fix;  ///< what to do; empty when ok
};

std::vector<DoctorCheck> doctorChecks(const DoctorSystem& system);

/// The findings as lines for a person: "ok   ..." or "fix  ..." with the advice
/// indented below, then a summary line.
std::string doctorText(const std::vector<DoctorCheck>& checks);
/// The findings as one JSON object: {"ok": bool, "checks": [...]}.
std::string doctorJson(const std::vector<DoctorCheck>& checks);

/// The exit code of doctor when something is to be fixed.
constexpr int kExitSomethingToFix = 4;

/// Runs `doctor` when it is the command of `args`, and returns its exit code: 0 when
/// nothing is to be fixed, 4 when something is, 2 on bad usage. Nothing for any
/// other command line.
std::optional<int> runDoctorCommand(const std::vector<std::string>& args,
                                    const DoctorSystem& system, std::ostream& out,
                                    std::ostream& err);

}  // namespace vextan::cli
