#include "procedures/procedures.h"
#include "registers/settings_view.h"
#include "registers/tables.h"

namespace vextan {

// The broadcast buttons only fill address fields; Write Settings sends them.

void fillBroadcast(Core& core, std::int32_t family) {
    const bool identified = family == core.modemFamily;
    ModemSettings panel = panelSettings(core.fields, family, identified ? core.modemSeries : 0);
    for (const FieldRow& row : familyRows(family)) {
        if (row.broadcast.empty()) continue;
        panel.setHex(row.reg->key, row.broadcast);
        showRegister(panel, row.reg->key, core.fields);
    }
    if (identified) core.settings = std::move(panel);
}

}  // namespace vextan
