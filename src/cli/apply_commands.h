#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "procedures/apply_settings.h"

// How vextan-cli shows a plan: `plan` prints one per port, as text or as JSON, so
// that a fleet's drift reads as one report.

namespace vextan::cli {

/// One port's plan as text, ending in a newline: "PORT: N changes" (or "no changes",
/// or "does not fit"), then one line per field that would change, "  Caption (KEY):
/// present -> new" (the key: "will be set (cannot be compared)"), then one
/// "  warning: ..." line per warning.
std::string planText(const std::string& port, const SettingsPlan& plan);

/// One port's plan as one JSON object: "port", "ok" true, "pending", the modem's
/// "family", "series", "model", "hardware", "firmware", "serial", "changes" (each
/// with "field", "caption", "present", "new"; the key with null values and "note"),
/// "warnings" and "error" null.
nlohmann::ordered_json planJson(const std::string& port, const SettingsPlan& plan);

/// A port whose plan failed: "PORT: failed: WHY" as text, or {"port", "ok": false,
/// "error": WHY} as JSON.
std::string planFailureText(const std::string& port, const std::string& why);
nlohmann::ordered_json planFailureJson(const std::string& port, const std::string& why);

}  // namespace vextan::cli
