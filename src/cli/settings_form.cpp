#include "cli/settings_form.h"

#include <algorithm>

#include "cli/console_window.h"
#include "link/cp1252.h"

namespace vextan::cli {

namespace {

using Json = nlohmann::json;

PanelField value(std::string_view key, std::string_view caption, Label& label) {
    PanelField f{key, caption, FieldKind::Value};
    f.label = &label;
    return f;
}

PanelField list(std::string_view key, std::string_view caption, FieldKind kind, ListField& l) {
    PanelField f{key, caption, kind};
    f.list = &l;
    return f;
}

PanelField hex(std::string_view key, std::string_view caption, FieldKind kind, HexField& h) {
    PanelField f{key, caption, kind};
    f.hex = &h;
    return f;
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
std::string checkHex(const Json& v, std::string_view key, std::size_t positions, bool shown,
                     std::string& out) {
    const std::string name(key);
    if (!v.is_string()) return name + " must be a string of hex digits";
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
        return message;
    }
    out = "0x" + text;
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
    constexpr auto kText = FieldKind::ListText;
    constexpr auto kIndex = FieldKind::ListIndex;
    constexpr auto kHex = FieldKind::Hex;
    switch (family) {
        case 24: {
            const Panel24& p = fields.p24;
            return {value("ATVR", "Firmware Version", p.Label3),
                    value("ATHV", "Hardware Version", p.Label50),
                    value("ATSHSL", "Serial Number", p.Label4),
                    list("ATCH", "Channel Number", kText, p.ComboBox1),
                    hex("ATID", "Network ID", kHex, p.MaskEdit2),
                    hex("ATDH", "Destination Address High", kHex, p.MaskEdit1),
                    hex("ATDL", "Destination Address Low", kHex, p.MaskEdit3),
                    hex("ATMY", "Source Address", kHex, p.MaskEdit4),
                    list("ATPL", "RF Transmit Power Level", kIndex, p.ComboBox2),
                    list("ATBD", "Interface Data Rate", kIndex, p.ComboBox3),
                    list("ATNB", "Parity", kIndex, p.ComboBox4),
                    list("ATD6D7", "Flow Control", kIndex, p.ComboBox12),
                    list("ATEE", "AES Encryption", kIndex, p.ComboBox8),
                    hex("ATKY", "AES Encryption Key", FieldKind::Key, p.MaskEdit9)};
        }
        case 868: {
            const Panel868& p = fields.p868;
            return {value("ATVR", "Firmware Version", p.Label33),
                    value("ATHV", "Hardware Version", p.Label57),
                    value("ATSHSL", "Serial Number", p.Label34),
                    value("ATDC", "Duty Cycle", p.Label43),
                    value("ATTP", "Temperature", p.Label60),
                    hex("ATID", "Network ID", kHex, p.MaskEdit5),
                    hex("ATDH", "Destination Address High", kHex, p.MaskEdit6),
                    hex("ATDL", "Destination Address Low", kHex, p.MaskEdit7),
                    list("ATPL", "RF Transmit Power Level", kIndex, p.ComboBox5),
                    list("ATBD", "Interface Data Rate", kIndex, p.ComboBox7),
                    list("ATNB", "Parity", kIndex, p.ComboBox6),
                    list("ATD6D7", "Flow Control", kIndex, p.ComboBox13),
                    list("ATEE", "AES Encryption", kIndex, p.ComboBox9),
                    hex("ATKY", "AES Encryption Key", FieldKind::Key, p.MaskEdit8)};
        }
        case 920: {
            const Panel920& p = fields.p920;
            return {value("ATVR", "Firmware Version", p.Label45),
                    value("ATHV", "Hardware Version", p.Label64),
                    value("ATSHSL", "Serial Number", p.Label49),
                    list("ATHP", "Hopping Channel Number", kText, p.ComboBox20),
                    hex("ATID", "Network ID", kHex, p.MaskEdit10),
                    hex("ATDT", "Source/Destination Address", kHex, p.MaskEdit11),
                    list("ATPL", "RF Transmit Power Level", kIndex, p.ComboBox14),
                    list("ATBD", "Interface Data Rate", kIndex, p.ComboBox10),
                    list("ATNB", "Parity", kIndex, p.ComboBox11),
                    list("ATCSRT", "Flow Control", kIndex, p.ComboBox15)};
        }
        default:
            return {};
    }
}

nlohmann::ordered_json settingsJson(const Core& core) {
    nlohmann::ordered_json out;
    out["family"] = core.ModemFamily;
    out["series"] = core.ModemSeries;
    out["model"] = utf8(core.fields.Label37.text());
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
    std::string out = "Model: " + consoleText(core.fields.Label37.text()) + "\n";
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

std::int32_t fileFamily(const nlohmann::json& file, std::string& error) {
    error.clear();
    if (!file.is_object()) {
        error = "the settings file must hold a JSON object";
        return 0;
    }
    const auto it = file.find("family");
    if (it == file.end()) {
        error = "the settings file names no family";
        return 0;
    }
    if (!it->is_number_integer() || !isFamily(it->get<std::int64_t>())) {
        error = "family must be 24, 868 or 920";
        return 0;
    }
    return static_cast<std::int32_t>(it->get<std::int64_t>());
}

std::string loadSettings(const nlohmann::json& file, const Fields& fields, std::int32_t family) {
    if (!file.is_object()) return "the settings file must hold a JSON object";
    const std::vector<PanelField> rows = panelFields(fields, family);

    for (const auto& item : file.items()) {
        // Not a structured binding: clang 14 cannot capture one in the lambda below.
        const std::string& key = item.key();
        if (isMetaKey(key)) continue;
        const bool known = std::any_of(rows.begin(), rows.end(),
                                       [&](const PanelField& f) { return f.key == key; });
        if (!known) return key + " is no field of the " + familyName(family) + " family";
    }

    for (const PanelField& f : rows) {
        const std::string key(f.key);
        const auto it = file.find(key);
        if (f.kind == FieldKind::Value) continue;
        if (it == file.end()) {
            if (f.kind == FieldKind::Key) continue;
            return key + " is missing";
        }
        const Json& v = *it;
        switch (f.kind) {
            case FieldKind::Value:
                break;
            case FieldKind::ListText: {
                std::string text;
                if (!v.is_string() || !utf8ToCp1252(v.get_ref<const std::string&>(), text)) {
                    return key + " must be a string of Windows-1252 characters";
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
                    return key + " must be an item number from 0 to " + std::to_string(count - 1) +
                           ", or null for no item";
                }
                break;
            }
            case FieldKind::Hex:
            case FieldKind::Key: {
                const std::size_t positions = f.hex->text().size() - 2;
                std::string text;
                std::string error = checkHex(v, key, positions, f.kind == FieldKind::Hex, text);
                if (!error.empty()) return error;
                f.hex->setText(text);
                break;
            }
        }
    }
    return {};
}

}  // namespace vextan::cli
