#include "settings_binding.h"

#include <pybind11/stl.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "registers/modem_settings.h"
#include "registers/settings_file.h"
#include "registers/tables.h"

namespace py = pybind11;

namespace vextan::python {

namespace {

std::string kindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Value:
            return "value";
        case FieldKind::ListText:
            return "list_text";
        case FieldKind::ListIndex:
            return "list_index";
        case FieldKind::Hex:
            return "hex";
        case FieldKind::Key:
            return "key";
    }
    return "value";
}

/// The message with which the core refuses the settings file `text`; none when it
/// takes it.
std::optional<std::string> checkSettings(const std::string& text) {
    const Result<SettingsFile> file = parseSettingsFile(text);
    if (!file) return file.error();
    if (const Result<void> checked = checkSettingsFile(*file); !checked) return checked.error();
    return std::nullopt;
}

/// The fields of a family's panel in panel order: (key, caption, kind, positions,
/// items). A list's items are those the window shows for the series; the checks
/// of the core remain the judge of a value.
std::vector<py::tuple> settingsFields(std::int32_t family, int series) {
    std::vector<py::tuple> rows;
    if (findFamily(family) == nullptr) return rows;
    const HardwareType* type = nullptr;
    for (const HardwareType& t : findFamily(family)->hardware) {
        if (t.series == series) type = &t;
    }
    if (type == nullptr && !findFamily(family)->hardware.empty()) {
        type = &findFamily(family)->hardware.front();
    }
    ModemSettings settings(family);
    if (type != nullptr) {
        for (const SeriesList& list : type->lists) settings.setItems(list.key, *list.items);
    }
    for (const FieldRow& row : familyRows(family)) {
        if (row.control.empty() || settings.value(row.reg->key) == nullptr) continue;
        const FieldKind kind = fieldKind(row.reg->kind);
        const bool isList = kind == FieldKind::ListText || kind == FieldKind::ListIndex;
        const std::vector<std::string> items =
            isList ? settings.items(row.reg->key) : std::vector<std::string>();
        rows.push_back(py::make_tuple(std::string(row.reg->key), std::string(row.reg->caption),
                                      kindName(kind), row.reg->positions, items));
    }
    return rows;
}

/// The settings file text of a JSON object, laid out as both front ends write it.
std::string settingsText(const std::string& json) {
    return nlohmann::ordered_json::parse(json).dump(2) + "\n";
}

}  // namespace

void bindSettings(py::module_& m) {
    m.def("check_settings", &checkSettings, py::arg("text"),
          "The core's message refusing the settings file text; None when it is taken.");
    m.def("settings_fields", &settingsFields, py::arg("family"), py::arg("series"),
          "The panel's fields of a family: (key, caption, kind, positions, items) each.");
    m.def("settings_text", &settingsText, py::arg("json"),
          "The settings file text of a JSON object, as vextan-cli writes it.");
    m.def(
        "family_name", [](std::int32_t family) { return familyName(family); }, py::arg("family"),
        "The family's name (\"868 MHz\") for its code.");
}

}  // namespace vextan::python
