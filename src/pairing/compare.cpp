/*
 * Compares the settings of two modems field by field and carries over the fields that must agree.
 * The register tables decide which rows exist, how a value is read and which fields must match.
 * Each value is taken in two forms, one to show and one to compare, so that differences in
 * spelling do not count. The comparison collects rows and the captions of mismatches; the table
 * and the verdict are then written from that result alone. The ModemSettings overloads go through
 * the settings-file object.
 */
#include "pairing/compare.h"

#include <algorithm>
#include <optional>

#include "link/cp1252.h"
#include "link/numbers.h"
#include "link/text.h"
#include "registers/settings_file.h"
#include "registers/tables.h"

namespace vextan::pairing {
namespace {

using Json = nlohmann::json;

// A missing or non-integer family reads as 0.
std::int32_t familyOf(const Json& settings) {
    const auto it = settings.find("family");
    return it != settings.end() && it->is_number_integer() ? it->get<std::int32_t>() : 0;
}

// Only blanks at the ends are dropped, not tabs: " ab c " gives "AB C". A text of blanks alone
// gives an empty one.
std::string upperTrimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : text::upper(text.substr(first, last - first + 1));
}

/// The value of hex digits; none for an empty text, another character, or more digits
/// than any field holds as a number.
std::optional<std::uint64_t> hexNumber(std::string_view digits) {
    // Sixteen hex digits are exactly 64 bits, the most the result can hold.
    if (digits.size() > 16) return std::nullopt;
    return numbers::parse(digits, numbers::Base::Hex);
}

/// A value as the window shows it, and the form it is compared in.
struct Shown {
    std::string text;
    std::string comparable;
};

// None means that the object lacks the field, that its JSON type does not fit the register's kind,
// or that the kind has no value to compare.
std::optional<Shown> shownValue(const FieldRow& row, const Json& settings) {
    const Register& reg = *row.reg;
    const auto it = settings.find(std::string(reg.key));
    if (it == settings.end()) return std::nullopt;
    const Json& v = *it;
    switch (reg.kind) {
        case ValueKind::Hex: {
            if (!v.is_string()) return std::nullopt;
            const std::string digits = v.get<std::string>();
            const auto number = hexNumber(digits);
            // Compared as a decimal number, so "001a" and "1A" are equal, both "26". Digits that
            // do not parse are compared as upper-case text instead.
            return Shown{"0x" + upperTrimmed(digits),
                         number ? std::to_string(*number) : upperTrimmed(digits)};
        }
        case ValueKind::ListIndex:
        case ValueKind::RegisterPair: {
            // Null means no item is chosen. It compares as "-1", so it equals a stored index of
            // -1.
            if (v.is_null()) return Shown{"(no item)", "-1"};
            if (!v.is_number_integer()) return std::nullopt;
            const auto index = v.get<std::int64_t>();
            std::string text = std::to_string(index);
            // An index outside the list, or a row without a list, is shown as the bare number. The
            // comparison uses the index in either case, never the item's text.
            if (row.items != nullptr && index >= 0 &&
                static_cast<std::size_t>(index) < row.items->size()) {
                text = cp1252ToUtf8((*row.items)[static_cast<std::size_t>(index)]);
            }
            return Shown{text, std::to_string(index)};
        }
        case ValueKind::ListText:
        case ValueKind::Label:
            if (!v.is_string()) return std::nullopt;
            // Shown as stored but compared without case and outer blanks: "Enabled " equals
            // "ENABLED".
            return Shown{v.get<std::string>(), upperTrimmed(v.get<std::string>())};
        case ValueKind::WriteOnlyKey:
        case ValueKind::Fixed:
            break;
    }
    return std::nullopt;
}

/// The rows of both families, the first family's first.
std::vector<const FieldRow*> rowsOf(std::int32_t first, std::int32_t second) {
    // Holds pointers into the tables, so the rows behind familyRows must outlive this vector.
    std::vector<const FieldRow*> rows;
    for (const FieldRow& row : familyRows(first)) rows.push_back(&row);
    if (second != first) {
        for (const FieldRow& row : familyRows(second)) {
            // A key both families have gets one row, the first family's; keys only the second has
            // follow at the end.
            const bool known = std::any_of(rows.begin(), rows.end(), [&](const FieldRow* r) {
                return r->reg->key == row.reg->key;
            });
            if (!known) rows.push_back(&row);
        }
    }
    return rows;
}

std::string modelOf(const Json& settings) {
    const auto it = settings.find("model");
    return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string padded(std::string text, std::size_t width) {
    // Width in characters, not bytes: UTF-8 continuation bytes take no column.
    std::size_t columns = 0;
    // Continuation bytes have the top bits 10, so "é", two bytes long, counts as one column and
    // gets three blanks at width 4.
    for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    if (columns < width) text.append(width - columns, ' ');
    return text;
}

}  // namespace

bool mustMatch(std::int32_t family, std::string_view key) {
    // The family is answered before the table lookup, whatever `family` is; a key unknown to that
    // family need not match.
    if (key == "family") return true;
    const FieldRow* row = findRow(family, key);
    return row != nullptr && row->reg->mustMatch;
}

Comparison compareSettings(const Json& first, const Json& second) {
    Comparison result;
    const std::int32_t familyA = familyOf(first);
    const std::int32_t familyB = familyOf(second);
    const bool sameFamily = familyA == familyB;

    CompareRow family{"family", "Family", familyName(familyA), familyName(familyB), !sameFamily,
                      true,     true};
    result.rows.push_back(family);
    // One entry in `mismatched` is enough for canTalk() to be false.
    if (!sameFamily) result.mismatched.emplace_back("Family");
    const std::string modelA = modelOf(first);
    const std::string modelB = modelOf(second);
    // A different model is marked as a difference but never keeps the modems from talking.
    result.rows.push_back({"model", "Model", modelA, modelB, modelA != modelB, false, true});

    for (const FieldRow* row : rowsOf(familyA, familyB)) {
        const Register& reg = *row->reg;
        if (reg.kind == ValueKind::Fixed) continue;
        CompareRow line;
        line.key = std::string(reg.key);
        line.caption = cp1252ToUtf8(reg.caption);
        // A row may come from one family only; these guard the findRow results dereferenced below.
        const bool inA = findRow(familyA, reg.key) != nullptr;
        const bool inB = findRow(familyB, reg.key) != nullptr;
        // The row keeps `differs` and `mustMatch` false, so an unknown key cannot change the
        // verdict; `hasKey` makes the verdict mention it.
        if (reg.kind == ValueKind::WriteOnlyKey) {
            line.comparable = false;
            line.first = inA ? std::string(kKeyNotComparable) : std::string();
            line.second = inB ? std::string(kKeyNotComparable) : std::string();
            result.hasKey = true;
            result.rows.push_back(line);
            continue;
        }
        // Each side is read through its own family's row, since that row supplies the item list
        // for its index.
        const auto a = inA ? shownValue(*findRow(familyA, reg.key), first) : std::nullopt;
        const auto b = inB ? shownValue(*findRow(familyB, reg.key), second) : std::nullopt;
        line.first = a ? a->text : std::string();
        line.second = b ? b->text : std::string();
        // A value on one side only is a difference; none on either side is not.
        line.differs = a.has_value() != b.has_value() || (a && b && a->comparable != b->comparable);
        // With different families no register is marked, and "Family" stays the only mismatch
        // listed.
        line.mustMatch = sameFamily && mustMatch(familyA, reg.key);
        if (line.mustMatch && line.differs) result.mismatched.push_back(line.caption);
        result.rows.push_back(line);
    }
    return result;
}

std::string comparisonTable(const Comparison& comparison, std::string_view firstName,
                            std::string_view secondName) {
    // Starts at the length of the heading "Field". Widths are byte counts, which are never below
    // the character counts that padded() fills up to, so the columns line up.
    std::size_t captionWidth = 5;
    std::size_t firstWidth = firstName.size();
    for (const CompareRow& row : comparison.rows) {
        captionWidth = std::max(captionWidth, row.caption.size());
        firstWidth = std::max(firstWidth, row.first.size());
    }
    std::string out = "   " + padded("Field", captionWidth) + "  " +
                      padded(std::string(firstName), firstWidth) + "  " + std::string(secondName) +
                      "\n";
    for (const CompareRow& row : comparison.rows) {
        // Two marks and a blank take three columns, the same as the three blanks that open the
        // header. Trailing blanks, as after an empty second value, are cut before the line break.
        out += row.differs ? '*' : ' ';
        out += row.mustMatch ? '!' : ' ';
        out += ' ';
        out += padded(row.caption, captionWidth) + "  " + padded(row.first, firstWidth) + "  " +
               row.second;
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
    }
    return out;
}

std::string comparisonVerdict(const Comparison& comparison) {
    std::string out;
    if (comparison.canTalk()) {
        out = "These modems can talk: the fields marked ! match.\n";
    } else {
        for (const std::string& caption : comparison.mismatched) {
            out += "must match: " + caption + " differs\n";
        }
        out += "These modems cannot talk.\n";
    }
    // Added whether or not the modems can talk, as a differing key would not show in the rows.
    if (comparison.hasKey) {
        out += "AES Encryption Key: cannot be compared, since a modem never tells its key.\n";
    }
    return out;
}

Comparison compareSettings(const ModemSettings& first, const ModemSettings& second) {
    // Written out and parsed again to get the plain JSON type that the other overload takes.
    return compareSettings(Json::parse(settingsObject(first).dump()),
                           Json::parse(settingsObject(second).dump()));
}

Result<ModemSettings> matchedSettings(const ModemSettings& reference, ModemSettings target) {
    const Json object = Json::parse(settingsObject(reference).dump());
    Json mustMatchOnly = Json::object();
    for (const FieldRow& row : familyRows(reference.family())) {
        const std::string key(row.reg->key);
        // A field the reference lacks is left out, so the target keeps its own value.
        if (mustMatch(reference.family(), key) && object.contains(key)) {
            mustMatchOnly[key] = object[key];
        }
    }
    // Only the must-match fields are handed over. `target` is this function's own copy, so a
    // refusal partway leaves the caller's settings untouched.
    if (Result<void> taken = takeSettingsObject(mustMatchOnly, target); !taken) {
        return fail(taken.error());
    }
    return target;
}

// Unlike the ModemSettings overload, this copies the values unchecked, and adds a key that the
// target lacks.
Json matchedSettings(const Json& reference, const Json& target) {
    Json result = target;
    const std::int32_t family = familyOf(reference);
    for (const FieldRow& row : familyRows(family)) {
        const std::string key(row.reg->key);
        if (mustMatch(family, key) && reference.contains(key)) result[key] = reference[key];
    }
    return result;
}

}  // namespace vextan::pairing
