#include "cli/settings_form.h"

#include <algorithm>
#include <optional>

#include "cli/console_window.h"
#include "link/cp1252.h"
#include "procedures/safe_commands.h"
#include "registers/commands.h"
#include "registers/tables.h"

namespace vextan::cli {

namespace {

using Json = nlohmann::json;

FieldKind fileKind(ValueKind kind) {
    switch (kind) {
        case ValueKind::Label:
            return FieldKind::Value;
        case ValueKind::ListText:
            return FieldKind::ListText;
        case ValueKind::ListIndex:
        case ValueKind::RegisterPair:
            return FieldKind::ListIndex;
        case ValueKind::Hex:
            return FieldKind::Hex;
        case ValueKind::WriteOnlyKey:
        case ValueKind::Fixed:
            break;
    }
    return FieldKind::Key;
}

/// The characters behind "0x", without the blanks of unfilled positions at the end.
std::string hexValue(const HexField& field) {
    std::string text = field.text();
    text.erase(0, std::min<std::size_t>(2, text.size()));
    const auto last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string utf8(std::string_view cp1252) { return cp1252ToUtf8(cp1252); }

bool isMetaKey(std::string_view key) {
    return key == "family" || key == "series" || key == "model";
}

/// A hex value from a file: no more characters than the field has positions, each
/// a letter, a digit or a blank, as the field's mask takes them. `shown` names the
/// value in a message; it is empty for the AES key, whose value is never repeated.
Result<std::string> checkHex(const Json& v, std::string_view key, std::size_t positions,
                             bool shown) {
    const std::string name(key);
    if (!v.is_string()) return fail(name + " must be a string of hex digits");
    const auto& text = v.get_ref<const std::string&>();
    const bool fits = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == ' ';
    });
    // A leading "0x" would be taken as two positions: the field adds its own.
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!fits || prefixed || text.size() > positions) {
        std::string message = name + " must be at most " + std::to_string(positions) +
                              " letters or digits, without \"0x\"";
        if (shown) message += ", not \"" + text + "\"";
        return fail(message);
    }
    return "0x" + text;
}

/// What a write will send for the field, checked now by the rules that the write
/// checks it by: a file that loads is never refused after the port has opened. The
/// message names the fault and never the value (the AES key).
Result<void> checkSendable(const Fields& fields, std::int32_t family, std::string_view key) {
    const std::optional<WriteCommands> built = buildWrite(fields, family, key);
    if (!built) return {};
    const std::string name(key);
    if (!built->refusal.empty()) return fail(name + " cannot be sent: " + built->refusal);
    for (const std::string& command : built->commands) {
        switch (commandFault(command)) {
            case CommandFault::None:
                break;
            case CommandFault::ControlCharacter:
                return fail(name + " must hold no control character");
            case CommandFault::OutsideCp1252:
                return fail(name + " must be a string of Windows-1252 characters");
            case CommandFault::TooLong:
                return fail(name + " is too long to be sent");
        }
    }
    return {};
}

}  // namespace

std::string familyName(std::int32_t family) {
    switch (family) {
        case 24:
            return "2.4 GHz";
        case 868:
            return "868 MHz";
        case 920:
            return "920 MHz";
        default:
            return std::to_string(family);
    }
}

bool isFamily(std::int64_t family) { return family == 24 || family == 868 || family == 920; }

std::vector<PanelField> panelFields(const Fields& fields, std::int32_t family) {
    std::vector<PanelField> rows;
    for (const FieldRow& row : familyRows(family)) {
        if (row.control.empty()) continue;
        PanelField f{row.reg->key, row.reg->caption, fileKind(row.reg->kind)};
        switch (controlKind(row.reg->kind)) {
            case ControlKind::Label:
                f.label = &fields.label(row.control);
                break;
            case ControlKind::List:
                f.list = &fields.list(row.control);
                break;
            case ControlKind::Hex:
                f.hex = &fields.hex(row.control);
                break;
            case ControlKind::Control:
            case ControlKind::Button:
                continue;
        }
        rows.push_back(f);
    }
    return rows;
}

