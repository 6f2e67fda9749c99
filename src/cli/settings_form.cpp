#include "cli/settings_form.h"

#include <algorithm>

#include "cli/console_window.h"

namespace vextan::cli {

namespace {

/// The characters behind "0x", without the blanks of unfilled positions at the end.
std::string hexValue(const HexField& field) {
    std::string text = field.text();
    text.erase(0, std::min<std::size_t>(2, text.size()));
    const auto last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

}  // namespace

std::string settingsText(const Core& core) {
    std::string out = "Model: " + consoleText(core.fields.label("Label37").text()) + "\n";
    for (const PanelField& f : panelFields(core.fields, core.ModemFamily)) {
        std::string shown;
        switch (f.kind) {
            case FieldKind::Value:
                shown = f.label->text();
                break;
            case FieldKind::ListText:
            case FieldKind::ListIndex:
                shown = f.list->text();
                break;
            case FieldKind::Hex:
                shown = "0x" + hexValue(*f.hex);
                break;
            case FieldKind::Key:
                continue;
        }
        out += std::string(f.caption) + ": " + consoleText(shown) + "\n";
    }
    return out;
}

}  // namespace vextan::cli
