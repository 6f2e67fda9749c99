#include "registers/core.h"

#include "registers/panel_items.h"
#include "registers/settings_view.h"
#include "registers/tables.h"

namespace vextan {

Core::Core(SerialPort& port, EventPump& pump, Window& win, Fields& f, PortNames names)
    : channel(port, pump, win),
      connection(port, channel, win, std::move(names)),
      window(win),
      fields(f) {}

void Core::startUp() {
    modemFamily = 0;
    connection.setLine(PcLine{});
    for (const Family& family : families()) {
        fields.button(family.broadcast).setCaption(items::kBroadcastCaption);
    }
}

void Core::takePanel() { settings = panelSettings(fields, modemFamily, modemSeries); }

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
