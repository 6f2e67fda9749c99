/*
 * Diagnoses what keeps serial ports from working and reports it as text or JSON. runDoctorCommand
 * reads the arguments, doctorChecks first gathers the facts from the roots in DoctorSystem (ids,
 * groups, processes, devices) into a Checker, and the Checker's methods then turn them into
 * findings in a fixed order. A finding is ok exactly when it carries no advice, and both the
 * summary and the exit code follow from that flag. The checks themselves change nothing on the
 * machine; the remedies are commands for the user to run.
 */
#include "cli/doctor.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <system_error>

#include "cli/arguments.h"
#include "cli/help.h"
#include "link/text.h"

namespace vextan::cli {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty text, so callers handle "missing" and "empty" alike
// and need no error path.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The values read this way from /sys and /proc end in a line break, which has to go before they
// are compared or joined into an id.
std::string firstLine(const fs::path& path) {
    std::string text = readText(path);
    if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
    return text;
}

/// The numbers after `key` ("Uid:", "Groups:") in a /proc status file.
std::vector<unsigned> statusNumbers(const std::string& status, std::string_view key) {
    std::vector<unsigned> numbers;
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with(key)) continue;
        std::istringstream words(line.substr(key.size()));
        unsigned number = 0;
        while (words >> number) numbers.push_back(number);
    }
    return numbers;
}

// One line of the group file. `members` holds the names listed there, which need not match the
// groups a running session has.
struct Group {
    std::string name;
    unsigned gid = 0;
    std::vector<std::string> members;
};

// Splits lines such as "dialout:x:20:a,b" into the name "dialout", gid 20 and the members "a" and
// "b". A line with no member field still gives a group, with an empty member list.
std::vector<Group> readGroups(const fs::path& file) {
    std::vector<Group> groups;
    std::istringstream lines(readText(file));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> parts;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ':')) parts.push_back(field);
        if (parts.size() < 3) continue;
        Group group;
        group.name = parts[0];
        try {
            group.gid = static_cast<unsigned>(std::stoul(parts[2]));
        } catch (const std::exception&) {
            // std::stoul throws on a gid that is no number or is too large; that line is dropped
            // and the rest of the file still counts.
            continue;
        }
        if (parts.size() > 3) {
            std::istringstream members(parts[3]);
            std::string member;
            while (std::getline(members, member, ',')) group.members.push_back(member);
        }
        groups.push_back(group);
    }
    return groups;
}

/// The names of the running processes (their comm), by process id.
std::vector<std::pair<long, std::string>> processes(const fs::path& proc) {
    std::vector<std::pair<long, std::string>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(proc, ec)) {
        const std::string name = entry.path().filename().string();
        // Process folders have names made of digits alone; this passes over entries such as "self"
        // and "meminfo", and keeps std::stol from being given a word.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        found.emplace_back(std::stol(name), firstLine(entry.path() / "comm"));
    }
    return found;
}

// Compares the whole name. The kernel cuts a comm to 15 characters, which the names looked for
// here stay under.
bool running(const std::vector<std::pair<long, std::string>>& all, std::string_view comm) {
    return std::any_of(all.begin(), all.end(), [&](const auto& p) { return p.second == comm; });
}

/// The serial devices a modem is plugged into: USB adapters, ACM devices and the
/// UARTs of small boards, as the kernel lists them.
std::vector<std::string> serialDevices(const fs::path& sys) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sys / "class" / "tty", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("ttyUSB") || name.starts_with("ttyACM") ||
            name.starts_with("ttyAMA")) {
            names.push_back(name);
        }
    }
    // Directory iteration has no defined order; sorting keeps the findings in the same order from
    // run to run.
    std::sort(names.begin(), names.end());
    return names;
}

