#pragma once

#include <array>
#include <string_view>

// The record's table, the same in every store: the columns of Record in order.

namespace vextan::station::schema {

inline constexpr std::array<std::string_view, 21> kColumns{"serial",
                                                           "family",
                                                           "hardware",
                                                           "firmware",
                                                           "unit",
                                                           "template_name",
                                                           "template_sha256",
                                                           "fields",
                                                           "planned",
                                                           "verify",
                                                           "differences",
                                                           "outcome",
                                                           "step",
                                                           "message",
                                                           "port",
                                                           "slot",
                                                           "station",
                                                           "version",
                                                           "started_utc",
                                                           "ended_utc",
                                                           "id"};

/// The number of text columns (every column but the id).
inline constexpr std::size_t kTextColumns = 20;

/// The columns that a record made by an earlier release may lack: opening it adds
/// them, empty for the rows it holds.
inline constexpr std::array<std::string_view, 2> kAddedColumns{"planned", "slot"};

}  // namespace vextan::station::schema

namespace vextan::station::schema {

/// The claims on rows of units files: one row per units row provisioned, or taken by
/// a unit under way. `state` is "taken", "again" (taken once more, provisioned
/// before) or "provisioned"; `holder` names the holder of a claim under way.
inline constexpr std::string_view kClaimsTable =
    "CREATE TABLE IF NOT EXISTS vextan_claims (units TEXT NOT NULL, unit_row BIGINT NOT NULL, "
    "serial TEXT NOT NULL, state TEXT NOT NULL, holder TEXT NOT NULL, "
    "PRIMARY KEY (units, unit_row));";

}  // namespace vextan::station::schema
