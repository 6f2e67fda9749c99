#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "link/plain_fields.h"
#include "registers/fields.h"

namespace vextan {

/// Every control of the main window that the procedures work with, as a plain
/// object built from the tables (registers/tables.h) with the items and initial
/// texts that the window starts with: a window's view for the tests, in place of the
/// widgets. A Core made over `fields` shows its settings here and takes back what a
/// test types, as it does with the window's panels; `fields` finds them by name.
class PlainPanels {
public:
    PlainPanels();
    PlainPanels(const PlainPanels&) = delete;
    PlainPanels& operator=(const PlainPanels&) = delete;

    // Each throws std::logic_error when no such control of that kind exists.
    [[nodiscard]] PlainControl& control(std::string_view name) const;
    [[nodiscard]] PlainLabel& label(std::string_view name) const;
    [[nodiscard]] PlainButton& button(std::string_view name) const;
    [[nodiscard]] PlainList& list(std::string_view name) const;
    [[nodiscard]] PlainHex& hex(std::string_view name) const;

private:
    template <class T>
    using Named = std::map<std::string, T*, std::less<>>;
    template <class T>
    static T& find(const Named<T>& named, std::string_view name);

    std::deque<PlainControl> m_controls;
    std::deque<PlainLabel> m_labels;
    std::deque<PlainButton> m_buttons;
    std::deque<PlainList> m_lists;
    std::deque<PlainHex> m_hexes;
    Named<PlainControl> m_controlNames;
    Named<PlainLabel> m_labelNames;
    Named<PlainButton> m_buttonNames;
    Named<PlainList> m_listNames;
    Named<PlainHex> m_hexNames;

public:
    Fields fields;
};

}  // namespace vextan
