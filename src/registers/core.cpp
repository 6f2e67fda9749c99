#include "registers/core.h"

#include "registers/panel_items.h"

namespace vextan {

Core::Core(SerialPort& port, EventPump& pump, Window& win, Fields& f, PortNames names)
    : channel(port, pump, win),
      connection(port, channel, win, f.pc, std::move(names)),
      window(win),
      fields(f) {}

void Core::FormCreate() {
    ModemFamily = 0;
    fields.pc.ComboBox16.setIndex(0);
    fields.pc.ComboBox17.setIndex(3);
    fields.pc.ComboBox18.setIndex(0);
    fields.pc.ComboBox19.setIndex(0);
    fields.p24.BitBtn2.setCaption(items::kBroadcastCaption);
    fields.p868.BitBtn1.setCaption(items::kBroadcastCaption);
    fields.p920.BitBtn3.setCaption(items::kBroadcastCaption);
}

}  // namespace vextan
