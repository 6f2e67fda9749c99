/*
 * Holds the state shared by the procedures and decides where each family's settings live: the
 * identified modem's in one member, the others in a map. With a view, the visible panels are the
 * source for reading settings and the shown family; without one, the stored values are. A
 * procedure that needs the operator's edits calls takePanel first, which reads the panel and
 * stores it through keep.
 */
#include "registers/core.h"

#include "registers/panel_items.h"
#include "registers/settings_view.h"
#include "registers/tables.h"

namespace vextan {

// The connection is given the channel, so the channel must stay declared before it in the class.
Core::Core(SerialPort& port, EventPump& pump, Window& win, PortNames names)
    : channel(port, pump, win),
      connection(port, channel, win, std::move(names)),
      window(win),
      view(nullptr) {}

Core::Core(SerialPort& port, EventPump& pump, Window& win, Fields& f, PortNames names)
    : channel(port, pump, win),
      connection(port, channel, win, std::move(names)),
      window(win),
      view(&f) {}

Core::~Core() = default;

void Core::startUp() {
    modemFamily = 0;
    connection.setLine(PcLine{});
    if (view == nullptr) return;
    for (const Family& family : families()) {
        view->button(family.broadcast).setCaption(items::kBroadcastCaption);
    }
}

std::int32_t Core::shownFamily() const {
    if (view == nullptr) return m_shownFamily;
    for (const Family& family : families()) {
        if (view->control(family.panel).isVisible()) return family.code;
    }
    return 0;
}

void Core::showFamily(std::int32_t family) {
    m_shownFamily = family;
    if (view != nullptr) showPanel(*view, family);
}

ModemSettings Core::panel(std::int32_t family, std::uint8_t series) const {
    if (view != nullptr) return panelSettings(*view, family, series);
    if (family == settings.family()) {
        ModemSettings own = settings;
        if (series != 0) own.setSeries(series);
        return own;
    }
    const auto it = m_otherFamilies.find(family);
    // A family not touched yet gets fresh settings, and nothing is stored for it.
    if (it == m_otherFamilies.end()) return ModemSettings(family, series);
    ModemSettings kept = it->second;
    if (series != 0) kept.setSeries(series);
    return kept;
}

ModemSettings& Core::keep(ModemSettings values) {
    const std::int32_t family = values.family();
    if (family != settings.family() && family == modemFamily) {
        // The identified family's settings are always `settings`.
        if (settings.family() != 0) m_otherFamilies[settings.family()] = std::move(settings);
        // Drops the older copy so that a family is never held twice. With 24 in settings and 868
        // newly identified, 24 moves to the map and 868 leaves it.
        m_otherFamilies.erase(family);
        settings = std::move(values);
        return settings;
    }
    ModemSettings& slot = family == settings.family() ? settings : m_otherFamilies[family];
    slot = std::move(values);
    return slot;
}

void Core::show(const ModemSettings& values, std::string_view key) const {
    if (view == nullptr) return;
    if (key.empty())
        showSettings(values, *view);
    else
        showRegister(values, key, *view);
}

void Core::takePanel() { (void)keep(panel(modemFamily, modemSeries)); }

// Run calls this from inside a catch handler, whose sibling handlers would not catch a new
// exception, so port errors are caught here.
Outcome Core::leaveAfterCancel(std::uint32_t losses) {
    try {
        (void)channel.leaveCommandMode();
    } catch (const std::exception& e) {
        window.errorBox(errorBoxText(e.what()));
        if (connection.losses() != losses) return Outcome::portFailed(connection.lossReason());
        return Outcome::portFailed(e.what());
    }
    return Outcome::cancelled();
}

}  // namespace vextan
