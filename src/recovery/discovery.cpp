#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "link/pc_items.h"
#include "procedures/procedures.h"
#include "recovery/discovery_names.h"
#include "recovery/recovery.h"

namespace vextan {

namespace {

/// Closes the port, sets the PC line to `line` (shown) and opens the port again with
/// it. False when Connect refused a text of the line (it has shown why); an open
/// failure throws and so ends the search.
bool reopenWith(Core& core, const PcLine& line) {
    core.connection.close();
    core.connection.setLine(line);
    return core.connection.open();
}

std::string lineSettingsText(std::size_t baud, std::size_t parity) {
    std::string text(DiscoveryBaudNames[baud]);
    text += " Baud Rate, 8 Data bits, ";
    text += DiscoveryParityNames[parity];
    text += " Parity";
    return text;
}

/// The parities as the progress of the search names them, indexed like the items of
/// the PC parity list.
constexpr std::array<std::string_view, 3> kProgressParity{"no", "odd", "even"};

struct Hit {
    std::size_t baud;
    std::size_t parity;
};

/// The search itself: the first combination that got "OK", none when every one was
/// tried; an unusable text of the line ends it with `notReopened` set. `line` is the
/// PC line the search starts from; its parity and baud rate are set per attempt.
std::optional<Hit> search(Core& core, PcLine line, const DiscoveryProgress& progress,
                          bool& notReopened) {
    const std::size_t total = DiscoveryParityNames.size() * DiscoveryBaudNames.size();
    std::size_t number = 0;
    for (std::size_t p = 0; p < DiscoveryParityNames.size(); ++p) {
        line.parity = items::kPcParity[p];
        if (!reopenWith(core, line)) {
            notReopened = true;
            return std::nullopt;
        }
        for (std::size_t b = 0; b < DiscoveryBaudNames.size(); ++b) {
            core.window.appendLine("Trying " + lineSettingsText(b, p) + "...");
            if (progress.attempt) {
                progress.attempt(
                    {++number, total, items::kPcBaud[b], std::string(kProgressParity[p])});
            }
            line.baud = items::kPcBaud[b];
            if (!reopenWith(core, line)) {
                notReopened = true;
                return std::nullopt;
            }
            if (core.channel.probeCommandMode()) return Hit{b, p};
        }
    }
    return std::nullopt;
}

}  // namespace

std::string DiscoveryAttempt::text() const {
    return baud + " baud, " + parity + " parity: " + std::to_string(number) + " of " +
           std::to_string(total);
}

Discovery discoverLineSettings(Core& core, const DiscoveryProgress& progress) {
    if (!core.connection.Connected()) {
        core.window.messageBox("First connect to COM Port!");
        return {false, Outcome::refused({}, "First connect to COM Port!")};
    }
    // The operator's line, typed texts included, is put back after a cancel.
    const PcLine before = core.connection.line();
    core.window.appendLine("Auto Discovering Radio Modems Baud Rate & Parity...");
    PcLine line = before;
    line.flow = items::kPcFlow[0];
    core.connection.setLine(line);
    std::optional<Hit> hit;
    bool notReopened = false;
    try {
        hit = search(core, line, progress, notReopened);
    } catch (const Cancelled&) {
        core.connection.close();
        core.connection.setLine(before);
        core.window.appendLine("Auto discovery cancelled.");
        return {false, Outcome::cancelled()};
    }
    if (notReopened) return {false, Outcome::portFailed("the port could not be opened again")};
    if (progress.ended) progress.ended();
    if (!hit) {
        core.window.appendLine("Cannot find setttings!");
        core.window.messageBox("Cannot find setttings!");
        return {false, Outcome::modemFailed("+++", std::nullopt)};
    }
    core.window.appendLine("RF Modems settings are  " + lineSettingsText(hit->baud, hit->parity));
    try {
        return {true, readSettings(core)};
    } catch (const Cancelled&) {
        return {true, Outcome::cancelled()};
    }
}

}  // namespace vextan