/// The USB vendor and product of a tty's adapter ("0403", "6001"); nothing when it
/// is no USB device.
std::optional<std::pair<std::string, std::string>> usbIds(const fs::path& sys,
                                                          const std::string& tty) {
    std::error_code ec;
    // The entries under class/tty are links into the device tree. Resolving them first matters
    // because the loop below climbs by parent_path, which works on the spelling of the path and
    // would otherwise climb through the class folder.
    fs::path at = fs::canonical(sys / "class" / "tty" / tty / "device", ec);
    if (ec) return std::nullopt;
    const fs::path top = fs::canonical(sys, ec);
    // The ids belong to the USB device, some levels above the tty: from .../1-2/1-2:1.0/ttyUSB0
    // the climb ends at .../1-2. It gives up at the sys root, at the file system root or after
    // eight levels, which is how a UART on the board ends up with no ids.
    for (int depth = 0; depth < 8 && !at.empty() && at != top && at != at.root_path(); ++depth) {
        if (fs::exists(at / "idVendor") && fs::exists(at / "idProduct")) {
            return std::make_pair(firstLine(at / "idVendor"), firstLine(at / "idProduct"));
        }
        at = at.parent_path();
    }
    return std::nullopt;
}

// The property set here is the one modemManagerCheck looks for in the udev database, so following
// the advice turns that finding to ok once udev has processed the adapter again.
std::string udevRule(const std::string& vendor, const std::string& product) {
    return "ACTION==\"add|change\", SUBSYSTEMS==\"usb\", ATTRS{idVendor}==\"" + vendor +
           "\", ATTRS{idProduct}==\"" + product + "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
}

/// The USB-serial chips that brltty takes for braille displays.
constexpr std::array<std::string_view, 5> kBrlttyChips{"1a86:7523", "0403:6001", "10c4:ea60",
                                                       "067b:2303", "1a86:55d4"};

// Tells whether a tty entry exists below a USB device. Direct children have depth 0, so names down
// to depth 3 are examined; a deeper entry is neither examined nor entered. An error while walking
// ends the search with false.
bool hasTty(const fs::path& device) {
    std::error_code ec;
    fs::recursive_directory_iterator it(device, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() > 3) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().filename().string().starts_with("tty")) return true;
    }
    return false;
}

// The facts of one run and the findings drawn from them. The facts must be filled in before the
// check methods run, since these read them without testing whether they were loaded. `system` is
// held by reference and has to outlive the object.
struct Checker {
    const DoctorSystem& system;
    std::vector<DoctorCheck> checks;
    // The effective user id; 0 makes the group and device checks pass on permissions.
    unsigned uid = 0;
    // The groups this process really has, as the kernel reports them, in contrast to groupTable,
    // which is what the group file says.
    std::vector<unsigned> groups;
    std::vector<Group> groupTable;
    std::vector<std::pair<long, std::string>> procs;
    std::vector<std::string> devices;

    // Advice decides the status: a call without `fix` records an ok finding, one with it a
    // problem. `ok` is worked out before `fix` is moved from.
    void add(std::string check, std::string subject, std::string message, std::string fix = {}) {
        const bool ok = fix.empty();
        checks.push_back(
            {std::move(check), std::move(subject), ok, std::move(message), std::move(fix)});
    }

    // Falls back to the number for a gid the table lacks, so a message can still name the group.
    std::string groupName(unsigned gid) const {
        for (const Group& g : groupTable) {
            if (g.gid == gid) return g.name;
        }
        return std::to_string(gid);
    }

    // Looks in the group file's member list, where a new membership shows up at once; inGroup asks
    // about the running session, which keeps the groups it began with.
    bool listed(const std::string& group) const {
        for (const Group& g : groupTable) {
            if (g.name == group) {
                return std::find(g.members.begin(), g.members.end(), system.user) !=
                       g.members.end();
            }
        }
        return false;
    }

    bool inGroup(unsigned gid) const {
        return std::find(groups.begin(), groups.end(), gid) != groups.end();
    }

