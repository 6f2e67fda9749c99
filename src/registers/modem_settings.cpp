/*
 * Keeps one modem's settings as typed values in slots looked up by register key, and converts them
 * to and from the JSON object of a settings file. The constructor fills the slots from the
 * family's rows, and the setters then change a slot only when it holds the kind of value they
 * write. Reading a file goes through visit, which checks the keys, then the values, and stores
 * only after both passes succeed. The lists held by the settings decide which items a file may
 * name, so the series has to be set before a file is checked. Slots hold Windows-1252 while JSON
 * is UTF-8, so texts are converted on the way in and out.
 */
#include "registers/modem_settings.h"

#include <algorithm>

#include "link/cp1252.h"
#include "link/field_rules.h"
#include "link/numbers.h"
#include "registers/settings_file.h"

namespace vextan {

namespace {

using Json = nlohmann::json;

// items() returns a reference, so it needs an empty list that outlives the call for a key without
// a slot.
const std::vector<std::string> kNoItems;

/// The keys of a canonical file that are information about the modem it came from:
/// never a setting, never written.
bool isInformationKey(std::string_view key) {
    // These names are skipped only in a canonical file; in another file they go through the field
    // lookup like other keys.
    return key == "hardware" || key == "firmware" || key == "serial" || key == "keyNote";
}

/// A key that is no field: the frame, and in a canonical file the information.
bool isMetaKey(std::string_view key, bool canonical) {
    return key == "format" || key == "family" || key == "series" || key == "model" ||
           (canonical && isInformationKey(key));
}

bool isCanonical(const Json& json) {
    const auto it = json.find("format");
    // The type is tested before the number is fetched, since get would throw on a string. A
    // missing "format", or one written as text or as 2.0, makes the file not canonical rather than
    // an error.
    return it != json.end() && it->is_number_integer() &&
           it->get<std::int64_t>() >= kCanonicalFormat;
}

/// A C0 or C1 control character or DEL, in UTF-8.
bool hasControlCharacter(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(utf8[i]);
        // Lead and continuation bytes of longer UTF-8 characters are 0x80 or above, so this test
        // can only hit a real ASCII control character.
        if (byte < 0x20 || byte == 0x7F) return true;
        // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F.
        if (byte == 0xC2 && i + 1 < utf8.size()) {
            // The second byte decides: U+0085 is 0xC2 0x85 and is caught, while the no-break space
            // U+00A0 is 0xC2 0xA0 and passes. The bound above keeps a text ending in 0xC2 from
            // being read past its end.
            const auto next = static_cast<std::uint8_t>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

std::string hexByte(unsigned value) {
    std::string digits = numbers::format(value, numbers::Base::Hex);
    // A value below 0x10 gives a single digit, so 7 becomes "07" and is shown as \x07.
    if (digits.size() < 2) digits.insert(0, 1, '0');
    return "\\x" + digits;
}

/// A hex value: hex digits only, at least one and at most `positions`. `quoted`
/// is false for the AES key, whose value is never repeated.
Result<void> checkHex(const Json& v, const std::string& key, std::size_t positions, bool quoted) {
    if (!v.is_string()) return fail(key + " must be a string of hex digits");
    const auto& text = v.get_ref<const std::string&>();
    // all_of is also true for an empty text, which is why emptiness is tested separately below.
    const bool digits = std::all_of(text.begin(), text.end(),
                                    [](char c) { return numbers::isDigit(c, numbers::Base::Hex); });
    // This branch has to come before the control character check, because that message repeats the
    // text. The length must match exactly, so a short key is refused here instead of being filled
    // up with blanks by setHex.
    if (!quoted) {
        if (!digits || text.size() != positions) {
            return fail(key + " must be exactly " + std::to_string(positions) + " hex digits");
        }
        return {};
    }
    if (hasControlCharacter(text)) {
        return fail(key + " holds a control character: " + quotedValue(text));
    }
    if (!digits || text.empty() || text.size() > positions) {
        return fail(key + " must be 1 to " + std::to_string(positions) +
                    " hex digits, without \"0x\", not " + quotedValue(text));
    }
    return {};
}

/// The value a list shows for a file's null: what it shows as the window starts,
/// then no item (a list that shows an item shows nothing once none is chosen).
void putNoItem(ModemSettings& settings, const FieldRow& row) {
    settings.setListText(row.reg->key, row.initial);
    // The initial text may equal an item, and setListText then chooses it. Choosing -1 afterwards
    // undoes that and clears the text; an initial text that is no item stays visible. Either way
    // the index ends as -1.
    if (settings.list(row.reg->key).index >= 0) settings.setIndex(row.reg->key, -1);
}

/// Puts a checked file value of `row`'s register into `settings`.
void put(ModemSettings& settings, const FieldRow& row, const Json& v) {
    const std::string_view key = row.reg->key;
    switch (fieldKind(row.reg->kind)) {
        // A reported value in a file is checked but not stored, so a file cannot change what the
        // modem reported.
        case FieldKind::Value:
            break;
        case FieldKind::ListText: {
            std::string cp1252;
            (void)utf8ToCp1252(v.get_ref<const std::string&>(), cp1252);
            // The result of the conversion can be ignored because checkFileValue has already
            // refused a text that does not convert. Calling put on an unchecked value would lose
            // that guarantee.
            settings.setListText(key, cp1252);
            break;
        }
        case FieldKind::ListIndex:
            // The cast to int below relies on the earlier check that the number lies within the
            // list.
            if (v.is_null())
                putNoItem(settings, row);
            else
                settings.setIndex(key, static_cast<int>(v.get<std::int64_t>()));
            break;
        case FieldKind::Hex:
        case FieldKind::Key:
            settings.setHex(key, v.get_ref<const std::string&>());
            break;
    }
}

/// Checks every key and value of `json`; with `into`, puts the values there too.
Result<void> visit(const Json& json, const ModemSettings& settings, ModemSettings* into) {
    // The family comes from the settings, not from the file: "family" and "series" in the object
    // are skipped here as meta keys and are neither compared nor applied.
    const std::int32_t family = settings.family();
    const bool canonical = isCanonical(json);
    for (const auto& item : json.items()) {
        const std::string& key = item.key();
        if (isMetaKey(key, canonical)) continue;
        const FieldRow* row = findRow(family, key);
        // A row without a control is a register with no field, so a file naming it is refused just
        // like an unknown key.
        if (row == nullptr || row->control.empty()) {
            return fail(shownFileText(key) + " is no field of the " + familyName(family) +
                        " family");
        }
    }
    // Going through the rows instead of the file makes the first error reported follow the order
    // of the family's rows, whatever order the file uses.
    for (const FieldRow& row : familyRows(family)) {
        if (row.control.empty()) continue;
        // A template holds only some fields: a field the file leaves out keeps its value.
        const auto it = json.find(std::string(row.reg->key));
        if (it == json.end()) continue;
        if (Result<void> checked = checkFileValue(row, settings.items(row.reg->key), *it);
            !checked) {
            return checked;
        }
    }
    // Storing waits until the last check has passed. Merging this loop into the one above would
    // leave the settings half changed when a later value is refused.
    if (into != nullptr) {
        for (const FieldRow& row : familyRows(family)) {
            const auto it = json.find(std::string(row.reg->key));
            if (!row.control.empty() && it != json.end()) put(*into, row, *it);
        }
    }
    return {};
}

}  // namespace

ModemSettings::ModemSettings(std::int32_t code, std::uint8_t series) : m_family(code) {
    for (const FieldRow& row : familyRows(code)) {
        if (row.control.empty()) continue;
        Slot slot;
        switch (row.reg->kind) {
            case ValueKind::Hex:
            case ValueKind::WriteOnlyKey:
                // The length of this string is the only place the slot keeps the field's width;
                // setHex reads it back from there.
                slot.value =
                    HexValue{std::string(static_cast<std::size_t>(row.reg->positions), ' ')};
                break;
            case ValueKind::ListIndex:
            case ValueKind::ListText:
            case ValueKind::RegisterPair: {
                if (row.items != nullptr) slot.items = *row.items;
                const std::string text(row.initial);
                // The index is derived from the initial text, so a text that is no item starts as
                // shown text with index -1.
                slot.value = ListValue{listIndexForText(slot.items, text), text};
                break;
            }
            case ValueKind::Label:
                slot.value = TextValue{std::string(row.initial)};
                break;
            case ValueKind::Fixed:
                // This continues the loop over the rows, not the switch, so a fixed register gets
                // no slot and holds() is false for it.
                continue;
        }
        m_slots.emplace(std::string(row.reg->key), std::move(slot));
    }
    // The series' lists can only be taken once the slots exist, since setItems ignores a key
    // without one. Series 0 leaves the record's own items in place.
    if (series != 0) setSeries(series);
}

void ModemSettings::setSeries(std::uint8_t series) {
    // The series is recorded even when the family is unknown or has no hardware type for it; the
    // lists then stay as they were.
    m_series = series;
    const Family* family = record();
    if (family == nullptr) return;
    for (const HardwareType& type : family->hardware) {
        if (type.series != series) continue;
        for (const SeriesList& list : type.lists) {
            setItems(list.key, *list.items);
        }
        // The first hardware type with this series settles the lists; later ones with the same
        // series are not looked at.
        return;
    }
}

ModemSettings::Slot* ModemSettings::slot(std::string_view key) {
    // The map's transparent std::less<> lets a string_view be looked up without building a string.
    const auto it = m_slots.find(key);
    return it == m_slots.end() ? nullptr : &it->second;
}

const ModemSettings::Slot* ModemSettings::slot(std::string_view key) const {
    const auto it = m_slots.find(key);
    return it == m_slots.end() ? nullptr : &it->second;
}

bool ModemSettings::holds(std::string_view key) const { return slot(key) != nullptr; }

const RegisterValue* ModemSettings::value(std::string_view key) const {
    const Slot* s = slot(key);
    return s != nullptr ? &s->value : nullptr;
}

const std::vector<std::string>& ModemSettings::items(std::string_view key) const {
    const Slot* s = slot(key);
    // The reference points into the slot, so a later setItems or setSeries can change the list
    // behind it.
    return s != nullptr ? s->items : kNoItems;
}

std::string ModemSettings::hexPositions(std::string_view key) const {
    const RegisterValue* v = value(key);
    const auto* hex = v != nullptr ? std::get_if<HexValue>(v) : nullptr;
    return hex != nullptr ? hex->positions : std::string();
}

std::string ModemSettings::hexDigits(std::string_view key) const {
    std::string text = hexPositions(key);
    const auto last = text.find_last_not_of(' ');
    // Only blanks at the end go: "12 4  " becomes "12 4". When there are only blanks the search
    // gives npos, and erasing from 0 leaves an empty text.
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

ListValue ModemSettings::list(std::string_view key) const {
    const RegisterValue* v = value(key);
    const auto* list = v != nullptr ? std::get_if<ListValue>(v) : nullptr;
    return list != nullptr ? *list : ListValue{};
}

std::string ModemSettings::reported(std::string_view key) const {
    const RegisterValue* v = value(key);
    const auto* text = v != nullptr ? std::get_if<TextValue>(v) : nullptr;
    return text != nullptr ? text->text : std::string();
}

void ModemSettings::setHex(std::string_view key, std::string_view text) {
    Slot* s = slot(key);
    auto* hex = s != nullptr ? std::get_if<HexValue>(&s->value) : nullptr;
    if (hex == nullptr) return;
    const int width = static_cast<int>(hex->positions.size());
    // The layout works on a text with its "0x", so the prefix is added if missing and cut off
    // again afterwards. With four positions, "1A" goes in as "0x1A" and is stored as "1A" and two
    // blanks.
    hex->positions =
        hexFieldLayOver(text.substr(0, 2) == "0x" ? text : "0x" + std::string(text), width)
            .substr(2);
}

void ModemSettings::setHexPositions(std::string_view key, std::string positions) {
    Slot* s = slot(key);
    auto* hex = s != nullptr ? std::get_if<HexValue>(&s->value) : nullptr;
    // The length given here becomes the width that later setHex calls use, so a caller has to pass
    // the full width, blanks included.
    if (hex != nullptr) hex->positions = std::move(positions);
}

void ModemSettings::setIndex(std::string_view key, int index) {
    Slot* s = slot(key);
    auto* list = s != nullptr ? std::get_if<ListValue>(&s->value) : nullptr;
    if (list == nullptr) return;
    // With four items, 0 to 3 choose one; 4 or -1 falls to the branch that leaves none.
    if (index >= 0 && static_cast<std::size_t>(index) < s->items.size()) {
        list->index = index;
        list->text = s->items[static_cast<std::size_t>(index)];
    } else {
        list->index = -1;
        list->text.clear();
    }
    // The text now comes from the list or is empty, so a mark left by an earlier typed text no
    // longer applies.
    list->cp1252 = true;
}

void ModemSettings::setListText(std::string_view key, std::string_view text, bool cp1252) {
    Slot* s = slot(key);
    auto* list = s != nullptr ? std::get_if<ListValue>(&s->value) : nullptr;
    if (list == nullptr) return;
    list->text = text;
    list->cp1252 = cp1252;
    list->index = listIndexForText(s->items, text);
}

void ModemSettings::setReported(std::string_view key, std::string_view text) {
    Slot* s = slot(key);
    auto* reported = s != nullptr ? std::get_if<TextValue>(&s->value) : nullptr;
    if (reported != nullptr) reported->text = text;
}

void ModemSettings::setItems(std::string_view key, std::vector<std::string> items) {
    Slot* s = slot(key);
    auto* list = s != nullptr ? std::get_if<ListValue>(&s->value) : nullptr;
    if (list == nullptr) return;
    // The new items must be in place before the lookup. If the shown text moves from item 3 to
    // item 1 the index becomes 1; if it is gone the index becomes -1 and the text stays.
    s->items = std::move(items);
    list->index = listIndexForText(s->items, list->text);
}

Result<void> checkFileValue(const FieldRow& row, const std::vector<std::string>& list,
                            const nlohmann::json& v) {
    const std::string key(row.reg->key);
    switch (fieldKind(row.reg->kind)) {
        case FieldKind::Value:
            return checkFileString(v, key);
        case FieldKind::ListText: {
            if (Result<void> text = checkFileString(v, key); !text) return text;
            std::string cp1252;
            if (!utf8ToCp1252(v.get_ref<const std::string&>(), cp1252)) {
                return fail(key + " must be a string of Windows-1252 characters");
            }
            // The items are Windows-1252, so the converted text is compared and not the file's
            // UTF-8.
            if (std::find(list.begin(), list.end(), cp1252) == list.end()) {
                std::string range;
                // front and back are undefined on an empty list, so the range is then left out of
                // the message.
                if (!list.empty()) {
                    range = " (" + quotedValue(cp1252ToUtf8(list.front())) + " to " +
                            quotedValue(cp1252ToUtf8(list.back())) + ")";
                }
                return fail(key + " must be an item of its list" + range + ", not " +
                            quotedValue(v.get_ref<const std::string&>()));
            }
            return {};
        }
        case FieldKind::ListIndex: {
            const auto count = static_cast<std::int64_t>(list.size());
            if (v.is_null()) return {};
            // Only integers count, so 2.0 is refused. An unsigned number too large for 64 signed
            // bits turns negative in the conversion and fails the lower bound.
            if (v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
                v.get<std::int64_t>() < count) {
                return {};
            }
            return fail(key + " must be an item number from 0 to " + std::to_string(count - 1) +
                        ", or null for no item");
        }
        case FieldKind::Hex:
        case FieldKind::Key:
            // A file kept in version control names where its key comes from; only
            // plan and apply read such a source (they take it out before this check).
            if (fieldKind(row.reg->kind) == FieldKind::Key && v.is_string() &&
                (v.get_ref<const std::string&>().starts_with("env:") ||
                 v.get_ref<const std::string&>().starts_with("file:"))) {
                // The message names the register only and does not repeat the source given.
                return fail(key +
                            " names the key's source, which only plan and apply read; here it "
                            "must be the key's 32 hex digits");
            }
            return checkHex(v, key, static_cast<std::size_t>(row.reg->positions),
                            fieldKind(row.reg->kind) == FieldKind::Hex);
    }
    return {};
}

nlohmann::ordered_json settingsObject(const ModemSettings& settings) {
    // The ordered object keeps keys in the order they are added, which puts the frame first and
    // the fields after it in panel order.
    nlohmann::ordered_json out;
    out["format"] = kSettingsFormat;
    out["family"] = settings.family();
    out["series"] = settings.series();
    out["model"] = cp1252ToUtf8(settings.model());
    // std::get throws when a value is of another alternative, so the kinds chosen in the
    // constructor and the cases here must stay in step.
    settings.forEach([&](const FieldRow& row, const RegisterValue& value) {
        const std::string key(row.reg->key);
        switch (fieldKind(row.reg->kind)) {
            case FieldKind::Value:
                out[key] = cp1252ToUtf8(std::get<TextValue>(value).text);
                break;
            case FieldKind::ListText:
                out[key] = cp1252ToUtf8(std::get<ListValue>(value).text);
                break;
            case FieldKind::ListIndex:
                // Only the item number is written: a typed text that matches no item has index -1
                // and becomes null, and the text itself is not kept.
                if (const int index = std::get<ListValue>(value).index; index >= 0)
                    out[key] = index;
                else
                    out[key] = nullptr;
                break;
            case FieldKind::Hex:
                // setHexPositions can leave bytes beyond ASCII in a hex value, so it is converted
                // like any text; nlohmann's dump throws on invalid UTF-8 by default.
                out[key] = cp1252ToUtf8(settings.hexDigits(key));
                break;
            case FieldKind::Key:
                // The key goes to the modem and nowhere else.
                break;
        }
    });
    return out;
}

Result<void> takeSettingsObject(const nlohmann::json& json, ModemSettings& settings) {
    // The same object supplies the lists and receives the values. That works because put changes
    // values and never a list's items.
    return visit(json, settings, &settings);
}

Result<void> checkSettingsObject(const nlohmann::json& json, const ModemSettings& settings) {
    return visit(json, settings, nullptr);
}

std::string shownFileText(std::string_view utf8) {
    std::string out;
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        // The limit is tested only while input remains, so a text of exactly that many characters
        // gets no "...".
        if (characters == kQuotedValueLength) return out + "...";
        const auto byte = static_cast<std::uint8_t>(utf8[i]);
        std::size_t length = 1;
        // The lead byte gives the character's length, 0xC3 two bytes and 0xE2 three, so a cut
        // never splits a character.
        if (byte >= 0xF0)
            length = 4;
        else if (byte >= 0xE0)
            length = 3;
        else if (byte >= 0xC0)
            length = 2;
        // A character broken off at the end of the text is shortened to the bytes that are there.
        length = std::min(length, utf8.size() - i);
        if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += hexByte(byte);
        } else if (byte == 0xC2 && length == 2 && static_cast<std::uint8_t>(utf8[i + 1]) <= 0x9F) {
            // A C1 control character is shown by its code point, which equals its second byte:
            // 0xC2 0x85 becomes \x85. The length test before it ensures that byte exists.
            out += hexByte(static_cast<std::uint8_t>(utf8[i + 1]));
        } else {
            out.append(utf8.substr(i, length));
        }
        i += length;
        // An escape such as \x07 counts as one character of the limit, although it adds four to
        // the output.
        ++characters;
    }
    return out;
}

Result<void> checkFileString(const nlohmann::json& v, const std::string& key) {
    // The type comes first because get_ref throws on a value that is not a string.
    if (!v.is_string()) return fail(key + " must be a string");
    const auto& text = v.get_ref<const std::string&>();
    if (hasControlCharacter(text)) {
        return fail(key + " holds a control character: " + quotedValue(text));
    }
    // Shown or not, a text goes into a window whose texts are Windows-1252.
    if (std::string cp1252; !utf8ToCp1252(text, cp1252)) {
        return fail(key + " must be a string of Windows-1252 characters");
    }
    return {};
}

}  // namespace vextan
