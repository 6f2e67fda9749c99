/*
 * Builds the canonical settings text of the modem read last. writeOrderRows decides which
 * registers appear and in what order, canonicalValue brings each value to one spelling, and
 * exportSettingsText places them behind the identity entries. The finished text then goes through
 * the same parse and checks as a file being loaded, so a value they refuse fails the export.
 * shownValue serves messages instead: it shares the hex form but leaves a list's text as the
 * settings hold it.
 */
#include "registers/settings_export.h"

#include <algorithm>

#include "link/cp1252.h"
#include "link/numbers.h"
#include "link/text.h"
#include "registers/tables.h"

namespace vextan {

namespace {

/// The reported value of register `key` in UTF-8; empty when the family has none.
std::string reportedText(const ModemSettings& settings, std::string_view key) {
    return cp1252ToUtf8(settings.reported(key));
}

// Decides by register kind, not by name, whether the family has a key, and so whether the export
// ends with keyNote.
bool hasKey(std::int32_t family) {
    const std::span<const FieldRow> rows = familyRows(family);
    return std::any_of(rows.begin(), rows.end(), [](const FieldRow& row) {
        return row.reg->kind == ValueKind::WriteOnlyKey;
    });
}

/// The series of the modem read last: a family without series has none, whatever a
/// modem of another family read before left behind.
int seriesOf(const Core& core) {
    const Family* family = findFamily(core.modemFamily);
    if (family == nullptr) return 0;
    // One hardware type with a nonzero series is enough. When all carry 0, the result is 0 even if
    // core.modemSeries still holds 2.
    const bool hasSeries = std::any_of(family->hardware.begin(), family->hardware.end(),
                                       [](const HardwareType& type) { return type.series != 0; });
    return hasSeries ? core.modemSeries : 0;
}

}  // namespace

std::vector<const FieldRow*> writeOrderRows(std::int32_t family) {
    std::vector<const FieldRow*> ordered;
    for (const FieldRow* row : writeSequence(family)) {
        // The sequence supplies the key and the order; the control and kind tested below come from
        // the family's own row. A register without a control there is left out.
        const FieldRow* own = findRow(family, row->reg->key);
        if (own == nullptr || own->control.empty()) continue;
        const FieldKind kind = fieldKind(own->reg->kind);
        if (kind == FieldKind::Key || kind == FieldKind::Value) continue;
        ordered.push_back(own);
    }
    return ordered;
}

nlohmann::ordered_json canonicalValue(const ModemSettings& settings, std::string_view key) {
    const FieldRow* row = findRow(settings.family(), key);
    if (row == nullptr) return nullptr;
    switch (fieldKind(row->reg->kind)) {
        case FieldKind::Hex: {
            std::string digits = text::upper(text::trimBlanks(settings.hexDigits(key)));
            // The test for empty text matters: without it an unfilled field would find no nonzero
            // digit below and be exported as "0". Text that is not a hex number keeps its zeros.
            if (numbers::allDigits(digits, numbers::Base::Hex) && !digits.empty()) {
                // The modem holds a number: "007F" and "7f" are the same value.
                const auto first = digits.find_first_not_of('0');
                // "007F" has its first nonzero digit at position 2 and becomes "7F"; "0000" has
                // none and becomes "0".
                digits = first == std::string::npos ? "0" : digits.substr(first);
            }
            return cp1252ToUtf8(digits);
        }
        case FieldKind::ListText:
            return cp1252ToUtf8(text::upper(text::trimBlanks(settings.list(key).text)));
        case FieldKind::ListIndex: {
            const int index = settings.list(key).index;
            if (index < 0) return nullptr;
            return index;
        }
        case FieldKind::Value:
            return cp1252ToUtf8(settings.reported(key));
        case FieldKind::Key:
            break;
    }
    return nullptr;
}

std::string shownValue(const ModemSettings& settings, std::string_view key) {
    const FieldRow* row = findRow(settings.family(), key);
    if (row == nullptr) return {};
    switch (fieldKind(row->reg->kind)) {
        case FieldKind::Hex:
            // For a hex register canonicalValue returns a string on every path, which get needs;
            // null would make it throw.
            return "0x" + canonicalValue(settings, key).get<std::string>();
        case FieldKind::ListText:
        case FieldKind::ListIndex: {
            const ListValue list = settings.list(key);
            // Both conditions must hold: a chosen item whose text is empty still has an index, and
            // shows as empty text.
            return list.text.empty() && list.index < 0 ? "(no item)" : cp1252ToUtf8(list.text);
        }
        case FieldKind::Value:
            return cp1252ToUtf8(settings.reported(key));
        case FieldKind::Key:
            break;
    }
    return {};
}

Result<std::string> exportSettingsText(const Core& core) {
    const std::int32_t family = core.modemFamily;
    if (!isFamily(family)) return fail("no modem of a known family was read");
    nlohmann::ordered_json out;
    out["format"] = kCanonicalFormat;
    out["family"] = family;
    out["series"] = seriesOf(core);
    const ModemSettings settings = core.panel(family, core.modemSeries);
    out["model"] = cp1252ToUtf8(settings.model());
    out["hardware"] = reportedText(settings, "ATHV");
    out["firmware"] = reportedText(settings, "ATVR");
    out["serial"] = reportedText(settings, "ATSHSL");
    for (const FieldRow* row : writeOrderRows(family)) {
        out[std::string(row->reg->key)] = canonicalValue(settings, row->reg->key);
    }
    if (hasKey(family)) out["keyNote"] = kKeyNote;
    // dump throws on bytes that are not valid UTF-8, so the Windows-1252 texts are converted
    // before they enter the object.
    std::string text = out.dump(2) + "\n";
    // What is exported always loads again.
    const Result<SettingsFile> parsed = parseSettingsFile(text);
    if (!parsed) return fail(parsed.error());
    // Parsing covers only the frame, such as family and series; this step holds each value against
    // its register's rule.
    if (const Result<void> checked = checkSettingsFile(*parsed); !checked) {
        return fail(checked.error());
    }
    return text;
}

}  // namespace vextan
