#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "link/result.h"
#include "registers/core.h"
#include "registers/modem_settings.h"
#include "registers/tables.h"

// The settings file that both front ends write and read: one JSON object with the
// format version, the family, series and model, then each field of the family's
// panel under its register name, in panel order. Which fields a family has, and how
// each is held, comes from the family tables. Texts in the fields are Windows-1252
// bytes; in the file they are UTF-8.
//
// A file is checked whole before anything is done with it: a refused file changes
// no field and, in the command line, opens no port.

namespace vextan {

/// The format version a file is written with. A file without "format" was written
/// before versions existed and reads as this one.
inline constexpr int kSettingsFormat = 1;

/// The format of the canonical file that export and the window's Save write: format 1
/// with the modem's identity as information ("hardware", "firmware", "serial") and a
/// note on the key ("keyNote"), none of which is ever written to a modem.
inline constexpr int kCanonicalFormat = 2;

/// The most characters of a file's value that a message quotes.
inline constexpr std::size_t kQuotedValueLength = 40;

/// One row of a settings panel.
struct PanelField {
    std::string_view key;      ///< register name, the key in a settings file
    std::string_view caption;  ///< the row's caption in the window, without its colon
    FieldKind kind;
    /// Positions of a hex field, "0x" not counted, from the family's table.
    int positions = 0;
    Label* label = nullptr;
    ListField* list = nullptr;
    HexField* hex = nullptr;
    /// What the list shows as the window starts (the flow-control pairs: "NONE").
    std::string_view initial = {};
};

/// The family's name ("2.4 GHz") for a family code; the number otherwise.
std::string familyName(std::int32_t family);

/// True for the code of a family (24, 868, 920).
bool isFamily(std::int64_t family);

/// The characters of a hex field behind "0x", without the blanks of unfilled
/// positions at the end.
std::string hexText(const HexField& field);

/// The rows of the family's panel in screen order, from the family's table; empty
/// for another family.
std::vector<PanelField> panelFields(const Fields& fields, std::int32_t family);

/// A value from a file as a message shows it: in double quotes, control characters
/// written as \r, \n, \t or \xNN, and cut after kQuotedValueLength characters
/// (an ellipsis then stands before the closing quote).
std::string quotedValue(std::string_view utf8);

/// The panel of the last identified modem (family, series, model, every field but
/// the AES key) as a JSON object, unchecked.
nlohmann::ordered_json settingsJson(const Core& core);

/// The settings file of the panel of the last identified modem, as both front ends
/// write it, ending in a newline. Refused, naming the field and its value, when a
/// field holds a value that the file checks would refuse on loading: what is saved
/// always loads again.
Result<std::string> settingsFileText(const Core& core);

/// A settings file whose frame has been checked: JSON, one object, a known format,
/// a known family, a series and a model of the right type.
struct SettingsFile {
    nlohmann::json json;
    std::int32_t family = 0;
    /// kSettingsFormat or kCanonicalFormat.
    int format = kSettingsFormat;
    /// The series the file names; 0 when it names none.
    int series = 0;
};

/// The largest settings file read, in bytes; a real one holds well under 1 KiB.
inline constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;

/// The bytes of the small file at `path`, `what` it should be ("settings file", "key
/// file"); refused when it does not exist, is a directory or anything else than a
/// regular file, is a file of the kernel (/proc, /sys), is larger than `cap` bytes
/// (whatever size it reports), or cannot be read at once. The read never waits: the
/// file is opened non-blocking, so that a kernel file such as /proc/kmsg or a FIFO is
/// refused at once.
Result<std::string> readGuardedFile(const std::string& path, std::size_t cap,
                                    std::string_view what);

/// The bytes of the settings file at `path`: readGuardedFile with the cap
/// kMaxSettingsFileBytes. `what` names the kind of file in the messages ("units file").
Result<std::string> readSettingsFile(const std::string& path,
                                     std::string_view what = "settings file");

/// Parses a settings file and checks its frame (see SettingsFile).
Result<SettingsFile> parseSettingsFile(std::string_view text);

/// Checks every value of a parsed file on its own, against the lists the window
/// shows for the file's family and series: the command line runs it before it opens
/// the port.
Result<void> checkSettingsFile(const SettingsFile& file);

/// Checks `value` as the value of the field `key` in `file` (a units file's cell laid
/// over a template), against the rule of that register in the file's family record
/// and series, as checkSettingsFile checks it; refused as a key of no field.
Result<void> checkFileField(const SettingsFile& file, std::string_view key,
                            const nlohmann::json& value);

/// Whether `file` holds the field `key` ("ATID") for writing: a field of its family's
/// panel that a write sends. Identity and status values (firmware, hardware, serial
/// number, temperature, duty cycle) never are, whatever the file holds.
bool holdsField(const SettingsFile& file, std::string_view key);

/// Whether `file` holds every field of its family that Write Settings sends from the
/// panel (the AES key aside), as a saved file does. A file that holds only some, a
/// template, is partial.
bool isComplete(const SettingsFile& file);

/// The fields that a write or a verification of `file` covers: empty (every field
/// of the family, the write sequence as the window runs it) for a complete file,
/// else those that holdsField() names.
std::function<bool(std::string_view)> fileSelection(const SettingsFile& file);

/// Checks every value of `file` against the fields of its family's panel in
/// `fields` and, when all pass, puts the writable values into them. A field the
/// file leaves out keeps its value (a template holds only some): hex fields
/// hold 1 to as many hex digits as the field has positions, the AES key exactly 32;
/// a text list one of its items; an index list an item number or null; no string
/// holds a control character. Keys of another family's panel and unknown keys are
/// refused. The first bad value refuses the whole file with a message naming the
/// field (and the value, never the AES key's), and no field is changed.
Result<void> loadSettings(const SettingsFile& file, const Fields& fields);

/// loadSettings into the settings of the file's family that `core` holds (the
/// identified modem's when it is that family), shown in the window if there is one.
Result<void> loadSettings(const SettingsFile& file, Core& core);

/// Makes the fields stand as after a Read Settings of a modem of the file's family
/// and series that held the file's values: the family and series in `core`, the
/// model, the series' channel list, every writable value, and the family's panel
/// shown. A file checked with checkSettingsFile loads; sends nothing.
Result<void> adoptSettingsFile(const SettingsFile& file, Core& core);

}  // namespace vextan
