#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "link/result.h"
#include "registers/core.h"

// The settings panels as the command line shows, saves and loads them. A settings
// file is a JSON object: the family, series and model, then each field of the
// family's panel by its register name, in panel order. Texts in the fields are
// Windows-1252 bytes; in the file and on the console they are UTF-8.

namespace vextan::cli {

/// How a field is held, and so how it appears in a file.
enum class FieldKind {
    Value,      ///< value label read from the modem; a string, ignored on load
    ListText,   ///< list exchanged as its text; a string
    ListIndex,  ///< list exchanged as its item index; a number, null for no item
    Hex,        ///< hex field; the text behind "0x", trailing blanks removed
    Key,        ///< the AES key: never shown, loaded only when the file holds it
};

/// One row of a settings panel.
struct PanelField {
    std::string_view key;      ///< register name, the key in a settings file
    std::string_view caption;  ///< the row's caption in the window, without its colon
    FieldKind kind;
    Label* label = nullptr;
    ListField* list = nullptr;
    HexField* hex = nullptr;
};

/// "2.4 GHz", "868 MHz" or "920 MHz" for a family code; the number otherwise.
std::string familyName(std::int32_t family);

/// True for 24, 868 and 920.
bool isFamily(std::int64_t family);

/// The rows of the family's panel in screen order, from the family's table; empty
/// for another family.
std::vector<PanelField> panelFields(const Fields& fields, std::int32_t family);

/// The settings of the last identified modem as a settings file.
nlohmann::ordered_json settingsJson(const Core& core);

/// The settings of the last identified modem as "caption: value" lines, in panel
/// order, the model first.
std::string settingsText(const Core& core);

/// Reads the family of a settings file; fails when the file names none of the three.
Result<std::int32_t> fileFamily(const nlohmann::json& file);

/// Puts the writable values of a settings file into the fields of `family`'s panel.
/// Every writable field must be present (the AES key only when it is to be
/// written), with a value the field can hold and that a write can send as it is (no
/// control character, not empty or too long where the write would refuse it). Keys
/// of another family's panel and unknown keys are refused. Fails with a message
/// naming the field (never the AES key's value); the fields may then be partly set.
Result<void> loadSettings(const nlohmann::json& file, const Fields& fields, std::int32_t family);

}  // namespace vextan::cli
