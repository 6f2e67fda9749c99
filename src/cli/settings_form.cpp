/*
 * Turns the panel of the last identified modem into console text: forEach visits the fields, the
 * type of each value decides how it is shown, and a value that is neither text nor list appears as
 * hex digits.
 */
#include "cli/settings_form.h"

#include <variant>

#include "cli/console_window.h"

namespace vextan::cli {

std::string settingsText(const Core& core) {
    const ModemSettings settings = core.panel(core.modemFamily, core.modemSeries);
    std::string out = "Model: " + consoleText(settings.model()) + "\n";
    settings.forEach([&](const FieldRow& row, const RegisterValue& value) {
        std::string shown;
        if (const auto* text = std::get_if<TextValue>(&value)) {
            shown = text->text;
        } else if (const auto* list = std::get_if<ListValue>(&value)) {
            shown = list->text;
        } else if (row.reg->kind == ValueKind::WriteOnlyKey) {
            // Leaves only the lambda, so the walk goes on to the next field.
            return;  // the key is never shown
        } else {
            shown = "0x" + settings.hexDigits(row.reg->key);
        }
        out += std::string(row.reg->caption) + ": " + consoleText(shown) + "\n";
    });
    return out;
}

}  // namespace vextan::cli
