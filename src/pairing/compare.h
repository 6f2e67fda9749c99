#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "link/result.h"
#include "registers/modem_settings.h"

// Two modems' settings side by side, and whether they can talk: the fields that
// must match for two modems to hear each other are the family and the registers that
// its record marks so (Register::mustMatch: the network ID, the channel or hopping
// channel, AES encryption on or off). The AES key cannot be read back from a modem,
// so it cannot be compared.

namespace vextan::pairing {

/// One line of the side-by-side table.
struct CompareRow {
    std::string key;      ///< register name ("ATID"), or "family" and "model"
    std::string caption;  ///< as the window shows it, without its colon
    std::string first;    ///< the value as the window shows it; empty when absent
    std::string second;
    bool differs = false;
    /// A field that must match for the two modems to talk.
    bool mustMatch = false;
    /// False for the AES key: its value is never known.
    bool comparable = true;
};

struct Comparison {
    std::vector<CompareRow> rows;
    /// The captions of the fields that must match and do not, in table order.
    std::vector<std::string> mismatched;
    /// Whether either family has an AES key (which cannot be compared).
    bool hasKey = false;
    [[nodiscard]] bool canTalk() const { return mismatched.empty(); }
};

/// The text that says the AES key cannot be compared.
inline constexpr std::string_view kKeyNotComparable = "cannot be compared";

/// Whether the field `key` must match in a modem of `family`: the family itself,
/// and each register of the family's record marked must-match.
bool mustMatch(std::int32_t family, std::string_view key);

/// Compares two settings objects of the settings-file format (a file, or the panel
/// of a read: registers/settings_file.h). Both must have a known family; values
/// are compared as Verify does: hex as numbers, text lists by their text (case and
/// blanks aside), index lists by the item.
Comparison compareSettings(const nlohmann::json& first, const nlohmann::json& second);

/// compareSettings of two modems' settings values, as their settings files hold them.
Comparison compareSettings(const ModemSettings& first, const ModemSettings& second);

/// The table as text: a header with the two names, then one line per field, a
/// difference marked with '*' at the start and a field that must match with '!'
/// (a field that must match and differs gets both), and the key's line saying it
/// cannot be compared. Ends with a newline.
std::string comparisonTable(const Comparison& comparison, std::string_view firstName,
                            std::string_view secondName);

/// The verdict: "These modems can talk: ..." or one line per field that must match
/// and does not. Ends with a newline.
std::string comparisonVerdict(const Comparison& comparison);

/// `target` with the fields that must match taken from `reference`: what `target`
/// must be written with to talk to `reference`. Its identity and addresses stay.
/// Both must be of the same family.
nlohmann::json matchedSettings(const nlohmann::json& reference, const nlohmann::json& target);

/// `target` with the values of the fields that must match taken from `reference`, each
/// checked against `target`'s own rule (a channel of another series' list is refused
/// with the settings file's message). Both must be of the same family.
Result<ModemSettings> matchedSettings(const ModemSettings& reference, ModemSettings target);

}  // namespace vextan::pairing
