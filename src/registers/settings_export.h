#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "link/result.h"
#include "registers/core.h"
#include "registers/settings_file.h"

// The canonical settings file: the one form in which a modem's settings are kept
// under version control. Two exports of one modem are the same bytes, whatever the
// operator typed into the panel and however the modem spells its replies, so that a
// difference between two files is always a difference of settings.
//
//   {
//     "format": 2,
//     "family": 868,
//     "series": 0,
//     "model": "Bellith",
//     "hardware": "1D05",            information, never written
//     "firmware": "1012",            information, never written
//     "serial": "13A20040A1B2C3",    information, never written
//     "ATID": "7FFF",                the fields in the family's write order
//     ...
//     "ATEE": 1,
//     "keyNote": "..."               families with a key: it is not exported
//   }
//
// Hex values are upper case without leading zeros ("0" for zero); lists exchanged
// by text hold their item, those exchanged by number the item number (null for
// none). Measured values (temperature, duty cycle) change from one read to the next
// and are left out; the AES key never appears.

namespace vextan {

/// What a canonical file says in place of the key.
inline constexpr std::string_view kKeyNote =
    "The AES key is not exported: a modem never tells it. To set one, add \"ATKY\": "
    "\"env:NAME\" (an environment variable) or \"ATKY\": \"file:PATH\" (a file holding its "
    "32 hex digits), or give apply --key-file FILE.";

/// The writable fields of the family (the AES key aside) in the family's write
/// order; empty for an unknown family.
std::vector<const FieldRow*> writeOrderRows(std::int32_t family);

/// The value of register `key` of `settings` in canonical form, as the canonical
/// file holds it: hex digits in upper case without leading zeros (a text that is no
/// hex number upper case and without blanks), a list's text trimmed and in upper
/// case, an item number or null.
nlohmann::ordered_json canonicalValue(const ModemSettings& settings, std::string_view key);

/// The value of register `key` of `settings` as a message or a plan shows it:
/// "0x7FFF", a list's text, or "(no item)".
std::string shownValue(const ModemSettings& settings, std::string_view key);

/// The canonical file of the modem read last (the settings of core.modemFamily),
/// ending in a newline. Refused, naming the field, when a value would not load again.
Result<std::string> exportSettingsText(const Core& core);

}  // namespace vextan
