#include "cli/settings_form.h"

#include "cli/console_window.h"

namespace vextan::cli {

std::string settingsText(const Core& core) {
    std::string out = "Model: " + consoleText(core.fields.label("modemModelLabel").text()) + "\n";
    for (const PanelField& f : panelFields(core.fields, core.modemFamily)) {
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
                shown = "0x" + hexText(*f.hex);
                break;
            case FieldKind::Key:
                continue;
        }
        out += std::string(f.caption) + ": " + consoleText(shown) + "\n";
    }
    return out;
}

}  // namespace vextan::cli
