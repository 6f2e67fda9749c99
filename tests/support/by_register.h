#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "registers/plain_form.h"
#include "registers/tables.h"

namespace vextan::test {

/// The name of the control that holds register `key` in the panel of the family of
/// `code`, from the family's table: a test that means a register says so, and
/// follows the table when a control is renamed.
inline std::string controlOf(std::int32_t code, std::string_view key) {
    const FieldRow* row = findRow(code, key);
    if (row == nullptr || row->control.empty()) {
        throw std::logic_error("no field of " + std::string(key) + " in family " +
                               std::to_string(code));
    }
    return std::string(row->control);
}

/// The hex field, the list and the label of register `key` in the panel of the family
/// of `code`.
inline PlainHex& hexOf(const SettingsPanels& form, std::int32_t code, std::string_view key) {
    return form.hex(controlOf(code, key));
}
inline PlainList& listOf(const SettingsPanels& form, std::int32_t code, std::string_view key) {
    return form.list(controlOf(code, key));
}
inline PlainLabel& labelOf(const SettingsPanels& form, std::int32_t code, std::string_view key) {
    return form.label(controlOf(code, key));
}

/// What a test puts into a register's field: a text (a hex field's "0x..." or the text
/// typed into a list) or a list's item number.
struct PanelValue {
    PanelValue(const char* typed) : text(typed) {}
    PanelValue(std::string typed) : text(std::move(typed)) {}
    PanelValue(int item) : index(item) {}
    std::optional<std::string> text;
    int index = -1;
};

/// A family's panel as a test fills it, keyed by register: {"ATID", "0x2222"},
/// {"ATPL", 1}.
using PanelValues = std::vector<std::pair<std::string_view, PanelValue>>;

/// Puts `values` into the fields of the panel of the family of `code`.
inline void fillPanel(const SettingsPanels& form, std::int32_t code, const PanelValues& values) {
    for (const auto& [key, value] : values) {
        const FieldRow* row = findRow(code, key);
        if (row == nullptr || row->control.empty()) controlOf(code, key);  // throws
        if (controlKind(row->reg->kind) == ControlKind::Hex) {
            form.hex(row->control).setText(value.text.value());
        } else if (value.text) {
            form.list(row->control).setText(*value.text);
        } else {
            form.list(row->control).setIndex(value.index);
        }
    }
}

}  // namespace vextan::test
