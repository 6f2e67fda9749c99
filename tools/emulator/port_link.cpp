/*
 * Publishes a terminal under a fixed name as a symbolic link and takes it back later. The folder
 * comes from the caller or from the shared port-name rules. The path and target are remembered
 * only once the link has been made, and the cleanup relies on these two strings to decide whether
 * there is anything of its own to delete.
 */
#include "port_link.h"

#include <filesystem>
#include <system_error>

#include "link/port_names.h"

namespace vextan::emulator::tool {

namespace fs = std::filesystem;

std::string portsFolder(const std::string& given) {
    // The configuration program's own folder, so that both always agree on it.
    return given.empty() ? PortNames::fromEnvironment().portsDir() : given;
}

bool PortLink::create(const std::string& folder, const std::string& name, const std::string& target,
                      std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::error_code statusError;
    // The folder is judged by what is there now, following links, while `ec` keeps the reason
    // creation failed for the message below.
    const fs::file_status folderStatus = fs::status(folder, statusError);
    if (!fs::is_directory(folderStatus)) {
        error = fs::exists(folderStatus) || !ec ? folder + " is not a folder"
                                                : "cannot make " + folder + ": " + ec.message();
        return false;
    }
    const fs::path path = fs::path(folder) / name;
    // Looks at the entry itself without following it, so a link whose terminal is gone still
    // counts as existing and gets replaced.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::exists(status)) {
        if (!fs::is_symlink(status)) {
            error = path.string() + " exists and is not a link";
            return false;
        }
        fs::remove(path, ec);
    }
    fs::create_symlink(target, path, ec);
    if (ec) {
        error = "cannot make the link " + path.string() + ": " + ec.message();
        return false;
    }
    m_path = path.string();
    m_target = target;
    return true;
}

void PortLink::remove() {
    if (m_path.empty()) {
        return;
    }
    std::error_code ec;
    // Compares the stored link text, not the device behind it, so this works even after the
    // terminal has closed.
    if (fs::read_symlink(m_path, ec) == fs::path(m_target) && !ec) {
        fs::remove(m_path, ec);
    }
    // An empty path marks that nothing is owned, which makes a second call, such as the one from
    // the destructor, do nothing.
    m_path.clear();
}

}  // namespace vextan::emulator::tool
