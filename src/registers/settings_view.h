#pragma once

#include <cstdint>
#include <string_view>

#include "registers/fields.h"
#include "registers/modem_settings.h"

// A family's panel as a view of a ModemSettings, bound by register through the
// family record's rows: the panel shows a value, and gives back the one it shows
// (as the operator edited it).

namespace vextan {

/// Shows the value of register `key` of `settings` in the control of its row; a list
/// takes the items too. Nothing for a register the family has no field for.
void showRegister(const ModemSettings& settings, std::string_view key, const Fields& fields);

/// Shows every register of `settings` in its family's panel, and its model in the
/// model label.
void showSettings(const ModemSettings& settings, const Fields& fields);

/// Shows the model of `settings` in the model label, and with `reveal` the label.
void showModel(const ModemSettings& settings, const Fields& fields, bool reveal = true);

/// The settings that the panel of the family of `code` shows now, with the model
/// label's text and `series`; no value for an unknown family.
ModemSettings panelSettings(const Fields& fields, std::int32_t code, std::uint8_t series);

}  // namespace vextan
