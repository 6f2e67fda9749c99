#include "registers/settings_export.h"

#include <algorithm>

#include "link/cp1252.h"
#include "link/numbers.h"
#include "link/text.h"
#include "registers/tables.h"

namespace vextan {

namespace {

/// The text of the label of register `key` in the family's panel; empty when the
/// family has none.
std::string labelText(const Fields& fields, std::int32_t family, std::string_view key) {
    const FieldRow* row = findRow(family, key);
    if (row == nullptr || row->control.empty()) return {};
    return cp1252ToUtf8(fields.label(row->control).text());
}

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
    const bool hasSeries = std::any_of(family->hardware.begin(), family->hardware.end(),
                                       [](const HardwareType& type) { return type.series != 0; });
    return hasSeries ? core.modemSeries : 0;
}

}  // namespace

std::vector<PanelField> writeOrderFields(const Fields& fields, std::int32_t family) {
    const std::vector<PanelField> panel = panelFields(fields, family);
    std::vector<PanelField> ordered;
    for (const FieldRow* row : writeSequence(family)) {
        const auto found = std::find_if(panel.begin(), panel.end(), [row](const PanelField& f) {
            return f.key == row->reg->key;
        });
        if (found == panel.end() || found->kind == FieldKind::Key ||
            found->kind == FieldKind::Value) {
            continue;
        }
        ordered.push_back(*found);
    }
    return ordered;
}

nlohmann::ordered_json canonicalValue(const PanelField& field) {
    switch (field.kind) {
        case FieldKind::Hex: {
            std::string digits = text::upper(text::trimBlanks(hexText(*field.hex)));
            if (numbers::allDigits(digits, numbers::Base::Hex) && !digits.empty()) {
                // The modem holds a number: "007F" and "7f" are the same value.
                const auto first = digits.find_first_not_of('0');
                digits = first == std::string::npos ? "0" : digits.substr(first);
            }
            return cp1252ToUtf8(digits);
        }
        case FieldKind::ListText:
            return cp1252ToUtf8(text::upper(text::trimBlanks(field.list->text())));
        case FieldKind::ListIndex:
            if (field.list->index() < 0) return nullptr;
            return field.list->index();
        case FieldKind::Value:
            return cp1252ToUtf8(field.label->text());
        case FieldKind::Key:
            break;
    }
    return nullptr;
}

std::string shownValue(const PanelField& field) {
    switch (field.kind) {
        case FieldKind::Hex:
            return "0x" + canonicalValue(field).get<std::string>();
        case FieldKind::ListText:
        case FieldKind::ListIndex: {
            const std::string text = field.list->text();
            return text.empty() && field.list->index() < 0 ? "(no item)" : cp1252ToUtf8(text);
        }
        case FieldKind::Value:
            return cp1252ToUtf8(field.label->text());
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
    out["model"] = cp1252ToUtf8(core.fields.label("modemModelLabel").text());
    out["hardware"] = labelText(core.fields, family, "ATHV");
    out["firmware"] = labelText(core.fields, family, "ATVR");
    out["serial"] = labelText(core.fields, family, "ATSHSL");
    for (const PanelField& f : writeOrderFields(core.fields, family)) {
        out[std::string(f.key)] = canonicalValue(f);
    }
    if (hasKey(family)) out["keyNote"] = kKeyNote;
    std::string text = out.dump(2) + "\n";
    // What is exported always loads again.
    const Result<SettingsFile> parsed = parseSettingsFile(text);
    if (!parsed) return fail(parsed.error());
    if (const Result<void> checked = checkSettingsFile(*parsed); !checked) {
        return fail(checked.error());
    }
    return text;
}

}  // namespace vextan
