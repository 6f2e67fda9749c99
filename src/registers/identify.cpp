#include <string>
#include <string_view>
#include <vector>

#include "registers/exchange.h"
#include "registers/registers.h"
#include "registers/reply.h"
#include "registers/settings_view.h"
#include "registers/tables.h"

namespace vextan {

Outcome identifyModem(Core& core) {
    const Register& hardware = *findRegister("ATHV");
    const std::string command = hardware.firstName() + "\r";
    const std::optional<std::string> reply =
        detail::readExchange(core, hardware.readProgress, command);
    if (!reply) return Outcome::modemFailed(command, std::nullopt);
    // The family is decided by the reply's leading code: only a whole value may
    // decide it, not what is left of a reply that a NUL or a stray byte cut short.
    const FieldRow asked{.reg = &hardware};
    const std::optional<FamilyType> found =
        classifyReply(asked, *reply) == ReplyKind::Value ? familyTypeOf(*reply) : std::nullopt;
    if (!found) {
        // No family rather than the previous one: a later Read or Write Settings must
        // not put this modem's replies into, or another family's registers out of,
        // a panel that is not its own.
        core.modemFamily = 0;
        core.takePanel();  // the previous family's settings are kept as its own
        core.settings = ModemSettings();
        core.window.messageBox("Invalid radio modem type!");
        return Outcome::completed();
    }
    const Family& family = *found->family;
    const HardwareType& type = *found->type;
    core.modemFamily = family.code;
    // Only a family with series keeps one; the others leave the last one found.
    if (type.series != 0) core.modemSeries = type.series;
    // The reads that follow fill the settings of this modem as they now stand, with
    // the lists of its series; the panel shows what they read.
    core.takePanel();
    ModemSettings& settings = core.settings;
    settings.setModel(std::string(type.model));
    settings.setReported(hardware.key, *reply);
    // A list keeps the text it shows, and its item follows that text: a power list
    // that showed "HIGH" still writes index 3 if no read follows.
    for (const SeriesList& list : type.lists) {
        settings.setItems(list.key, *list.items);
        core.show(list.key);
    }
    core.show(hardware.key);
    if (core.view != nullptr) showModel(settings, *core.view);
    return Outcome::completed();
}

std::optional<ModemType> modemTypeOf(std::string_view hardwareVersion) {
    const FieldRow asked{.reg = findRegister("ATHV")};
    if (classifyReply(asked, hardwareVersion) != ReplyKind::Value) return std::nullopt;
    const std::optional<FamilyType> found = familyTypeOf(hardwareVersion);
    if (!found) return std::nullopt;
    return ModemType{found->family->code, found->type->series, found->type->model};
}

}  // namespace vextan
