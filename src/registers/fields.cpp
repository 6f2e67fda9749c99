/*
 * Keeps a pointer to each control under its name and hands it back as the type it was added as; a
 * wrong name or type throws std::logic_error. The typed getters share one lookup, get.
 */
#include "registers/fields.h"

#include <stdexcept>

namespace vextan {

void Fields::put(std::string name, Entry entry) {
    // The name is copied, not moved, so that the message can still use it. A duplicate leaves the
    // first entry in place.
    if (!m_entries.emplace(name, entry).second) {
        throw std::logic_error("two controls named " + name);
    }
}

ControlKind Fields::kind(std::string_view name) const {
    const auto it = m_entries.find(name);
    if (it == m_entries.end()) throw std::logic_error("no control named " + std::string(name));
    // Relies on ControlKind and the variant listing their types in the same order: index 3, a
    // ListField pointer, is List.
    return static_cast<ControlKind>(it->second.index());
}

template <class T>
T& Fields::get(std::string_view name, std::string_view kind) const {
    const auto it = m_entries.find(name);
    if (it != m_entries.end()) {
        if (T* const* found = std::get_if<T*>(&it->second)) return **found;
    }
    throw std::logic_error("no " + std::string(kind) + " named " + std::string(name));
}

Control& Fields::control(std::string_view name) const {
    const auto it = m_entries.find(name);
    if (it != m_entries.end()) {
        if (auto* const* label = std::get_if<Label*>(&it->second)) return **label;
        if (auto* const* button = std::get_if<Button*>(&it->second)) return **button;
    }
    // Reached by plain controls, and by lists, hex fields and unknown names, which throw.
    return get<Control>(name, "control");
}

Label& Fields::label(std::string_view name) const { return get<Label>(name, "label"); }
Button& Fields::button(std::string_view name) const { return get<Button>(name, "button"); }
ListField& Fields::list(std::string_view name) const { return get<ListField>(name, "list"); }
HexField& Fields::hex(std::string_view name) const { return get<HexField>(name, "hex field"); }

}  // namespace vextan