    // Called when the session lacks the group. If the file already lists the user, adding them
    // again would change nothing and a new session is what is needed; otherwise the advice is to
    // join first.
    std::string joinAdvice(const std::string& group) const {
        if (listed(group)) {
            return "you were added to " + group +
                   " after this session began: log out and in again (or run 'newgrp " + group +
                   "' in this shell)";
        }
        return "sudo usermod -aG " + group + " " + system.user + ", then log out and in again";
    }

    void groupCheck() {
        // The group of the devices present, else the one Debian gives serial devices.
        std::set<unsigned> owners;
        // The set keeps one entry per group, so three adapters owned by the same group give one
        // finding. Devices that cannot be examined are left to deviceChecks to report.
        for (const std::string& name : devices) {
            struct stat st {};
            if (::stat((system.dev / name).c_str(), &st) == 0) owners.insert(st.st_gid);
        }
        std::vector<std::string> names;
        if (owners.empty()) {
            names.emplace_back("dialout");
        } else {
            for (const unsigned gid : owners) names.push_back(groupName(gid));
        }
        for (const std::string& name : names) {
            // The name is looked up again to get its gid. An owner known only by number is not in
            // the table, so for a user other than root it counts as a group they are not in.
            const auto g = std::find_if(groupTable.begin(), groupTable.end(),
                                        [&](const Group& x) { return x.name == name; });
            if (uid == 0) {
                add("group", name, "you are root, who may open every serial device");
            } else if (g != groupTable.end() && inGroup(g->gid)) {
                add("group", name, "you are in " + name + ", the group of the serial devices");
            } else {
                add("group", name, "you are not in " + name + ", the group of the serial devices",
                    joinAdvice(name));
            }
        }
    }

    void deviceChecks() {
        if (devices.empty()) {
            add("device", {},
                "no USB or ACM serial device is plugged in (vextan-cli ports lists "
                "the devices present)");
            return;
        }
        for (const std::string& name : devices) {
            const fs::path path = system.dev / name;
            struct stat st {};
            // `devices` comes from /sys, so a name may be there with no node in /dev to go with
            // it.
            if (::stat(path.c_str(), &st) != 0) {
                add("device", path.string(), path.string() + " is listed by the kernel but missing",
                    "plug the adapter in again; if it stays missing, check 'sudo dmesg'");
                continue;
            }
            const std::string group = groupName(st.st_gid);
            char mode[16];
            // Prints the permission bits in octal with at least three digits: 0660 becomes "660",
            // 0006 becomes "006".
            std::snprintf(mode, sizeof mode, "%03o", st.st_mode & 0777);
            const std::string what = path.string() + " (mode " + mode + ", group " + group + ")";
            // Being able to use the port takes both read and write from one class of bits. With
            // mode 0660, a member of the group passes because 0660 & 0060 is 0060; with 0640 the
            // same test gives 0040 and fails.
            const bool mayOpen = uid == 0 || (st.st_uid == uid && (st.st_mode & 0600) == 0600) ||
                                 (inGroup(st.st_gid) && (st.st_mode & 0060) == 0060) ||
                                 (st.st_mode & 0006) == 0006;
            if (mayOpen) {
                add("device", path.string(), what + ": you may read and write it");
            } else if ((st.st_mode & 0060) != 0060) {
                // This case comes before the membership advice because joining the group would not
                // help while the group itself lacks read or write.
                add("device", path.string(), what + ": its group may not read and write it",
                    "a udev rule has changed its mode: give it back MODE=\"0660\", "
                    "GROUP=\"dialout\"");
            } else {
                add("device", path.string(), what + ": you may not open it", joinAdvice(group));
            }
        }
    }

