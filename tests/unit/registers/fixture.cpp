/*
 * Turns the form's fields into a map of texts and compares two such maps, so that a test can state
 * exactly which fields an operation changed. The names come from the control table, so a control
 * added there joins the comparison through its kind.
 */
#include "fixture.h"

#include "registers/tables.h"

namespace vextan::test {

FieldState snapshot(const PlainPanels& f) {
    FieldState s;
    for (const ControlRow& row : windowControls()) {
        const std::string name(row.name);
        switch (row.kind) {
            case ControlKind::Label: {
                const PlainLabel& l = f.label(name);
                // The suffix makes a label that is merely shown or hidden, with the same text,
                // count as a change.
                s[name] = l.text() + (l.isVisible() ? "" : " (hidden)");
                break;
            }
            case ControlKind::List: {
                const PlainList& l = f.list(name);
                s[name] = std::to_string(l.index()) + ":" + l.text();
                std::string items;
                for (const std::string& item : l.items())
                    items += (items.empty() ? "" : "|") + item;
                s[name + ".items"] = items;
                break;
            }
            case ControlKind::Hex:
                s[name] = f.hex(name).text();
                break;
            case ControlKind::Control:
            case ControlKind::Button:
                // Shown and hidden by Connect and the read sequences, not by a register.
                break;
        }
    }
    return s;
}

FieldState changed(const FieldState& before, const FieldState& after) {
    FieldState diff;
    for (const auto& [name, value] : after) {
        const auto it = before.find(name);
        // A name that `before` lacks counts as changed; one found only in `before` is not
        // reported.
        if (it == before.end() || it->second != value) diff[name] = value;
    }
    return diff;
}

}  // namespace vextan::test
