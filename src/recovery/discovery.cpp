#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "procedures/procedures.h"
#include "recovery/discovery_names.h"
#include "recovery/recovery.h"

namespace vextan {

namespace {

/// Closes the port, selects `index` in `list` and opens the port again with the PC
/// lists as they then stand. False when Connect refused a list text (it has shown
/// why); an open failure throws and so ends the search.
bool reopenWith(Core& core, ListField& list, std::size_t index) {
    core.connection.close();
    list.setIndex(static_cast<int>(index));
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

/// What a list shows, to be put back after a cancelled search.
struct ListState {
    int index;
    std::string text;

    explicit ListState(const ListField& list) : index(list.index()), text(list.text()) {}

    void restore(ListField& list) const {
        // A typed text that names no item is put back as typed.
        if (index >= 0 && index < list.count() && list.itemText(index) == text)
            list.setIndex(index);
        else
            list.setText(text);
    }
};

struct Hit {
    std::size_t baud;
    std::size_t parity;
};

/// The search itself: the first combination that got "OK", none when every one was
/// tried; an unusable list text ends it with `notReopened` set.
std::optional<Hit> search(Core& core, const PcSettings& pc, const DiscoveryProgress& progress,
                          bool& notReopened) {
    const std::size_t total = DiscoveryParityNames.size() * DiscoveryBaudNames.size();
    std::size_t number = 0;
    for (std::size_t p = 0; p < DiscoveryParityNames.size(); ++p) {
        if (!reopenWith(core, pc.pcParityList, p)) {
            notReopened = true;
            return std::nullopt;
        }
        for (std::size_t b = 0; b < DiscoveryBaudNames.size(); ++b) {
            core.window.appendLine("Trying " + lineSettingsText(b, p) + "...");
            if (progress.attempt) {
                progress.attempt({++number, total, pc.pcBaudList.itemText(static_cast<int>(b)),
                                  std::string(kProgressParity[p])});
            }
            if (!reopenWith(core, pc.pcBaudList, b)) {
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
    const PcSettings pc = core.pcControls();
    const std::array<ListState, 4> before{ListState(pc.pcPortList), ListState(pc.pcBaudList),
                                          ListState(pc.pcParityList), ListState(pc.pcFlowList)};
    core.window.appendLine("Auto Discovering Radio Modems Baud Rate & Parity...");
    pc.pcFlowList.setIndex(0);
    std::optional<Hit> hit;
    bool notReopened = false;
    try {
        hit = search(core, pc, progress, notReopened);
    } catch (const Cancelled&) {
        core.connection.close();
        before[0].restore(pc.pcPortList);
        before[1].restore(pc.pcBaudList);
        before[2].restore(pc.pcParityList);
        before[3].restore(pc.pcFlowList);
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