    void modemManagerCheck() {
        if (!running(procs, "ModemManager")) {
            add("modemmanager", {}, "ModemManager is not running");
            return;
        }
        // Tracks whether any USB adapter was examined, so that a running ModemManager still gets a
        // finding when there is none.
        bool anyUsb = false;
        for (const std::string& name : devices) {
            const auto ids = usbIds(system.sys, name);
            // Devices without USB ids, such as board UARTs, are passed over: the udev rule
            // suggested below matches on vendor and product.
            if (!ids) continue;
            anyUsb = true;
            const std::string path = (system.dev / name).string();
            // The kernel's "dev" file holds the major and minor number, such as "188:0"; udev
            // keeps its record of that character device under "c188:0".
            const std::string number = firstLine(system.sys / "class" / "tty" / name / "dev");
            const std::string db = readText(system.udevData / ("c" + number));
            const std::string id = ids->first + ":" + ids->second;
            // Asks for the property as udev recorded it for this device, not for a rule file. A
            // rule that has been written but not yet applied therefore still shows as something to
            // fix.
            if (db.find("E:ID_MM_DEVICE_IGNORE=1") != std::string::npos) {
                add("modemmanager", path,
                    "ModemManager runs and leaves " + path + " (" + id + ") alone");
                continue;
            }
            add("modemmanager", path,
                "ModemManager runs and may probe " + path + " (" + id +
                    ") when it appears, sending AT commands and holding the port meanwhile",
                "keep it off this adapter with the udev rule\n" +
                    udevRule(ids->first, ids->second) +
                    "\nin /etc/udev/rules.d/99-vextan-modem.rules (an example is in "
                    "/usr/share/doc/vextan/examples/), then 'sudo udevadm control --reload' and "
                    "plug the adapter in again; or, with no mobile modem on this machine, "
                    "'sudo systemctl disable --now ModemManager'");
        }
        if (!anyUsb) {
            add("modemmanager", {},
                "ModemManager runs; no USB serial adapter is plugged in for it to probe");
        }
    }

    void brlttyCheck() {
        if (!running(procs, "brltty")) {
            add("brltty", {}, "brltty is not running");
            return;
        }
        bool held = false;
        std::error_code ec;
        for (const auto& entry :
             fs::directory_iterator(system.sys / "bus" / "usb" / "devices", ec)) {
            const fs::path& device = entry.path();
            // The folder also lists interfaces such as "1-2:1.0", which have no idVendor of their
            // own.
            if (!fs::exists(device / "idVendor")) continue;
            const std::string id =
                firstLine(device / "idVendor") + ":" + firstLine(device / "idProduct");
            if (std::find(kBrlttyChips.begin(), kBrlttyChips.end(), id) == kBrlttyChips.end()) {
                continue;
            }
            // An adapter that still has its tty has not been taken. The sign looked for is a
            // listed chip that is plugged in with no serial device below it.
            if (hasTty(device)) continue;
            held = true;
            add("brltty", id,
                "brltty runs and the USB serial adapter " + id +
                    " has no serial device: brltty takes such adapters for braille displays",
                "with no braille display on this machine: 'sudo systemctl mask brltty-udev.service "
                "&& sudo systemctl stop brltty-udev.service brltty.service' (or 'sudo apt remove "
                "brltty'), then plug the adapter in again");
        }
        // Gives a running brltty a finding of its own when no adapter was reported above.
        if (!held) add("brltty", {}, "brltty runs but holds no USB serial adapter");
    }

