/*
 * Finds lasting names for serial devices by resolving the links in a folder and comparing their
 * targets with the device's own canonical path. Slots use the same search on another folder, with
 * an empty result in place of the device itself. Both the choice among several links and the
 * sorting of ports rest on one comparison that reads digit runs as numbers.
 */
#include "serial_ports.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "numbers.h"

namespace vextan {

namespace {

bool isDigit(char c) { return numbers::isDigit(c, numbers::Base::Decimal); }

/// Compares two texts with runs of digits taken as numbers.
bool naturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            std::string_view na = a.substr(i, ei - i);
            std::string_view nb = b.substr(j, ej - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            // Without leading zeros the longer run is the larger number, so nothing is converted
            // and no length overflows: "2" sorts before "10" by size, and "10" before "12" as
            // text.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // At least one text is used up, and the one with nothing left sorts first; "tty01" and "tty1"
    // tie.
    return a.size() - i < b.size() - j;
}

}  // namespace

std::string stableNameOf(const std::string& device, const std::filesystem::path& byIdDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = fs::canonical(device, ec);
    if (ec) return device;

    std::vector<fs::path> links;
    for (fs::directory_iterator it(byIdDir, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code lets a broken link be skipped, where an error in `ec` would end
        // the scan.
        std::error_code linkError;
        if (!it->is_symlink(linkError)) continue;
        if (fs::canonical(it->path(), linkError) == target && !linkError) {
            links.push_back(it->path());
        }
    }
    if (links.empty()) return device;
    return std::min_element(links.begin(), links.end(),
                            [](const fs::path& a, const fs::path& b) {
                                return naturalLess(a.native(), b.native());
                            })
        ->string();
}

std::string slotOf(const std::string& device, const std::filesystem::path& byPathDir) {
    const std::string slot = stableNameOf(device, byPathDir);
    return slot == device ? std::string() : slot;
}

PortPlace placeOf(const std::string& path, const std::filesystem::path& byPathDir) {
    namespace fs = std::filesystem;
    const fs::path named = fs::path(path).lexically_normal();
    // Compared by spelling, so a slot whose link is gone is still recognised and gets an empty
    // device.
    if (named.parent_path() == byPathDir.lexically_normal()) {
        std::error_code ec;
        const fs::path device = fs::canonical(named, ec);
        return {ec ? std::string() : device.string(), path, true};
    }
    return {path, slotOf(path, byPathDir), false};
}

void sortPorts(std::vector<DetectedPort>& ports) {
    std::stable_sort(ports.begin(), ports.end(), [](const DetectedPort& a, const DetectedPort& b) {
        return naturalLess(a.device, b.device);
    });
}

}  // namespace vextan
