#include "procedures/procedures.h"
#include "registers/tables.h"

namespace vextan {

// The broadcast buttons only fill address fields; Write Settings sends them.

void fillBroadcast(Core& core, std::int32_t family) {
    for (const FieldRow& row : familyRows(family)) {
        if (!row.broadcast.empty()) core.fields.hex(row.control).setText(row.broadcast);
    }
}

}  // namespace vextan
