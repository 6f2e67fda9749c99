#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plain_panels.h"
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
inline PlainHex& hexOf(const PlainPanels& form, std::int32_t code, std::string_view key) {
    return form.hex(controlOf(code, key));
}
inline PlainList& listOf(const PlainPanels& form, std::int32_t code, std::string_view key) {
    return form.list(controlOf(code, key));
}
inline PlainLabel& labelOf(const PlainPanels& form, std::int32_t code, std::string_view key) {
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

/// Puts `values` into the fields of the panel of the family of `code`: a text into a
/// hex field, a list or a value label, an item number into a list.
inline void fillPanel(const PlainPanels& form, std::int32_t code, const PanelValues& values) {
    for (const auto& [key, value] : values) {
        const FieldRow* row = findRow(code, key);
        if (row == nullptr || row->control.empty()) controlOf(code, key);  // throws
        if (controlKind(row->reg->kind) == ControlKind::Label) {
            form.label(row->control).setText(value.text.value());
        } else if (controlKind(row->reg->kind) == ControlKind::Hex) {
            form.hex(row->control).setText(value.text.value());
        } else if (value.text) {
            form.list(row->control).setText(*value.text);
        } else {
            form.list(row->control).setIndex(value.index);
        }
    }
}

/// A panel of the family of `code` that shows none of a modem's values, keyed by
/// register from the family's record: "?" in each value label that is only shown and
/// in each list, every hex field blank. The hardware version (which decides the
/// family) and the AES key (which is never read) keep theirs. A read that follows
/// must put every value back.
inline PanelValues scrambledPanel(std::int32_t code) {
    PanelValues values;
    for (const FieldRow& row : familyRows(code)) {
        if (row.control.empty()) continue;
        switch (row.reg->kind) {
            case ValueKind::Label:
                if (!row.reg->identifies) values.emplace_back(row.reg->key, "?");
                break;
            case ValueKind::Hex:
                values.emplace_back(row.reg->key, "0x");
                break;
            case ValueKind::ListIndex:
            case ValueKind::ListText:
            case ValueKind::RegisterPair:
                values.emplace_back(row.reg->key, "?");
                break;
            case ValueKind::WriteOnlyKey:
            case ValueKind::Fixed:
                break;
        }
    }
    return values;
}

/// scrambledPanel of every family, each into its own panel.
inline void scramblePanels(const PlainPanels& form) {
    for (const Family& family : families())
        fillPanel(form, family.code, scrambledPanel(family.code));
}

}  // namespace vextan::test
