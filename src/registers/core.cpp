#include "registers/core.h"

#include "link/field_rules.h"
#include "link/pc_items.h"
#include "link/plain_fields.h"
#include "registers/panel_items.h"
#include "registers/settings_view.h"
#include "registers/tables.h"

namespace vextan {

/// The PC settings lists and the Connect and Disconnect buttons of a front end
/// without a window.
struct Core::DetachedControls {
    PlainList port{items::kPcPorts, "COM1"};
    PlainList baud{items::kPcBaud, "9600"};
    PlainList parity{items::kPcParity, "NONE"};
    PlainList flow{items::kPcFlow, "NONE"};
    PlainControl connect{true};
    PlainControl disconnect{false};
    Fields fields;

    DetachedControls() {
        fields.add("pcPortList", port);
        fields.add("pcBaudList", baud);
        fields.add("pcParityList", parity);
        fields.add("pcFlowList", flow);
        fields.add("connectButton", connect);
        fields.add("disconnectButton", disconnect);
    }
};

Core::Core(SerialPort& port, EventPump& pump, Window& win, PortNames names)
    : m_detached(std::make_unique<DetachedControls>()),
      channel(port, pump, win),
      connection(port, channel, win, m_detached->fields.pc(), std::move(names)),
      window(win),
      view(nullptr) {}

Core::Core(SerialPort& port, EventPump& pump, Window& win, Fields& f, PortNames names)
    : channel(port, pump, win),
      connection(port, channel, win, f.pc(), std::move(names)),
      window(win),
      view(&f) {}

Core::~Core() = default;

PcSettings Core::pcControls() const {
    return view != nullptr ? view->pc() : m_detached->fields.pc();
}

void Core::startUp() {
    modemFamily = 0;
    const PcSettings pc = pcControls();
    pc.pcPortList.setIndex(0);
    pc.pcBaudList.setIndex(3);
    pc.pcParityList.setIndex(0);
    pc.pcFlowList.setIndex(0);
    if (view == nullptr) return;
    for (const Family& family : families()) {
        view->button(family.broadcast).setCaption(items::kBroadcastCaption);
    }
}

void Core::putPcLine(const PcLine& line) {
    const auto put = [](ListField& list, const std::vector<std::string>& items,
                        const std::string& text) {
        const int index = listIndexForTypedText(items, text);
        if (index >= 0)
            list.setIndex(index);
        else
            list.setText(text);
    };
    const PcSettings pc = pcControls();
    put(pc.pcPortList, items::kPcPorts, line.port);
    put(pc.pcBaudList, items::kPcBaud, line.baud);
    put(pc.pcParityList, items::kPcParity, line.parity);
    put(pc.pcFlowList, items::kPcFlow, line.flow);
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
