#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "by_name.h"
#include "core_fixture.h"
#include "plain_panels.h"
#include "registers/core.h"
#include "registers/registers.h"

namespace vextan::test {

using Operation = bool (*)(Core&);
using FieldState = std::map<std::string, std::string>;

/// Every field of the form as the operator would see it, by control name, from the
/// tables: the model label and the PC lists too. Labels as their text, lists as
/// "index:text", hex fields as their text; list items under "<name>.items" joined by
/// "|".
FieldState snapshot(const PlainPanels& form);

/// The entries of `after` whose value differs from `before`.
FieldState changed(const FieldState& before, const FieldState& after);

}  // namespace vextan::test
