#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "registers/exchange.h"
#include "registers/panel_items.h"
#include "registers/registers.h"
#include "registers/reply.h"
#include "registers/tables.h"

namespace vextan {

namespace {

struct KnownType {
    std::vector<std::string_view> codes;
    ModemType type;
};

// Tested in this order: the 2.4 GHz family by series 3, 2, 1, then 868 and 920 MHz.
// "424" followed by "D" is deliberately not among the series 3 codes.
const std::array<KnownType, 5> kModemTypes{{
    {{"4244", "4245", "424B", "424C", "424E", "4143", "4153", "5242"},
     {24, 3, "Corvane - Series 3"}},
    {{"2D", "2E"}, {24, 2, "Corvane - Series 2"}},
    {{"18"}, {24, 1, "Corvane - Series 1"}},
    {{"1D"}, {868, 0, "Bellith"}},
    {{"23"}, {920, 0, "Quenta"}},
}};

const ModemType* classify(std::string_view line) {
    for (const KnownType& known : kModemTypes) {
        for (std::string_view code : known.codes) {
            if (line.substr(0, code.size()) == code) return &known.type;
        }
    }
    return nullptr;
}

/// Replaces the items and keeps the text the field shows; the selection follows that
/// text, so a power list that showed "HIGH" still writes index 3 if no read follows.
void replaceItems(ListField& list, const std::vector<std::string>& items) {
    const std::string shown = list.text();
    list.clearItems();
    for (const std::string& item : items) list.addItem(item);
    list.setText(shown);
}

}  // namespace

Outcome identifyModem(Core& core) {
    const Register& hardware = *findRegister("ATHV");
    const std::string command = hardware.firstName() + "\r";
    const std::optional<std::string> reply =
        detail::readExchange(core, hardware.readProgress, command);
    if (!reply) return Outcome::modemFailed(command, std::nullopt);
    const Fields& f = core.fields;
    // The family is decided by the reply's leading code: only a whole value may
    // decide it, not what is left of a reply that a NUL or a stray byte cut short.
    const FieldRow asked{&hardware, {}, 0, 0};
    const ModemType* type =
        classifyReply(asked, *reply) == ReplyKind::Value ? classify(*reply) : nullptr;
    if (type == nullptr) {
        // No family rather than the previous one: a later Read or Write Settings must
        // not put this modem's replies into, or another family's registers out of,
        // a panel that is not its own.
        core.ModemFamily = 0;
        core.window.messageBox("Invalid radio modem type!");
        return Outcome::completed();
    }
    core.ModemFamily = type->family;
    f.label("Label37").setText(type->model);
    if (type->family == 24) {
        core.ModemSeries = type->series;
        replaceItems(f.list(findRow(24, "ATCH")->control),
                     type->series == 3 ? items::kChannelSeries3 : items::kChannelSeries12);
        replaceItems(f.list(findRow(24, "ATPL")->control), items::kPower24);
    }
    f.label(findRow(type->family, hardware.key)->control).setText(*reply);
    f.label("Label37").setVisible(true);
    return Outcome::completed();
}

std::optional<ModemType> modemTypeOf(std::string_view hardwareVersion) {
    const FieldRow asked{findRegister("ATHV"), {}, 0, 0};
    if (classifyReply(asked, hardwareVersion) != ReplyKind::Value) return std::nullopt;
    const ModemType* type = classify(hardwareVersion);
    if (type == nullptr) return std::nullopt;
    return *type;
}

std::uint8_t IdentifyModem(Core& core) { return detail::flag(identifyModem(core)); }

}  // namespace vextan
