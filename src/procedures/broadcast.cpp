#include "procedures/procedures.h"
#include "registers/tables.h"

namespace vextan {

// The broadcast buttons only fill address fields; Write Settings sends them.

void fillBroadcast(Core& core, std::int32_t family) {
    if (family == core.modemFamily) core.takePanel();
    ModemSettings panel = core.panel(family, family == core.modemFamily ? core.modemSeries : 0);
    for (const FieldRow& row : familyRows(family)) {
        if (!row.broadcast.empty()) panel.setHex(row.reg->key, row.broadcast);
    }
    const ModemSettings& kept = core.keep(std::move(panel));
    for (const FieldRow& row : familyRows(family)) {
        if (!row.broadcast.empty()) core.show(kept, row.reg->key);
    }
}

}  // namespace vextan
