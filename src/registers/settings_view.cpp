/*
 * Moves register values between a ModemSettings and the controls of its family's panel. Both
 * directions walk the family's rows and choose the control type by the kind of value the record
 * holds: hex, list or text. showSettings shows each register through showRegister, and
 * panelSettings reads the controls back into a fresh record. The model has no row, so it is
 * handled apart through its own label.
 */
#include "registers/settings_view.h"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "registers/tables.h"

namespace vextan {

namespace {

/// The control that shows the model of the identified modem.
constexpr std::string_view kModelLabel = "modemModelLabel";

void showList(ListField& field, const std::vector<std::string>& items, const ListValue& value) {
    // Items are replaced only when they differ. With 3 items in the field and 2 in the record the
    // counts already disagree, so the loop is skipped and the list is refilled.
    bool same = field.count() == static_cast<int>(items.size());
    for (int i = 0; same && i < field.count(); ++i) {
        same = field.itemText(i) == items[static_cast<std::size_t>(i)];
    }
    if (!same) {
        field.clearItems();
        for (const std::string& item : items) field.addItem(item);
    }
    // The index wins over the text. It counts within the items, so they have to be in place first;
    // with neither index nor text the selection is cleared.
    if (value.index >= 0)
        field.setIndex(value.index);
    else if (!value.text.empty())
        field.setText(value.text);
    else
        field.setIndex(-1);
}

}  // namespace

void showRegister(const ModemSettings& settings, std::string_view key, const Fields& fields) {
    const FieldRow* row = findRow(settings.family(), key);
    const RegisterValue* value = settings.value(key);
    if (row == nullptr || row->control.empty() || value == nullptr) return;
    if (const auto* hex = std::get_if<HexValue>(value)) {
        fields.hex(row->control).setText("0x" + hex->positions);
    } else if (const auto* list = std::get_if<ListValue>(value)) {
        showList(fields.list(row->control), settings.items(key), *list);
    } else if (const auto* text = std::get_if<TextValue>(value)) {
        fields.label(row->control).setText(text->text);
    }
}

void showSettings(const ModemSettings& settings, const Fields& fields) {
    for (const FieldRow& row : familyRows(settings.family()))
        showRegister(settings, row.reg->key, fields);
    fields.label(kModelLabel).setText(settings.model());
}

void showModel(const ModemSettings& settings, const Fields& fields, bool reveal) {
    Label& label = fields.label(kModelLabel);
    label.setText(settings.model());
    // Without reveal the label's visibility stays as it is; it is never hidden here.
    if (reveal) label.setVisible(true);
}

ModemSettings panelSettings(const Fields& fields, std::int32_t code, std::uint8_t series) {
    ModemSettings settings(code);
    settings.setSeries(series);
    // A window without some control (a test's) gives the record's value for it.
    if (fields.has(kModelLabel)) settings.setModel(fields.label(kModelLabel).text());
    for (const FieldRow& row : familyRows(code)) {
        const std::string_view key = row.reg->key;
        // Used only to pick the branch; it is not read again once a setter has changed the record.
        const RegisterValue* value = settings.value(key);
        if (value == nullptr || !fields.has(row.control)) continue;
        if (std::holds_alternative<HexValue>(*value)) {
            const std::string text = fields.hex(row.control).text();
            // Drops the "0x" that showRegister puts in front: "0x7F" gives "7F". The size test
            // keeps substr from throwing on a text shorter than 2 characters. Blanks behind the
            // digits are kept.
            settings.setHexPositions(key, text.size() > 2 ? text.substr(2) : std::string());
        } else if (std::holds_alternative<ListValue>(*value)) {
            const ListField& field = fields.list(row.control);
            std::vector<std::string> items;
            // A negative count is taken as 0, since the cast would otherwise turn it into an
            // enormous size.
            items.reserve(static_cast<std::size_t>(std::max(field.count(), 0)));
            for (int i = 0; i < field.count(); ++i) items.push_back(field.itemText(i));
            settings.setItems(key, std::move(items));
            // A negative index means that no item is selected, so the field's text is stored
            // instead, along with whether it is already Windows-1252.
            if (field.index() >= 0)
                settings.setIndex(key, field.index());
            else
                settings.setListText(key, field.text(), field.textIsCp1252());
        } else {
            settings.setReported(key, fields.label(row.control).text());
        }
    }
    return settings;
}

}  // namespace vextan
