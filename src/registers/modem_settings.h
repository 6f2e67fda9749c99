#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "link/result.h"
#include "registers/tables.h"

// A modem's settings as a value: its family, its series, and one typed value per
// register of the family's record. Read and Verify fill one, Write and the settings
// files take one, and a panel of the window shows one and gives one back. Its rules
// (widths, lists, the write-only key) come from the family record; a front end needs
// no window, no form and no widget to hold or check a modem's settings.
//
// Texts are Windows-1252 bytes, as the modem and the window hold them.

namespace vextan {

/// A hex register's value as its field lays it out: `width` positions behind "0x",
/// an ASCII letter or digit or a blank each (blanks where nothing was given); taken
/// from a widget, exactly what it holds (setHexPositions).
struct HexValue {
    std::string positions;
    friend bool operator==(const HexValue&, const HexValue&) = default;
};

/// A list register's value: the item chosen (-1 for none) and the text it shows, the
/// item's or one typed. A list exchanged by its text (the channel, the hopping
/// pattern, the latter in decimal digits) sends the text; the others the item.
struct ListValue {
    int index = -1;
    std::string text;
    /// False when the text was typed with a character that Windows-1252 cannot carry
    /// (the text shows it as "?"): such a text is never sent.
    bool cp1252 = true;
    friend bool operator==(const ListValue&, const ListValue&) = default;
};

/// A value that the modem reports and the program only shows (firmware, hardware
/// version, serial number, temperature, duty cycle): read from the modem, never set.
struct TextValue {
    std::string text;
    friend bool operator==(const TextValue&, const TextValue&) = default;
};

/// One register's value, of the kind its row in the family record gives it.
using RegisterValue = std::variant<HexValue, ListValue, TextValue>;

/// The settings of one modem of one family.
class ModemSettings {
public:
    /// No family: holds no register (no modem identified).
    ModemSettings() = default;
    /// Every register of the family of `code` as its panel shows it when the window
    /// starts: the record's initial texts and items, with the lists of `series` (0:
    /// the record's own items). No value for an unknown code.
    explicit ModemSettings(std::int32_t code, std::uint8_t series = 0);

    [[nodiscard]] std::int32_t family() const { return m_family; }
    [[nodiscard]] std::uint8_t series() const { return m_series; }
    /// The family's record; null without a family.
    [[nodiscard]] const Family* record() const { return findFamily(m_family); }

    /// The model as identification (or a settings file) named it; "MODEM" as the
    /// window starts.
    [[nodiscard]] const std::string& model() const { return m_model; }
    void setModel(std::string model) { m_model = std::move(model); }

    /// Takes the series' own lists into the lists of the series' registers (the
    /// channels of a 2.4 GHz series): each list keeps the text it shows, and its
    /// item follows that text.
    void setSeries(std::uint8_t series);

    /// Whether the family has a field for register `key` ("ATID").
    [[nodiscard]] bool holds(std::string_view key) const;
    /// The value of register `key`; null when the family has no field for it.
    [[nodiscard]] const RegisterValue* value(std::string_view key) const;
    /// The items the list of `key` offers now; empty for a register that is no list.
    [[nodiscard]] const std::vector<std::string>& items(std::string_view key) const;

    // Readers by kind; each gives the empty value for a register of another kind or
    // one the family does not have.
    /// Every position of a hex register, blanks included, without "0x".
    [[nodiscard]] std::string hexPositions(std::string_view key) const;
    /// The hex digits of a hex register without the blanks of unfilled positions at
    /// the end, as a settings file holds them.
    [[nodiscard]] std::string hexDigits(std::string_view key) const;
    [[nodiscard]] ListValue list(std::string_view key) const;
    /// A reported value's text (firmware, serial number...).
    [[nodiscard]] std::string reported(std::string_view key) const;

    // Setters with the rules of the panel's fields; each is ignored for a register of
    // another kind or one the family does not have, and none sends anything.
    /// A hex register (the AES key too) laid out as its field takes a typed text: a
    /// leading "0x" is dropped, the characters fill the positions from the left,
    /// any that is no ASCII letter or digit leaves its position blank, and the rest
    /// stays blank.
    void setHex(std::string_view key, std::string_view text);
    /// A hex register's positions exactly as a field holds them: a widget may keep a
    /// character that its mask would refuse, and the safe-command check, not this
    /// value, refuses it, so that it is never sent unseen.
    void setHexPositions(std::string_view key, std::string positions);
    /// A list's item by number; a number outside the list leaves no item and no text.
    void setIndex(std::string_view key, int index);
    /// A list's text as typed: the item equal to it is chosen, else none. `cp1252`
    /// false: the typed text held a character outside Windows-1252, shown as "?".
    void setListText(std::string_view key, std::string_view text, bool cp1252 = true);
    /// A reported value as the modem gave it (read-only to everything but a read).
    void setReported(std::string_view key, std::string_view text);
    /// Replaces the items of a list; it keeps the text it shows, and its item follows
    /// that text.
    void setItems(std::string_view key, std::vector<std::string> items);

    /// Each register of the family in panel order, with its value.
    template <class F>
    void forEach(F&& f) const {
        for (const FieldRow& row : familyRows(m_family)) {
            if (const RegisterValue* v = value(row.reg->key)) f(row, *v);
        }
    }

    friend bool operator==(const ModemSettings&, const ModemSettings&) = default;

private:
    struct Slot {
        RegisterValue value;
        std::vector<std::string> items;
        friend bool operator==(const Slot&, const Slot&) = default;
    };
    Slot* slot(std::string_view key);
    [[nodiscard]] const Slot* slot(std::string_view key) const;

    std::int32_t m_family = 0;
    std::uint8_t m_series = 0;
    std::string m_model = "MODEM";
    std::map<std::string, Slot, std::less<>> m_slots;
};

/// The rule of register `row` for a value in a settings file (UTF-8 JSON), against
/// the items that `list` offers (for a list): a reported value a string; a list
/// exchanged by its text one of the items; a list by number an item number or null;
/// a hex value 1 to width hex digits; the AES key exactly its width. No string holds
/// a control character. Refused with the message that names the register by its key
/// (and the value, never the key's).
Result<void> checkFileValue(const FieldRow& row, const std::vector<std::string>& list,
                            const nlohmann::json& value);

/// The settings as a settings file's object: format, family, series, model, then
/// every field of the family but the AES key in panel order, unchecked (see
/// settings_file.h for the form).
nlohmann::ordered_json settingsObject(const ModemSettings& settings);

/// Checks every key and value of the settings file object `json` against the
/// family's record and the lists `settings` offers; when all pass, puts each
/// writable value into `settings` (a field the object leaves out keeps its value,
/// reported values are not taken). Keys of another family and unknown keys are
/// refused; the first bad value refuses the whole object and changes nothing.
Result<void> takeSettingsObject(const nlohmann::json& json, ModemSettings& settings);

/// Checks `json` as takeSettingsObject does, changing nothing.
Result<void> checkSettingsObject(const nlohmann::json& json, const ModemSettings& settings);

/// A file's text as a message shows it, without quotes: control characters written
/// as \r, \n, \t or \xNN, cut after kQuotedValueLength characters ("..." then).
std::string shownFileText(std::string_view utf8);

/// A file's string value named `key` ("model"): a string of Windows-1252
/// characters without a control character.
Result<void> checkFileString(const nlohmann::json& value, const std::string& key);

}  // namespace vextan
