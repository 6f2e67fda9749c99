#pragma once

#include <array>
#include <string_view>

// The record's table, the same in every store: the columns of Record in order.

namespace vextan::station::schema {

inline constexpr std::array<std::string_view, 19> kColumns{
    "serial",  "family",  "hardware",    "firmware",  "unit", "template_name", "template_sha256",
    "fields",  "verify",  "differences", "outcome",   "step", "message",       "port",
    "station", "version", "started_utc", "ended_utc", "id"};

/// The number of text columns (every column but the id).
inline constexpr std::size_t kTextColumns = 18;

}  // namespace vextan::station::schema
