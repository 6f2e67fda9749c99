/*
 * Exchanges the channel, hopping channel and power level between the modem and the form's lists.
 * The readers run one exchange and put the reply into a list; the writers only name their register
 * to detail::runWrite, and buildRadioWrite turns such a name into command text. The two channels
 * belong to fixed panels, whereas the power list is chosen by modem family, so identification has
 * to come first for it.
 */
#include <string>

#include "registers/exchange.h"
#include "registers/registers.h"

namespace vextan {

namespace {

// Takes the fields as const yet returns a list that can be changed, because the panels hold
// references to their controls. Null means that the family has no power list, and callers must
// test for it.
ListField* powerList(const Fields& f, std::int32_t family) {
    switch (family) {
        case 24:
            return &f.p24.ComboBox2;
        case 868:
            return &f.p868.ComboBox5;
        case 920:
            return &f.p920.ComboBox14;
        default:
            return nullptr;
    }
}

/// A register exchanged as the list's text, typed or chosen.
WriteCommands textWrite(std::string_view progress, std::string_view name, std::string_view subject,
                        const ListField& list) {
    // The text is fetched once, so the command and the check for emptiness see the same value.
    // With "C" chosen, ATCH becomes "ATCHC\r".
    const std::string text = list.text();
    WriteCommands write = detail::singleCommand(progress, std::string(name) + text + "\r");
    // Without a value the command would be the register's read command; the modem
    // would answer it with its channel, not "OK", and the failure would make no sense.
    if (text.empty()) write.refusal = std::string(subject) + " is empty!";
    return write;
}

}  // namespace

namespace detail {

// Returns no value when this group has no command for the register or the family has no field for
// it. That differs from a command with a refusal, where the field exists but its content cannot be
// sent.
std::optional<WriteCommands> buildRadioWrite(const Fields& fields, std::int32_t family,
                                             RegisterWrite write) {
    switch (write) {
        case RegisterWrite::Channel:
            return textWrite("Writing channel number...", "ATCH", "Channel number",
                             fields.p24.ComboBox1);
        case RegisterWrite::HoppingChannel:
            return textWrite("Writing hopping channel number...", "ATHP", "Hopping channel number",
                             fields.p920.ComboBox20);
        case RegisterWrite::PowerLevel: {
            const ListField* list = powerList(fields, family);
            if (list == nullptr) return std::nullopt;
            // Sends the position, not the text, so the wording of the items may differ between
            // families: MEDIUM is 2 in each.
            return singleCommand("Writing power level...", decimalCommand("ATPL", list->index()));
        }
        default:
            return std::nullopt;
    }
}

}  // namespace detail

// Returns 0 when no reply came, and the list then keeps its earlier text. Otherwise the result is
// the channel's own ready flag.
std::uint8_t ReadChannel(Core& core) {
    const auto reply = detail::readExchange(core, "Reading channel number...", "ATCH\r");
    if (!reply) return 0;
    core.fields.p24.ComboBox1.setText(*reply);
    return core.channel.RxLineReady;
}

std::uint8_t WriteChannel(Core& core) { return detail::runWrite(core, RegisterWrite::Channel); }

std::uint8_t ReadHoppingChannel(Core& core) {
    const auto reply = detail::readExchange(core, "Reading hopping channel number...", "ATHP\r");
    if (!reply) return 0;
    core.fields.p920.ComboBox20.setText(*reply);
    return core.channel.RxLineReady;
}

std::uint8_t WriteHoppingChannel(Core& core) {
    return detail::runWrite(core, RegisterWrite::HoppingChannel);
}

std::uint8_t ReadPowerLevel(Core& core) {
    const auto reply = detail::readExchange(core, "Reading power level...", "ATPL\r");
    if (!reply) return 0;
    // The exchange has already taken place here. For a family without a power list the reply is
    // dropped, but the read still reports the channel's flag.
    if (ListField* list = powerList(core.fields, core.ModemFamily)) {
        detail::selectIndex(*list, detail::readDecimal(*reply).value);
    }
    return core.channel.RxLineReady;
}

std::uint8_t WritePowerLevel(Core& core) {
    return detail::runWrite(core, RegisterWrite::PowerLevel);
}

}  // namespace vextan
