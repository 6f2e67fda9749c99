#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "link/numbers.h"
#include "link/text.h"
#include "procedures/procedures.h"
#include "registers/registers.h"
#include "registers/settings_file.h"
#include "registers/tables.h"

namespace vextan {

namespace {

constexpr std::string_view kEqual = "The modem holds the settings of the panel.";
constexpr std::string_view kError = "Error verifying settings!";

/// The characters of a hex value, without the blanks around them.
std::string hexDigits(const ModemSettings& settings, std::string_view key) {
    return std::string(text::trimBlanks(settings.hexPositions(key)));
}

/// The value of hex digits; none for an empty text, another character, or more digits
/// than any field holds as a number.
std::optional<std::uint64_t> hexNumber(std::string_view digits) {
    if (digits.size() > 16) return std::nullopt;
    return numbers::parse(digits, numbers::Base::Hex);
}

/// The modem answers a hex register without leading zeros and in its own case: the
/// same number is the same value. Anything that is no number compares as text.
bool sameHex(std::string_view panel, std::string_view modem) {
    const auto a = hexNumber(panel);
    const auto b = hexNumber(modem);
    if (a && b) return *a == *b;
    return text::upper(panel) == text::upper(modem);
}

/// A list as a difference line shows it.
std::string listValue(const ListValue& list) {
    return list.text.empty() && list.index < 0 ? "(no item)" : list.text;
}

std::string difference(std::string_view caption, std::string_view panel, std::string_view modem) {
    return std::string(caption) + ": panel " + std::string(panel) + ", modem " + std::string(modem);
}

/// Compares the panel's settings of `family` with the shadow, register by register by
/// the table.
void compare(const ModemSettings& panel, const ModemSettings& shadow, std::int32_t family,
             const FieldSelection& only, Verification& result) {
    for (const FieldRow& row : familyRows(family)) {
        const Register& reg = *row.reg;
        if (only && !only(reg.key)) continue;
        switch (reg.kind) {
            case ValueKind::Hex: {
                const std::string a = hexDigits(panel, reg.key);
                const std::string b = hexDigits(shadow, reg.key);
                if (!sameHex(a, b)) {
                    result.differences.push_back(difference(reg.caption, "0x" + a, "0x" + b));
                }
                break;
            }
            case ValueKind::ListText: {
                const ListValue a = panel.list(reg.key);
                const ListValue b = shadow.list(reg.key);
                if (text::upper(text::trimBlanks(a.text)) !=
                    text::upper(text::trimBlanks(b.text))) {
                    result.differences.push_back(
                        difference(reg.caption, listValue(a), listValue(b)));
                }
                break;
            }
            case ValueKind::ListIndex:
            case ValueKind::RegisterPair: {
                const ListValue a = panel.list(reg.key);
                const ListValue b = shadow.list(reg.key);
                if (a.index != b.index) {
                    result.differences.push_back(
                        difference(reg.caption, listValue(a), listValue(b)));
                }
                break;
            }
            case ValueKind::WriteOnlyKey:
                // The modem never tells its key: a key in the panel can be neither
                // confirmed nor denied.
                if (!hexDigits(panel, reg.key).empty()) {
                    result.notVerifiable.push_back(std::string(reg.caption) + ": not verifiable");
                }
                break;
            case ValueKind::Label:
            case ValueKind::Fixed:
                break;
        }
    }
}

Verification failed(Core& core, Outcome outcome) {
    // As a failed Read: a modem that answered is sent out of command mode.
    if (outcome.kind() == Outcome::Kind::ModemFailed && outcome.reply()) {
        (void)core.channel.leaveCommandMode();
    }
    core.window.messageBox(kError);
    return {std::move(outcome), {}, {}};
}

}  // namespace

Verification verifySettings(Core& core, std::string_view differencesListedIn) {
    return verifySettings(core, {}, differencesListedIn);
}

Verification verifySettings(Core& core, const FieldSelection& only,
                            std::string_view differencesListedIn) {
    if (!core.connection.Connected()) {
        core.window.messageBox("First connect to COM Port!");
        return {Outcome::refused({}, "First connect to COM Port!"), {}, {}};
    }
    const std::int32_t family = core.modemFamily;
    if (core.shownFamily() == 0 || findFamily(family) == nullptr) {
        core.window.messageBox("First read settings!");
        return {Outcome::refused({}, "First read settings!"), {}, {}};
    }
    core.window.appendLine("Verifying modem settings...");
    core.channel.enterCommandMode(false);

    // Everything the modem tells goes into a copy of the window's fields: the panel
    // is what is being checked, and the last identification stays the one of Read
    // Settings.
    ModemSettings shadow(family);
    if (Outcome identified = readRegister(core, "ATHV", shadow); !identified) {
        return failed(core, std::move(identified));
    }
    const std::string hardware = shadow.reported("ATHV");
    const std::optional<ModemType> type = modemTypeOf(hardware);
    if (!type || type->family != family) {
        const std::string message = type ? "This modem is a " + familyName(type->family) +
                                               " modem; the panel holds settings of a " +
                                               familyName(family) + " modem."
                                         : std::string("Invalid radio modem type!");
        core.channel.exitCommandMode();
        core.window.messageBox(message);
        if (!type) return {Outcome::modemFailed("ATHV", hardware), {}, {}};
        return {Outcome::refused({}, message), {}, {}};
    }

    if (Outcome read = readSequenceInto(core, family, shadow); !read) {
        return failed(core, std::move(read));
    }
    if (!core.channel.exitCommandMode()) {
        return failed(core, Outcome::modemFailed("ATCN", std::nullopt));
    }

    Verification result{Outcome::completed(), {}, {}};
    // The panel as the operator left it is what the modem is compared with.
    core.takePanel();
    compare(core.settings, shadow, family, only, result);
    for (const std::string& line : result.differences) core.window.appendLine(line);
    for (const std::string& line : result.notVerifiable) core.window.appendLine(line);
    const std::string message =
        result.differences.empty()
            ? std::string(kEqual)
            : std::to_string(result.differences.size()) +
                  (result.differences.size() == 1 ? " setting differs from the panel; see "
                                                  : " settings differ from the panel; see ") +
                  std::string(differencesListedIn) + ".";
    core.window.appendLine(message);
    core.window.messageBox(message);
    return result;
}

}  // namespace vextan
