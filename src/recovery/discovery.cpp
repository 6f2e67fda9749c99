#include <cstddef>
#include <string>

#include "procedures/procedures.h"
#include "recovery/discovery_names.h"
#include "recovery/recovery.h"

namespace vextan {

namespace {

/// Closes the port, selects `index` in `list` and opens the port again with the PC
/// lists as they then stand. False when Connect refused a list text (it has shown
/// why); an open failure throws and so ends the search.
bool reopenWith(Core& core, ListField& list, std::size_t index) {
    core.connection.BitBtn5Click();
    list.setIndex(static_cast<int>(index));
    return core.connection.BitBtn4Click();
}

std::string lineSettingsText(std::size_t baud, std::size_t parity) {
    std::string text(DiscoveryBaudNames[baud]);
    text += " Baud Rate, 8 Data bits, ";
    text += DiscoveryParityNames[parity];
    text += " Parity";
    return text;
}

}  // namespace

Discovery discoverLineSettings(Core& core) {
    if (!core.connection.Connected()) {
        core.window.messageBox("First connect to COM Port!");
        return {false, Outcome::refused({}, "First connect to COM Port!")};
    }
    const PcSettings pc = core.fields.pc();
    const Discovery notReopened{false, Outcome::portFailed("the port could not be opened again")};
    core.window.appendLine("Auto Discovering Radio Modems Baud Rate & Parity...");
    pc.ComboBox19.setIndex(0);
    for (std::size_t p = 0; p < DiscoveryParityNames.size(); ++p) {
        if (!reopenWith(core, pc.ComboBox18, p)) return notReopened;
        for (std::size_t b = 0; b < DiscoveryBaudNames.size(); ++b) {
            core.window.appendLine("Trying " + lineSettingsText(b, p) + "...");
            if (!reopenWith(core, pc.ComboBox17, b)) return notReopened;
            if (core.channel.ProbeCommandMode()) {
                core.window.appendLine("RF Modems settings are  " + lineSettingsText(b, p));
                return {true, readSettings(core)};
            }
        }
    }
    core.window.appendLine("Cannot find setttings!");
    core.window.messageBox("Cannot find setttings!");
    return {false, Outcome::modemFailed("+++", std::nullopt)};
}

bool AutoDiscoverRadioModemBaudParity1Click(Core& core) { return discoverLineSettings(core).found; }

}  // namespace vextan
