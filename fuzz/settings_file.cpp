// The settings-file loader of the command line, through every command it lets a
// write build.
//
// Input: mostly a file shaped like a settings file, its values chosen by the
// fuzzer (an item or any text for a list, a number, null or any text for an item
// number, any text for a hex field or the key, now and then a key of no field);
// with the first choice 0, the rest is taken as raw JSON text.
//
// Checked, for every file the loader takes: each command of the family's write
// sequence is built without refusal, ends with its one CR and holds no control
// character before it; the send check (checkCommands, also as Restore runs it)
// passes; and the file the command line saves from the loaded fields loads again to
// the same fields. For a file refused because of its AES key, the message never
// repeats the key's value.

#include "registers/settings_file.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "check.h"
#include "fake_window.h"
#include "link/port_names.h"
#include "plain_panels.h"
#include "procedures/safe_commands.h"
#include "registers/commands.h"
#include "registers/core.h"
#include "registers/settings_view.h"
#include "registers/tables.h"
#include "sim.h"

namespace {

using Json = nlohmann::json;
using vextan::FieldKind;
using vextan::PanelField;

constexpr std::int32_t kFamilies[] = {24, 868, 920};

/// A value for one field of the file; nothing to leave the field out.
std::optional<Json> valueFor(const PanelField& f, FuzzedDataProvider& in) {
    const int choice = in.ConsumeIntegralInRange(0, 7);
    if (choice == 7) return std::nullopt;
    const auto text = [&] { return in.ConsumeRandomLengthString(120); };
    switch (f.kind) {
        case FieldKind::Value:
            return text();
        case FieldKind::ListText:
            if (choice < 3 && f.list->count() > 0) {
                return f.list->itemText(in.ConsumeIntegralInRange(0, f.list->count() - 1));
            }
            return text();
        case FieldKind::ListIndex:
            if (choice == 0) return nullptr;
            if (choice == 1) return text();
            return in.ConsumeIntegralInRange<std::int64_t>(-2, f.list->count() + 1);
        case FieldKind::Hex:
        case FieldKind::Key:
            return text();
    }
    return std::nullopt;
}

struct FieldState {
    std::string text;
    int index = -1;
    friend bool operator==(const FieldState&, const FieldState&) = default;
};

std::vector<FieldState> writable(const vextan::Fields& fields, std::int32_t family) {
    std::vector<FieldState> out;
    for (const PanelField& f : vextan::panelFields(fields, family)) {
        if (f.list != nullptr) out.push_back({f.list->text(), f.list->index()});
        if (f.hex != nullptr && f.kind == FieldKind::Hex) out.push_back({f.hex->text(), -1});
    }
    return out;
}

void checkCommand(const std::string& command) {
    FUZZ_CHECK(!command.empty() && command.back() == '\r');
    for (std::size_t i = 0; i + 1 < command.size(); ++i) {
        const auto b = static_cast<unsigned char>(command[i]);
        FUZZ_CHECK(b >= 0x20 && b != 0x7F);
    }
    FUZZ_CHECK(vextan::commandFault(command) == vextan::CommandFault::None);
}

struct Rig {
    vextan::sim::Pump pump;
    vextan::sim::FakeWindow window;
    vextan::PlainPanels form;
    vextan::Core core{pump.port, pump, window, form.fields,
                      vextan::PortNames("/nonexistent-ports")};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Rig rig;
    std::string text;
    if (in.ConsumeIntegralInRange(0, 15) == 0) {
        text = in.ConsumeRemainingBytesAsString();
    } else {
        const std::int32_t named = in.PickValueInArray(kFamilies);
        Json file = Json::object();
        file["family"] = named;
        if (in.ConsumeBool()) file["series"] = in.ConsumeIntegralInRange(0, 4);
        if (in.ConsumeBool()) file["model"] = in.ConsumeRandomLengthString(20);
        for (const PanelField& f : vextan::panelFields(rig.form.fields, named)) {
            if (auto v = valueFor(f, in)) file[std::string(f.key)] = std::move(*v);
        }
        if (in.ConsumeIntegralInRange(0, 15) == 0) file[in.ConsumeRandomLengthString(8)] = 1;
        text = file.dump(-1, ' ', false, Json::error_handler_t::replace);
    }

    const auto parsed = vextan::parseSettingsFile(text);
    if (!parsed) return 0;
    const std::int32_t family = parsed->family;
    const auto checked = vextan::checkSettingsFile(*parsed);
    const auto loaded = checked ? vextan::loadSettings(*parsed, rig.form.fields) : checked;
    if (!loaded) {
        const std::string& message = loaded.error();
        const auto key = parsed->json.find("ATKY");
        if (message.starts_with("ATKY") && key != parsed->json.end() && key->is_string()) {
            const auto& value = key->get_ref<const std::string&>();
            FUZZ_CHECK(value.size() < 4 || message.find(value) == std::string::npos);
        }
        return 0;
    }

    // What a write takes: the value that the loaded panel shows.
    const vextan::ModemSettings settings =
        vextan::panelSettings(rig.form.fields, family, static_cast<std::uint8_t>(parsed->series));
    for (const vextan::FieldRow* row : vextan::writeSequence(family)) {
        const auto built = vextan::buildWrite(settings, family, row->reg->key);
        if (!built) continue;
        if (!built->refusal.empty()) {
            std::fprintf(stderr, "%s refused: %s\n", std::string(row->reg->key).c_str(),
                         built->refusal.c_str());
        }
        FUZZ_CHECK(built->refusal.empty());
        FUZZ_CHECK(built->logged.size() == built->commands.size());
        for (const std::string& command : built->commands) checkCommand(command);
    }
    rig.core.modemFamily = family;
    for (const bool restore : {false, true}) {
        const vextan::Outcome safe = vextan::checkCommands(rig.core, restore);
        if (!safe) std::fprintf(stderr, "send check: %s\n", safe.message().c_str());
        FUZZ_CHECK(safe.isCompleted());
    }

    // What `read --json` would save of these fields loads again to the same fields.
    const auto saved = vextan::settingsFileText(rig.core);
    if (!saved) return 0;
    Rig again;
    const auto reparsed = vextan::parseSettingsFile(*saved);
    FUZZ_CHECK(static_cast<bool>(reparsed));
    const auto reloaded = vextan::loadSettings(*reparsed, again.form.fields);
    if (!reloaded) std::fprintf(stderr, "saved file refused: %s\n", reloaded.error().c_str());
    FUZZ_CHECK(static_cast<bool>(reloaded));
    FUZZ_CHECK(writable(again.form.fields, family) == writable(rig.form.fields, family));
    return 0;
}