    void lockChecks() {
        std::set<fs::path> seen;
        bool any = false;
        for (const fs::path& dir : system.lockDirs) {
            std::error_code ec;
            // /var/lock is often a link to /run/lock. Comparing resolved paths reads such a folder
            // once, so a lock is not reported twice; a folder that cannot be resolved is skipped.
            const fs::path real = fs::canonical(dir, ec);
            if (ec || !seen.insert(real).second) continue;
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(real, ec)) {
                if (entry.path().filename().string().starts_with("LCK..")) {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files) {
                any = true;
                // Shows the path under the folder as it was configured, not the resolved one used
                // for reading.
                const fs::path shown = dir / file.filename();
                std::string text = readText(file);
                long pid = 0;
                // Lock files hold the process id either as text or as a raw four-byte integer.
                // Four bytes with anything besides digits, spaces and line breaks are taken as
                // binary: "123\n" is read as text and gives 123, while D2 04 00 00 gives 1234 on a
                // little-endian machine.
                if (text.size() == 4 &&
                    text.find_first_not_of(" 0123456789\n") != std::string::npos) {
                    std::int32_t binary = 0;
                    // Copying the bytes avoids reading a char buffer through an integer pointer,
                    // which alignment and aliasing rules forbid.
                    std::memcpy(&binary, text.data(), 4);
                    pid = binary;
                } else {
                    std::istringstream in(text);
                    in >> pid;
                }
                // An empty file or one that does not start with a number leaves `pid` at 0 and
                // lands here too.
                if (pid <= 0) {
                    add("lock", shown.string(), shown.string() + " names no process",
                        "no program can own it: remove it (sudo rm " + shown.string() + ")");
                } else if (!fs::exists(system.proc / std::to_string(pid))) {
                    add("lock", shown.string(),
                        shown.string() + " was left by process " + std::to_string(pid) +
                            ", which has ended",
                        "remove it (sudo rm " + shown.string() + ")");
                } else {
                    // A lock whose process exists is normal use, so it is passed without advice
                    // and counts as ok.
                    add("lock", shown.string(),
                        shown.string() + ": the port is in use by process " + std::to_string(pid) +
                            " (" + firstLine(system.proc / std::to_string(pid) / "comm") + ")");
                }
            }
        }
        if (!any) add("lock", {}, "no serial port is locked");
    }

    void comLinkChecks() {
        // No folder configured means no finding at all, unlike a folder without links, which gets
        // an ok line.
        if (system.comLinks.empty()) return;
        std::error_code ec;
        std::vector<fs::path> links;
        for (const auto& entry : fs::directory_iterator(system.comLinks, ec)) {
            if (entry.is_symlink(ec)) links.push_back(entry.path());
        }
        std::sort(links.begin(), links.end());
        if (links.empty()) {
            add("com-link", {}, "no COM link is set in " + system.comLinks.string());
            return;
        }
        for (const fs::path& link : links) {
            const fs::path target = fs::read_symlink(link, ec);
            const std::string com = text::upper(link.filename().string());
            // exists() follows the link, so it is false when the target is gone although the link
            // itself is there. read_symlink above gives the target as written in the link, which
            // is what the message shows.
            if (fs::exists(link, ec)) {
                add("com-link", link.string(), com + " leads to " + target.string());
            } else {
                add("com-link", link.string(),
                    com + " leads to " + target.string() + ", which does not exist",
                    "plug its adapter in, or point the link at a present device: ln -sfn "
                    "/dev/serial/by-id/... " +
                        link.string());
            }
        }
    }
};

}  // namespace

// Loads the facts, then runs the checks. The order of the loads is free except that the Gid is
// appended after the Groups line has been assigned; the order of the checks is the order of the
// report.
std::vector<DoctorCheck> doctorChecks(const DoctorSystem& system) {
    Checker checker{system, {}, 0, {}, {}, {}, {}};
    const std::string status = readText(system.proc / "self" / "status");
    const std::vector<unsigned> uids = statusNumbers(status, "Uid:");
    // The Uid line lists the real, effective, saved and file system ids. The second one is taken
    // because access depends on the effective identity: "1000 0 0 0" counts as root.
    checker.uid = uids.size() > 1 ? uids[1] : (uids.empty() ? 0 : uids[0]);
    checker.groups = statusNumbers(status, "Groups:");
    const std::vector<unsigned> gids = statusNumbers(status, "Gid:");
    // The effective group need not appear in the Groups line, so it is added for inGroup to find.
    if (gids.size() > 1) checker.groups.push_back(gids[1]);
    checker.groupTable = readGroups(system.groupFile);
    checker.procs = processes(system.proc);
    checker.devices = serialDevices(system.sys);
    checker.groupCheck();
    checker.deviceChecks();
    checker.modemManagerCheck();
    checker.brlttyCheck();
    checker.lockChecks();
    checker.comLinkChecks();
    return checker.checks;
}

