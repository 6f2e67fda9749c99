#include "registers/settings_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "link/cp1252.h"
#include "link/numbers.h"
#include "registers/plain_form.h"
#include "registers/tables.h"

namespace vextan {

namespace {

using Json = nlohmann::json;

/// The keys of a canonical file that are information about the modem it came from.
constexpr std::array<std::string_view, 4> kInformationKeys{"hardware", "firmware", "serial",
                                                           "keyNote"};

bool isInformationKey(std::string_view key) {
    return std::find(kInformationKeys.begin(), kInformationKeys.end(), key) !=
           kInformationKeys.end();
}

bool isMetaKey(std::string_view key, int format) {
    return key == "format" || key == "family" || key == "series" || key == "model" ||
           (format >= kCanonicalFormat && isInformationKey(key));
}

/// A C0 or C1 control character or DEL, in UTF-8.
bool hasControlCharacter(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(utf8[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F.
        if (byte == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<std::uint8_t>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

std::string hexByte(unsigned value) {
    std::string digits = numbers::format(value, numbers::Base::Hex);
    if (digits.size() < 2) digits.insert(0, 1, '0');
    return "\\x" + digits;
}

/// The text as a message shows it: control characters escaped, cut after
/// kQuotedValueLength characters.
std::string shown(std::string_view utf8) {
    std::string out;
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (characters == kQuotedValueLength) return out + "...";
        const auto byte = static_cast<std::uint8_t>(utf8[i]);
        std::size_t length = 1;
        if (byte >= 0xF0)
            length = 4;
        else if (byte >= 0xE0)
            length = 3;
        else if (byte >= 0xC0)
            length = 2;
        length = std::min(length, utf8.size() - i);
        if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += hexByte(byte);
        } else if (byte == 0xC2 && length == 2 && static_cast<std::uint8_t>(utf8[i + 1]) <= 0x9F) {
            out += hexByte(static_cast<std::uint8_t>(utf8[i + 1]));
        } else {
            out.append(utf8.substr(i, length));
        }
        i += length;
        ++characters;
    }
    return out;
}

/// The items of the 2.4 GHz channel list as the window shows them for `series`. A
/// file that names no series of the family is held against the longest list; the
/// modem's own list judges again once it is identified.
const HardwareType* typeOfSeries(const Family& family, int series) {
    for (const HardwareType& type : family.hardware) {
        if (type.series == series) return &type;
    }
    return family.hardware.empty() ? nullptr : &family.hardware.front();
}

/// Puts the items of the series into the lists exchanged by their text, which a
/// file's value must be one of; a list exchanged by number keeps its items.
void setChannelItems(const Fields& fields, const SettingsFile& file) {
    const Family* family = findFamily(file.family);
    const HardwareType* type = family != nullptr ? typeOfSeries(*family, file.series) : nullptr;
    if (type == nullptr) return;
    for (const SeriesList& series : type->lists) {
        const FieldRow* row = findRow(file.family, series.key);
        if (row == nullptr || row->reg->kind != ValueKind::ListText) continue;
        ListField& list = fields.list(row->control);
        list.clearItems();
        for (const std::string& item : *series.items) list.addItem(item);
    }
}

int highestSeries() {
    int highest = 0;
    for (const Family& family : families()) {
        for (const HardwareType& type : family.hardware)
            highest = std::max<int>(highest, type.series);
    }
    return highest;
}

Result<void> checkString(const Json& v, const std::string& key) {
    if (!v.is_string()) return fail(key + " must be a string");
    const auto& text = v.get_ref<const std::string&>();
    if (hasControlCharacter(text)) {
        return fail(key + " holds a control character: " + quotedValue(text));
    }
    // Shown or not, a text goes into a window whose texts are Windows-1252.
    if (std::string cp1252; !utf8ToCp1252(text, cp1252)) {
        return fail(key + " must be a string of Windows-1252 characters");
    }
    return {};
}

/// A hex value: hex digits only, at least one and at most `positions`. `quoted`
/// is false for the AES key, whose value is never repeated.
Result<void> checkHex(const Json& v, const std::string& key, std::size_t positions, bool quoted) {
    if (!v.is_string()) return fail(key + " must be a string of hex digits");
    const auto& text = v.get_ref<const std::string&>();
    const bool digits = std::all_of(text.begin(), text.end(),
                                    [](char c) { return numbers::isDigit(c, numbers::Base::Hex); });
    if (!quoted) {
        if (!digits || text.size() != positions) {
            return fail(key + " must be exactly " + std::to_string(positions) + " hex digits");
        }
        return {};
    }
    if (hasControlCharacter(text)) {
        return fail(key + " holds a control character: " + quotedValue(text));
    }
    if (!digits || text.empty() || text.size() > positions) {
        return fail(key + " must be 1 to " + std::to_string(positions) +
                    " hex digits, without \"0x\", not " + quotedValue(text));
    }
    return {};
}

/// Checks one field's value; with `apply`, puts it into the field as well.
Result<void> field(const PanelField& f, const Json& file, bool apply) {
    const std::string key(f.key);
    const auto it = file.find(key);
    // A template holds only some fields: a field the file leaves out keeps its value.
    if (it == file.end()) return {};
    const Json& v = *it;
    switch (f.kind) {
        case FieldKind::Value:
            return checkString(v, key);
        case FieldKind::ListText: {
            if (Result<void> text = checkString(v, key); !text) return text;
            std::string cp1252;
            if (!utf8ToCp1252(v.get_ref<const std::string&>(), cp1252)) {
                return fail(key + " must be a string of Windows-1252 characters");
            }
            const int count = f.list->count();
            bool item = false;
            for (int i = 0; i < count && !item; ++i) item = f.list->itemText(i) == cp1252;
            if (!item) {
                std::string range;
                if (count > 0) {
                    range = " (" + quotedValue(cp1252ToUtf8(f.list->itemText(0))) + " to " +
                            quotedValue(cp1252ToUtf8(f.list->itemText(count - 1))) + ")";
                }
                return fail(key + " must be an item of its list" + range + ", not " +
                            quotedValue(v.get_ref<const std::string&>()));
            }
            if (apply) f.list->setText(cp1252);
            return {};
        }
        case FieldKind::ListIndex: {
            const int count = f.list->count();
            if (v.is_null()) {
                // No item: the list shows what it shows as the window starts, which a
                // file saved from that window holds as null too.
                if (apply) {
                    f.list->setText(f.initial);
                    if (f.list->index() >= 0) f.list->setIndex(-1);
                }
                return {};
            }
            if (v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
                v.get<std::int64_t>() < count) {
                if (apply) f.list->setIndex(static_cast<int>(v.get<std::int64_t>()));
                return {};
            }
            return fail(key + " must be an item number from 0 to " + std::to_string(count - 1) +
                        ", or null for no item");
        }
        case FieldKind::Hex:
        case FieldKind::Key: {
            // A file kept in version control names where its key comes from; only
            // plan and apply read such a source (they take it out before this check).
            if (f.kind == FieldKind::Key && v.is_string() &&
                (v.get_ref<const std::string&>().starts_with("env:") ||
                 v.get_ref<const std::string&>().starts_with("file:"))) {
                return fail(key +
                            " names the key's source, which only plan and apply read; here it "
                            "must be the key's 32 hex digits");
            }
            const auto positions = static_cast<std::size_t>(f.positions);
            if (Result<void> hex = checkHex(v, key, positions, f.kind == FieldKind::Hex); !hex) {
                return hex;
            }
            if (apply) f.hex->setText("0x" + v.get<std::string>());
            return {};
        }
    }
    return {};
}

/// Checks every key and value of `file` against `fields`; with `apply` (only after a
/// pass without it has found nothing), puts the values into the fields.
Result<void> visit(const SettingsFile& file, const Fields& fields, bool apply) {
    const std::vector<PanelField> rows = panelFields(fields, file.family);
    for (const auto& item : file.json.items()) {
        // Not a structured binding: clang 14 cannot capture one in the lambda below.
        const std::string& key = item.key();
        if (isMetaKey(key, file.format)) continue;
        const bool known = std::any_of(rows.begin(), rows.end(),
                                       [&](const PanelField& f) { return f.key == key; });
        if (!known) {
            return fail(shown(key) + " is no field of the " + familyName(file.family) + " family");
        }
    }
    for (const PanelField& f : rows) {
        if (Result<void> checked = field(f, file.json, apply); !checked) return checked;
    }
    return {};
}

}  // namespace

std::string familyName(std::int32_t family) {
    const Family* f = findFamily(family);
    return f != nullptr ? std::string(f->name) : std::to_string(family);
}

bool isFamily(std::int64_t family) {
    const std::span<const Family> all = families();
    return std::any_of(all.begin(), all.end(),
                       [family](const Family& f) { return f.code == family; });
}

std::string hexText(const HexField& field) {
    std::string text = field.text();
    text.erase(0, std::min<std::size_t>(2, text.size()));
    const auto last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::vector<PanelField> panelFields(const Fields& fields, std::int32_t family) {
    std::vector<PanelField> rows;
    for (const FieldRow& row : familyRows(family)) {
        if (row.control.empty()) continue;
        PanelField f{row.reg->key, row.reg->caption, fieldKind(row.reg->kind), row.reg->positions};
        f.initial = row.initial;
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

std::string quotedValue(std::string_view utf8) { return "\"" + shown(utf8) + "\""; }

nlohmann::ordered_json settingsJson(const Core& core) {
    nlohmann::ordered_json out;
    out["format"] = kSettingsFormat;
    out["family"] = core.modemFamily;
    out["series"] = core.modemSeries;
    out["model"] = cp1252ToUtf8(core.fields.label("modemModelLabel").text());
    for (const PanelField& f : panelFields(core.fields, core.modemFamily)) {
        const std::string key(f.key);
        switch (f.kind) {
            case FieldKind::Value:
                out[key] = cp1252ToUtf8(f.label->text());
                break;
            case FieldKind::ListText:
                out[key] = cp1252ToUtf8(f.list->text());
                break;
            case FieldKind::ListIndex:
                if (f.list->index() >= 0)
                    out[key] = f.list->index();
                else
                    out[key] = nullptr;
                break;
            case FieldKind::Hex:
                out[key] = cp1252ToUtf8(hexText(*f.hex));
                break;
            case FieldKind::Key:
                break;
        }
    }
    return out;
}

Result<std::string> settingsFileText(const Core& core) {
    if (!isFamily(core.modemFamily)) return fail("no modem of a known family was read");
    const nlohmann::ordered_json json = settingsJson(core);
    std::string text = json.dump(2) + "\n";
    const Result<SettingsFile> parsed = parseSettingsFile(text);
    if (!parsed) return fail(parsed.error());
    if (Result<void> checked = visit(*parsed, core.fields, false); !checked) {
        return fail(checked.error());
    }
    return text;
}

Result<std::string> readSettingsFile(const std::string& path, std::string_view what) {
    return readGuardedFile(path, kMaxSettingsFileBytes, what);
}

Result<std::string> readGuardedFile(const std::string& path, std::size_t cap,
                                    std::string_view what) {
    // Opened without waiting: a device or a kernel file such as /proc/kmsg would
    // otherwise hold the read until data comes, and a FIFO until a writer opens it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail("cannot read " + path);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail("cannot read " + path);
    if (S_ISDIR(info.st_mode)) return fail(path + " is a directory");
    if (!S_ISREG(info.st_mode)) return fail(path + " is not a regular file");
    // The kernel's files pass for regular ones, but a read of some of them waits for
    // data or takes it away from others (/proc/kmsg): none is read.
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0 && (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC)) {
        return fail(path + " is a file of the kernel, not a " + std::string(what));
    }
    const std::string tooLarge = path + " is larger than " + std::to_string(cap) +
                                 " bytes, more than a " + std::string(what) + " ever holds";
    if (info.st_size > static_cast<off_t>(cap)) return fail(tooLarge);
    // The size a file reports is not trusted (kernel files report none): the read
    // stops one byte past the cap.
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return fail(path + " cannot be read without waiting: it is no " +
                            std::string(what));
            }
            return fail("cannot read " + path);
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > cap) return fail(tooLarge);
    }
    return text;
}

Result<SettingsFile> parseSettingsFile(std::string_view text) {
    SettingsFile file;
    file.json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (file.json.is_discarded()) return fail("the file holds no valid JSON");
    if (!file.json.is_object()) return fail("the settings file must hold a JSON object");
    const Json& json = file.json;
    if (const auto it = json.find("format"); it != json.end()) {
        if (!it->is_number_integer() || (it->get<std::int64_t>() != kSettingsFormat &&
                                         it->get<std::int64_t>() != kCanonicalFormat)) {
            // A string is quoted once, as it stands; any other value as JSON writes it.
            return fail("format must be " + std::to_string(kSettingsFormat) + " or " +
                        std::to_string(kCanonicalFormat) + ", not " +
                        (it->is_string() ? quotedValue(it->get_ref<const std::string&>())
                                         : quotedValue(it->dump())));
        }
        file.format = static_cast<int>(it->get<std::int64_t>());
    }
    const auto family = json.find("family");
    if (family == json.end()) return fail("the settings file names no family");
    if (!family->is_number_integer() || !isFamily(family->get<std::int64_t>())) {
        return fail("family must be " + familyCodes());
    }
    file.family = static_cast<std::int32_t>(family->get<std::int64_t>());
    if (const auto it = json.find("series"); it != json.end()) {
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0 ||
            it->get<std::int64_t>() > highestSeries()) {
            return fail("series must be a number from 0 to " + std::to_string(highestSeries()));
        }
        file.series = static_cast<int>(it->get<std::int64_t>());
    }
    if (const auto it = json.find("model"); it != json.end()) {
        if (Result<void> model = checkString(*it, "model"); !model) return fail(model.error());
    }
    if (file.format >= kCanonicalFormat) {
        for (const std::string_view key : kInformationKeys) {
            const auto it = json.find(std::string(key));
            if (it == json.end()) continue;
            if (Result<void> info = checkString(*it, std::string(key)); !info) {
                return fail(info.error());
            }
        }
    }
    return file;
}

Result<void> checkSettingsFile(const SettingsFile& file) {
    SettingsPanels scratch;
    setChannelItems(scratch.fields, file);
    return visit(file, scratch.fields, false);
}

Result<void> adoptSettingsFile(const SettingsFile& file, Core& core) {
    setChannelItems(core.fields, file);
    if (Result<void> loaded = loadSettings(file, core.fields); !loaded) return loaded;
    core.modemFamily = file.family;
    core.modemSeries = static_cast<std::uint8_t>(file.series);
    std::string model;
    if (const auto it = file.json.find("model");
        it != file.json.end() && utf8ToCp1252(it->get<std::string>(), model)) {
        core.fields.label("modemModelLabel").setText(model);
    }
    showPanel(core.fields, file.family);
    return {};
}

bool holdsField(const SettingsFile& file, std::string_view key) {
    const FieldRow* row = findRow(file.family, key);
    if (row == nullptr || row->control.empty()) return false;
    const ValueKind kind = row->reg->kind;
    if (kind == ValueKind::Label || kind == ValueKind::Fixed) return false;
    return file.json.contains(std::string(key));
}

bool isComplete(const SettingsFile& file) {
    for (const FieldRow& row : familyRows(file.family)) {
        const ValueKind kind = row.reg->kind;
        if (row.control.empty() || kind == ValueKind::Label || kind == ValueKind::Fixed ||
            kind == ValueKind::WriteOnlyKey) {
            continue;
        }
        if (!file.json.contains(std::string(row.reg->key))) return false;
    }
    return true;
}

std::function<bool(std::string_view)> fileSelection(const SettingsFile& file) {
    if (isComplete(file)) return {};
    return [file](std::string_view key) { return holdsField(file, key); };
}

Result<void> loadSettings(const SettingsFile& file, const Fields& fields) {
    if (Result<void> checked = visit(file, fields, false); !checked) return checked;
    return visit(file, fields, true);
}

}  // namespace vextan
