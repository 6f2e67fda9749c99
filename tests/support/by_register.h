#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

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
inline PlainHex& hexOf(const PlainForm& form, std::int32_t code, std::string_view key) {
    return form.hex(controlOf(code, key));
}
inline PlainList& listOf(const PlainForm& form, std::int32_t code, std::string_view key) {
    return form.list(controlOf(code, key));
}
inline PlainLabel& labelOf(const PlainForm& form, std::int32_t code, std::string_view key) {
    return form.label(controlOf(code, key));
}

}  // namespace vextan::test
