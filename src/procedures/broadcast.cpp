#include "procedures/procedures.h"

namespace vextan {

// The broadcast buttons only fill address fields; Write Settings sends them.

void BitBtn2Click(Core& core) {
    core.fields.p24.MaskEdit1.setText("0x0");
    core.fields.p24.MaskEdit3.setText("0xFFFF");
    core.fields.p24.MaskEdit4.setText("0x0");
}

void BitBtn1Click(Core& core) {
    core.fields.p868.MaskEdit6.setText("0x0");
    core.fields.p868.MaskEdit7.setText("0xFFFF");
}

void BitBtn3Click(Core& core) { core.fields.p920.MaskEdit11.setText("0xFFFF"); }

}  // namespace vextan
