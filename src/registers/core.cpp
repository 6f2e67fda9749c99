#include "registers/core.h"

#include "link/field_rules.h"
#include "registers/panel_items.h"
#include "registers/tables.h"

namespace vextan {

Core::Core(SerialPort& port, EventPump& pump, Window& win, Fields& f, PortNames names)
    : channel(port, pump, win),
      connection(port, channel, win, f.pc(), std::move(names)),
      window(win),
      fields(f) {}

void Core::startUp() {
    modemFamily = 0;
    const PcSettings pc = fields.pc();
    pc.pcPortList.setIndex(0);
    pc.pcBaudList.setIndex(3);
    pc.pcParityList.setIndex(0);
    pc.pcFlowList.setIndex(0);
    for (const Family& family : families()) {
        fields.button(family.broadcast).setCaption(items::kBroadcastCaption);
    }
}

void Core::putPcLine(const PcLine& line) {
    const auto put = [](ListField& list, const std::vector<std::string>& items,
                        const std::string& text) {
        const int index = listIndexForTypedText(items, text);
        if (index >= 0)
            list.setIndex(index);
        else
            list.setText(text);
    };
    const PcSettings pc = fields.pc();
    put(pc.pcPortList, items::kPcPorts, line.port);
    put(pc.pcBaudList, items::kPcBaud, line.baud);
    put(pc.pcParityList, items::kPcParity, line.parity);
    put(pc.pcFlowList, items::kPcFlow, line.flow);
}

Outcome Core::leaveAfterCancel(std::uint32_t losses) {
    try {
        (void)channel.leaveCommandMode();
    } catch (const std::exception& e) {
        window.errorBox(errorBoxText(e.what()));
        if (connection.losses() != losses) return Outcome::portFailed(connection.lossReason());
        return Outcome::portFailed(e.what());
    }
    return Outcome::cancelled();
}

}  // namespace vextan