nlohmann::ordered_json settingsJson(const Core& core) {
    nlohmann::ordered_json out;
    out["family"] = core.ModemFamily;
    out["series"] = core.ModemSeries;
    out["model"] = utf8(core.fields.label("Label37").text());
    for (const PanelField& f : panelFields(core.fields, core.ModemFamily)) {
        const std::string key(f.key);
        switch (f.kind) {
            case FieldKind::Value:
                out[key] = utf8(f.label->text());
                break;
            case FieldKind::ListText:
                out[key] = utf8(f.list->text());
                break;
            case FieldKind::ListIndex:
                if (f.list->index() >= 0)
                    out[key] = f.list->index();
                else
                    out[key] = nullptr;
                break;
            case FieldKind::Hex:
                out[key] = utf8(hexValue(*f.hex));
                break;
            case FieldKind::Key:
                break;
        }
    }
    return out;
}

std::string settingsText(const Core& core) {
    std::string out = "Model: " + consoleText(core.fields.label("Label37").text()) + "\n";
    for (const PanelField& f : panelFields(core.fields, core.ModemFamily)) {
        std::string shown;
        switch (f.kind) {
            case FieldKind::Value:
                shown = f.label->text();
                break;
            case FieldKind::ListText:
            case FieldKind::ListIndex:
                shown = f.list->text();
                break;
            case FieldKind::Hex:
                shown = "0x" + hexValue(*f.hex);
                break;
            case FieldKind::Key:
                continue;
        }
        out += std::string(f.caption) + ": " + consoleText(shown) + "\n";
    }
    return out;
}

Result<std::int32_t> fileFamily(const nlohmann::json& file) {
    if (!file.is_object()) return fail("the settings file must hold a JSON object");
    const auto it = file.find("family");
    if (it == file.end()) return fail("the settings file names no family");
    if (!it->is_number_integer() || !isFamily(it->get<std::int64_t>())) {
        return fail("family must be 24, 868 or 920");
    }
    return static_cast<std::int32_t>(it->get<std::int64_t>());
}

Result<void> loadSettings(const nlohmann::json& file, const Fields& fields, std::int32_t family) {
    if (!file.is_object()) return fail("the settings file must hold a JSON object");
    const std::vector<PanelField> rows = panelFields(fields, family);

    for (const auto& item : file.items()) {
        // Not a structured binding: clang 14 cannot capture one in the lambda below.
        const std::string& key = item.key();
        if (isMetaKey(key)) continue;
        const bool known = std::any_of(rows.begin(), rows.end(),
                                       [&](const PanelField& f) { return f.key == key; });
        if (!known) return fail(key + " is no field of the " + familyName(family) + " family");
    }

    for (const PanelField& f : rows) {
        const std::string key(f.key);
        const auto it = file.find(key);
        if (f.kind == FieldKind::Value) continue;
        if (it == file.end()) {
            if (f.kind == FieldKind::Key) continue;
            return fail(key + " is missing");
        }
        const Json& v = *it;
        switch (f.kind) {
            case FieldKind::Value:
                break;
            case FieldKind::ListText: {
                std::string text;
                if (!v.is_string() || !utf8ToCp1252(v.get_ref<const std::string&>(), text)) {
                    return fail(key + " must be a string of Windows-1252 characters");
                }
                f.list->setText(text);
                break;
            }
            case FieldKind::ListIndex: {
                const int count = f.list->count();
                if (v.is_null()) {
                    f.list->setIndex(-1);
                } else if (v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
                           v.get<std::int64_t>() < count) {
                    f.list->setIndex(static_cast<int>(v.get<std::int64_t>()));
                } else {
                    return fail(key + " must be an item number from 0 to " +
                                std::to_string(count - 1) + ", or null for no item");
                }
                break;
            }
            case FieldKind::Hex:
            case FieldKind::Key: {
                const std::size_t positions = f.hex->text().size() - 2;
                const Result<std::string> text =
                    checkHex(v, key, positions, f.kind == FieldKind::Hex);
                if (!text) return fail(text.error());
                f.hex->setText(*text);
                break;
            }
        }
        if (Result<void> sendable = checkSendable(fields, family, f.key); !sendable) {
            return sendable;
        }
    }
    return {};
}

}  // namespace vextan::cli
