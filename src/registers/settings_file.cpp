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
#include "registers/settings_view.h"
#include "registers/tables.h"

namespace vextan {

namespace {

using Json = nlohmann::json;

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
void setChannelItems(ModemSettings& settings, const SettingsFile& file) {
    const Family* family = findFamily(file.family);
    const HardwareType* type = family != nullptr ? typeOfSeries(*family, file.series) : nullptr;
    if (type == nullptr) return;
    for (const SeriesList& series : type->lists) {
        const FieldRow* row = findRow(file.family, series.key);
        if (row == nullptr || row->reg->kind != ValueKind::ListText) continue;
        settings.setItems(series.key, *series.items);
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

/// The settings a file's values are checked against: the family's record, with the
/// lists exchanged by their text as the window shows them for the file's series.
ModemSettings fileLists(const SettingsFile& file) {
    ModemSettings settings(file.family);
    setChannelItems(settings, file);
    return settings;
}

/// Calls `f` with each register that `file` sets, in panel order: what a load
/// shows (a reported value is never taken from a file).
template <class F>
void forFileRegisters(const SettingsFile& file, F&& f) {
    for (const FieldRow& row : familyRows(file.family)) {
        if (file.json.contains(std::string(row.reg->key)) && row.reg->kind != ValueKind::Label) {
            f(row.reg->key);
        }
    }
}

/// Keeps `settings`, which took the file's values, in `core` as their family's,
/// shown where the file set them.
const ModemSettings& keepFileSettings(const SettingsFile& file, ModemSettings settings,
                                      Core& core) {
    const ModemSettings& kept = core.keep(std::move(settings));
    forFileRegisters(file, [&](std::string_view key) { core.show(kept, key); });
    return kept;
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

std::string quotedValue(std::string_view utf8) { return "\"" + shownFileText(utf8) + "\""; }

nlohmann::ordered_json settingsJson(const Core& core) {
    return settingsObject(core.panel(core.modemFamily, core.modemSeries));
}

Result<std::string> settingsFileText(const Core& core) {
    if (!isFamily(core.modemFamily)) return fail("no modem of a known family was read");
    const nlohmann::ordered_json json = settingsJson(core);
    std::string text = json.dump(2) + "\n";
    const Result<SettingsFile> parsed = parseSettingsFile(text);
    if (!parsed) return fail(parsed.error());
    if (Result<void> checked =
            checkSettingsObject(parsed->json, core.panel(core.modemFamily, core.modemSeries));
        !checked) {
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
        if (Result<void> model = checkFileString(*it, "model"); !model) return fail(model.error());
    }
    if (file.format >= kCanonicalFormat) {
        for (const char* key : {"hardware", "firmware", "serial", "keyNote"}) {
            const auto it = json.find(key);
            if (it == json.end()) continue;
            if (Result<void> info = checkFileString(*it, key); !info) {
                return fail(info.error());
            }
        }
    }
    return file;
}

Result<void> checkSettingsFile(const SettingsFile& file) {
    return checkSettingsObject(file.json, fileLists(file));
}

Result<void> adoptSettingsFile(const SettingsFile& file, Core& core) {
    ModemSettings settings = core.panel(file.family);
    setChannelItems(settings, file);
    const auto named = file.json.find("model");
    std::string model;
    const bool hasModel =
        named != file.json.end() && utf8ToCp1252(named->get<std::string>(), model);
    if (Result<void> taken = takeSettingsObject(file.json, settings); !taken) return taken;
    if (hasModel) settings.setModel(model);
    core.modemFamily = file.family;
    core.modemSeries = static_cast<std::uint8_t>(file.series);
    const ModemSettings& kept = keepFileSettings(file, std::move(settings), core);
    if (hasModel && core.view != nullptr) showModel(kept, *core.view, false);
    core.showFamily(file.family);
    return {};
}

Result<void> checkFileField(const SettingsFile& file, std::string_view key,
                            const nlohmann::json& value) {
    const FieldRow* row = findRow(file.family, key);
    if (row == nullptr || row->control.empty()) {
        return fail(shownFileText(key) + " is no field of the " + familyName(file.family) +
                    " family");
    }
    return checkFileValue(*row, fileLists(file).items(key), value);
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

Result<void> loadSettings(const SettingsFile& file, Core& core) {
    ModemSettings settings = core.panel(file.family);
    if (Result<void> taken = takeSettingsObject(file.json, settings); !taken) return taken;
    (void)keepFileSettings(file, std::move(settings), core);
    return {};
}

Result<void> loadSettings(const SettingsFile& file, const Fields& fields) {
    ModemSettings settings = panelSettings(fields, file.family, 0);
    if (Result<void> taken = takeSettingsObject(file.json, settings); !taken) return taken;
    forFileRegisters(file, [&](std::string_view key) { showRegister(settings, key, fields); });
    return {};
}

}  // namespace vextan
