#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/result.h"
#include "procedures/procedures.h"
#include "registers/core.h"
#include "registers/outcome.h"
#include "registers/settings_file.h"

// Settings as code: a settings file compared with a modem (the plan) and made true
// in it (the apply), writing only what differs. Both run as one command-mode
// session each, through the same register operations as Read and Write Settings, on
// a Core whose port the front end has opened; neither knows a front end. The window,
// vextan-cli and any later binding call these and render what they return.
//
//   Result<SettingsRequest> request = loadSettingsRequest("line.json", keyFile);
//   Result<std::optional<std::string>> key = resolveKey(*request);   // before the port opens
//   PlanResult plan = core.run(...planSettings(core, *request)...);  // writes nothing
//   ApplyResult done = core.run(...applySettings(core, *request, *key)...);
//
// The AES key never leaves these functions in a message, a plan or a log line: the
// communication window shows its command masked, as Write Settings does.

namespace vextan {

/// Where the AES key of an apply comes from. A settings file names it with "ATKY":
/// the key itself (32 hex digits, in the clear), "env:NAME" or "file:PATH"; the
/// command line's --key-file names a file and takes the place of any of them.
struct KeySource {
    enum class Kind {
        None,         ///< no key: the modem keeps its own
        Clear,        ///< the file holds the key itself
        Environment,  ///< the environment variable `name` holds it
        File,         ///< the file at `name` holds it, and nothing but blanks around it
    };
    Kind kind = Kind::None;
    /// The variable's name or the file's path (a relative "file:" path is taken from
    /// the settings file's folder); empty for None and Clear.
    std::string name;

    /// How messages name the source, never the key: "env:NAME", "file:PATH", "the
    /// settings file".
    [[nodiscard]] std::string describe() const;
};

/// A settings file made ready for a plan or an apply: read and checked whole, with a
/// key source taken out of its fields (the key itself, in the clear, stays in them
/// and is checked as in any file).
struct SettingsRequest {
    SettingsFile file;
    /// The file's path as given; messages name the file by it.
    std::string path;
    KeySource key;
};

/// Reads the settings file at `path` and checks it as `write` does, accepting a key
/// source ("env:NAME", "file:PATH") for "ATKY". `keyFile` (--key-file) names the file
/// of the key and overrides what the file says. Refused, naming the file and the
/// field, for anything a settings file may not hold, a key source of a family
/// without a key, or a malformed source; never quotes a key.
Result<SettingsRequest> loadSettingsRequest(const std::string& path,
                                            const std::optional<std::string>& keyFile = {});

/// loadSettingsRequest of a file's text already read; `path` names it in messages
/// and is the folder a relative "file:" source is taken from.
Result<SettingsRequest> parseSettingsRequest(std::string_view text, const std::string& path,
                                             const std::optional<std::string>& keyFile = {});

/// The key the request's source holds: 32 hex digits in upper case; none when it
/// names no key. Refused, naming the source and never the key, when the variable is
/// not set or the file cannot be read, or what they hold is not 32 hex digits.
Result<std::optional<std::string>> resolveKey(const SettingsRequest& request);

/// What a plan says of the key, which no modem tells and so is never compared.
inline constexpr std::string_view kKeyWillBeSet = "will be set (cannot be compared)";

/// One field of the file in a plan.
struct PlannedField {
    std::string key;      ///< the register name, as in the file: "ATID", "ATD6D7"
    std::string caption;  ///< the panel's caption: "Network ID"
    /// The modem's value and the file's, as the panel shows them ("0x7FFF", "9600",
    /// "(no item)"); both empty for the key.
    std::string present;
    std::string wanted;
    /// An apply writes this field: the values differ, or it is the key.
    bool changes = false;
    /// The AES key: shown as kKeyWillBeSet.
    bool isKey = false;
};

/// What applying a file to one modem would change.
struct SettingsPlan {
    /// The modem's family, series and identity as it reported them.
    std::int32_t family = 0;
    int series = 0;
    std::string model;
    std::string hardware;
    std::string firmware;
    std::string serial;
    /// The file's family is the modem's: the fields were compared. When false,
    /// `fields` is empty and a warning says why.
    bool fits = false;
    /// Each field the file holds, in the family's write order, the key last.
    std::vector<PlannedField> fields;
    /// Things the operator should know that do not stop an apply (the firmware
    /// differs, another series, a key in the clear) and the family that does.
    std::vector<std::string> warnings;

    /// Some field would be written (for a file that does not fit: never).
    [[nodiscard]] bool pending() const;
    /// The fields that would be written.
    [[nodiscard]] std::size_t changes() const;
};

/// Warnings about the file alone, before any modem is read: a key held in the clear.
std::vector<std::string> requestWarnings(const SettingsRequest& request);

struct PlanResult {
    Outcome outcome;
    SettingsPlan plan;
};

/// The plan of `request` for the modem on the open port, in one command-mode
/// session: "+++", the hardware version, the family's read sequence into the
/// window's fields (the panel then shows the modem as after Read Settings, the
/// file's values nowhere), "ATCN". Writes nothing. Completed also for a modem of
/// another family (the plan does not fit and says so); refused, after "ATCN", when a
/// value of the file is none of this modem's (a channel of another series). A modem
/// that failed a step and still listens is sent out of command mode.
PlanResult planSettings(Core& core, const SettingsRequest& request);

/// What an apply did.
struct ApplyResult {
    Outcome outcome;
    /// The plan the apply followed, made in its own session.
    SettingsPlan plan;
    /// The fields written, saved and read back equal (the key: written and saved),
    /// in the order they were written.
    std::vector<std::string> written;
    /// On a failure at a field: "Network ID (ATID)", and what went wrong there
    /// ("the modem answered \"ERROR\" to ATID2A51", "it reads back 0x7FFF, not
    /// 0x2A51"), in UTF-8. Empty for a failure of no one field.
    std::string failedField;
    std::string failure;
};

/// Applies `request` to the modem on the open port in one command-mode session:
/// "+++", the hardware version (a modem of another family is refused, after "ATCN",
/// and nothing is written), the family's read sequence, then only the fields whose
/// value differs from the file's (and the key, when given), in the family's write
/// order; "ATWR"; a read of each register written but the key; "ATCN". With nothing
/// to change no setting and no "ATWR" is sent: the apply is a read. A refused write
/// ends the sequence (the modem is sent "ATCN"; what it accepted is unsaved); a
/// register that reads back another value than was written fails after "ATCN". Each
/// failure at a field names it in `failedField`. `key` is what resolveKey returned;
/// `progress` hears of each register write. The fields then hold the file's values
/// over the modem's; the key field is left as it was.
ApplyResult applySettings(Core& core, const SettingsRequest& request,
                          const std::optional<std::string>& key,
                          const WriteProgress& progress = {});

}  // namespace vextan
