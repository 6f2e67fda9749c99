/*
 * Builds one plain object per row of the window's control table and finds it again by name. The
 * constructor stores the object in the deque for its kind, keeps its address in that kind's map
 * and registers it with `fields`, so a test and the code under test work on the same object. A
 * lookup searches one kind only.
 */
#include "plain_panels.h"

#include <stdexcept>

#include "registers/tables.h"

namespace vextan {

PlainPanels::PlainPanels() {
    for (const ControlRow& row : windowControls()) {
        std::string name(row.name);
        switch (row.kind) {
            case ControlKind::Control:
                // The maps hold raw pointers into the deques. This works because emplace_back on a
                // deque leaves earlier elements in place, where a growing vector could move them.
                fields.add(name, *(m_controlNames[name] = &m_controls.emplace_back(row.visible)));
                break;
            case ControlKind::Label:
                fields.add(name, *(m_labelNames[name] = &m_labels.emplace_back(
                                       std::string(row.initial), row.visible)));
                break;
            case ControlKind::Button:
                fields.add(name, *(m_buttonNames[name] = &m_buttons.emplace_back(
                                       std::string(row.initial), row.visible)));
                break;
            case ControlKind::List:
                fields.add(name, *(m_listNames[name] = &m_lists.emplace_back(
                                       *row.items, std::string(row.initial))));
                break;
            case ControlKind::Hex:
                fields.add(name, *(m_hexNames[name] = &m_hexes.emplace_back(row.positions)));
                break;
        }
    }
}

template <class T>
T& PlainPanels::find(const Named<T>& named, std::string_view name) {
    // The map's std::less<> compares the string_view directly, without building a std::string.
    const auto it = named.find(name);
    if (it == named.end()) throw std::logic_error("no plain control named " + std::string(name));
    return *it->second;
}

PlainControl& PlainPanels::control(std::string_view name) const {
    return find(m_controlNames, name);
}
PlainLabel& PlainPanels::label(std::string_view name) const { return find(m_labelNames, name); }
PlainButton& PlainPanels::button(std::string_view name) const { return find(m_buttonNames, name); }
PlainList& PlainPanels::list(std::string_view name) const { return find(m_listNames, name); }
PlainHex& PlainPanels::hex(std::string_view name) const { return find(m_hexNames, name); }

}  // namespace vextan