std::string doctorText(const std::vector<DoctorCheck>& checks) {
    std::string out;
    std::size_t toFix = 0;
    for (const DoctorCheck& c : checks) {
        // Both labels are five characters wide, which lines up the messages and matches the
        // five-space indent of the advice.
        out += (c.ok ? "ok   " : "fix  ") + c.message + "\n";
        if (c.ok) continue;
        ++toFix;
        std::string fix = c.fix;
        std::size_t at = 0;
        // Indents each line of the advice. For "a\nb" the pieces start at 0 and 2; the last one
        // ends at the size, 3, and `at` becomes 4, which ends the loop. Taking the minimum turns
        // "no further line break" into the end of the text.
        while (at <= fix.size()) {
            const std::size_t end = std::min(fix.find('\n', at), fix.size());
            out += "     " + fix.substr(at, end - at) + "\n";
            at = end + 1;
        }
    }
    if (toFix == 0) return out + "Nothing to fix.\n";
    return out + std::to_string(toFix) + (toFix == 1 ? " thing" : " things") + " to fix.\n";
}

std::string doctorJson(const std::vector<DoctorCheck>& checks) {
    // The ordered variant keeps keys as inserted, so "ok" comes before "checks"; the plain json
    // type would sort them.
    nlohmann::ordered_json json;
    // True for an empty list as well.
    json["ok"] = std::all_of(checks.begin(), checks.end(), [](const auto& c) { return c.ok; });
    json["checks"] = nlohmann::ordered_json::array();
    for (const DoctorCheck& c : checks) {
        nlohmann::ordered_json item;
        item["check"] = c.check;
        item["subject"] = c.subject;
        item["ok"] = c.ok;
        item["message"] = c.message;
        // The key is present in either case: null for an ok finding, the advice text otherwise.
        if (c.ok)
            item["fix"] = nullptr;
        else
            item["fix"] = c.fix;
        json["checks"].push_back(std::move(item));
    }
    // File and link names may hold bytes that are not UTF-8. With this handler they become the
    // replacement character; the default one would throw and lose the whole report.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<int> runDoctorCommand(const std::vector<std::string>& args,
                                    const DoctorSystem& system, std::ostream& out,
                                    std::ostream& err) {
    // These options take a value, and commandWord has to know that to step over it: in "--port
    // doctor", the word "doctor" is a port's value and not the command.
    static constexpr std::array<std::string_view, 5> kValued{"--port", "--baud", "--parity",
                                                             "--flow", "--family"};
    // An empty optional also differs from "doctor", so a line with no command word is left to
    // other handlers.
    if (commandWord(args, kValued) != "doctor") return std::nullopt;
    bool json = false;
    bool seen = false;
    // Help is looked for in a pass of its own, before any argument is refused: "doctor --bogus
    // --help" prints the usage and returns 0.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << *commandUsage("doctor");
            return 0;
        }
    }
    for (const std::string& arg : args) {
        // The command word is accepted once; a second "doctor" is refused as an unexpected
        // argument.
        if (arg == "doctor" && !seen) {
            seen = true;
        } else if (arg == "--json") {
            json = true;
        } else {
            err << usageError(
                (arg.starts_with("-") ? "unknown option for doctor: " : "unexpected argument: ") +
                    arg,
                "doctor");
            return 2;
        }
    }
    const std::vector<DoctorCheck> checks = doctorChecks(system);
    out << (json ? doctorJson(checks) : doctorText(checks));
    out.flush();
    const bool ok = std::all_of(checks.begin(), checks.end(), [](const auto& c) { return c.ok; });
    // Uses the same test as the JSON "ok" field, so the exit code and the report agree.
    return ok ? 0 : kExitSomethingToFix;
}

}  // namespace vextan::cli
