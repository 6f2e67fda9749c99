#pragma once

#include <pybind11/pybind11.h>

// The settings file as the Python package sees it: its checks and the form of each
// field, from the core's family tables. Kept in one place, so that the typed
// settings value of the core can take its place.

namespace vextan::python {

/// Adds check_settings, settings_fields and family_name to the module.
void bindSettings(pybind11::module_& m);

}  // namespace vextan::python
