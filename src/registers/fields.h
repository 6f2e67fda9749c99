#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "link/ui.h"

// The controls of the main window that the procedures work with, found by the names
// that the window description gives them. A modem's settings are a ModemSettings
// (registers/modem_settings.h) that a family's panel shows and gives back
// (registers/settings_view.h); which control shows which register of which family is
// said once, in the family tables (registers/tables.h).

namespace vextan {

/// What a named control is to the procedures.
enum class ControlKind { Control, Label, Button, List, Hex };

/// The named controls of one window. A front end adds each control once, under its
/// name; the objects belong to the front end and outlive this registry.
class Fields {
public:
    Fields() = default;
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

    void add(std::string name, Control& control) { put(std::move(name), &control); }
    void add(std::string name, Label& label) { put(std::move(name), &label); }
    void add(std::string name, Button& button) { put(std::move(name), &button); }
    void add(std::string name, ListField& list) { put(std::move(name), &list); }
    void add(std::string name, HexField& hex) { put(std::move(name), &hex); }

    [[nodiscard]] bool has(std::string_view name) const { return m_entries.count(name) != 0; }
    /// The kind the control was added as; throws std::logic_error for an unknown name.
    [[nodiscard]] ControlKind kind(std::string_view name) const;

    // Each throws std::logic_error when no control of that kind has the name: the
    // tables and the window disagree, which is a fault of the program.
    /// A control, a label or a button, for showing and hiding.
    [[nodiscard]] Control& control(std::string_view name) const;
    [[nodiscard]] Label& label(std::string_view name) const;
    [[nodiscard]] Button& button(std::string_view name) const;
    [[nodiscard]] ListField& list(std::string_view name) const;
    [[nodiscard]] HexField& hex(std::string_view name) const;

private:
    using Entry = std::variant<Control*, Label*, Button*, ListField*, HexField*>;
    void put(std::string name, Entry entry);
    template <class T>
    T& get(std::string_view name, std::string_view kind) const;

    std::map<std::string, Entry, std::less<>> m_entries;
};

}  // namespace vextan
