/*
 * Turns a settings file into a checked request, finds its AES key, and compares or writes it to a
 * modem within one command-mode session. Parsing separates an external key source from the other
 * fields before the whole-file check. Planning and applying share readAndPlan, which identifies
 * the modem, reads its registers into the Core's settings and builds the list of planned fields.
 * An apply then lays the file's values over those settings, writes the differing registers, saves
 * them and reads them back. The order matters: the plan must be complete before the overlay,
 * because the overlay replaces the modem's values it was compared with.
 */
#include "procedures/apply_settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "link/cp1252.h"
#include "link/numbers.h"
#include "link/text.h"
#include "procedures/safe_commands.h"
#include "registers/failure_text.h"
#include "registers/registers.h"
#include "registers/settings_export.h"
#include "registers/settings_view.h"
#include "registers/tables.h"

namespace vextan {

namespace {

constexpr std::string_view kKeyField = "ATKY";
constexpr std::string_view kEnvironmentPrefix = "env:";
constexpr std::string_view kFilePrefix = "file:";
constexpr std::size_t kKeyDigits = 32;
/// The largest key file read: 32 digits and a line end, with room for blanks.
constexpr std::size_t kMaxKeyFileBytes = 1024;

// Finds the family's key register by its value kind, not by name. A null result means the family
// has no key, and callers use that as the test for one.
const FieldRow* keyRow(std::int32_t family) {
    for (const FieldRow& row : familyRows(family)) {
        if (row.reg->kind == ValueKind::WriteOnlyKey) return &row;
    }
    return nullptr;
}

// Accepts ASCII letters, digits and underscore with no digit in front: "LINE_KEY1" passes, "1KEY"
// and the empty string do not. The empty test has to come first because front() needs a character.
bool isVariableName(std::string_view name) {
    if (name.empty() || numbers::isDigit(name.front(), numbers::Base::Decimal)) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c == '_' || numbers::isDigit(c, numbers::Base::Decimal) || (c >= 'A' && c <= 'Z') ||
               (c >= 'a' && c <= 'z');
    });
}

/// 32 hex digits with blanks and line ends around them, in upper case; none for
/// anything else.
std::optional<std::string> keyDigits(std::string_view text) {
    // For 32 digits followed by "\r\n", first is 0 and last is 31, so the slice is 31 - 0 + 1 = 32
    // characters. Text of blanks alone gives npos, which must be caught before the subtraction. A
    // blank between digits survives the trim and fails the hex test.
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(first, last - first + 1);
    if (digits.size() != kKeyDigits || !numbers::allDigits(digits, numbers::Base::Hex)) {
        return std::nullopt;
    }
    return text::upper(digits);
}

/// The identity value of register `key` of the identified modem, in UTF-8.
std::string identity(const Core& core, std::string_view key) {
    return cp1252ToUtf8(core.settings.reported(key));
}

/// A string the file records under one of `keys` (the canonical name first).
std::optional<std::string> recorded(const SettingsFile& file,
                                    std::initializer_list<std::string_view> keys) {
    // Keys are tried in the order given. One that is absent or holds something other than a string
    // is passed over for the next.
    for (const std::string_view key : keys) {
        const auto it = file.json.find(std::string(key));
        if (it != file.json.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
}

/// Settings of the identified modem's family with the lists of its type (its series'
/// channels): each list keeps its text, and its item follows that text.
ModemSettings modemLists(const Core& core) {
    // Relies on "ATHV" having been reported into the Core's settings, so the modem must be
    // identified first. A hardware version with no known type leaves the family's settings without
    // the type's own lists.
    ModemSettings settings(core.modemFamily);
    const std::optional<FamilyType> found = familyTypeOf(core.settings.reported("ATHV"));
    if (!found) return settings;
    for (const SeriesList& list : found->type->lists) settings.setItems(list.key, *list.items);
    return settings;
}

/// A UTF-8 text for the communication window, whose texts are Windows-1252.
std::string windowText(const std::string& utf8) {
    // Text that cannot be expressed in Windows-1252 is passed on as UTF-8, so the line is still
    // shown rather than dropped.
    std::string cp1252;
    return utf8ToCp1252(utf8, cp1252) ? cp1252 : utf8;
}

std::string named(const PlannedField& field) { return field.caption + " (" + field.key + ")"; }

/// The end of a session that failed at a step: a modem that answered is still in
/// command mode and is sent out of it at once.
Outcome leaveAfter(Core& core, Outcome outcome) {
    // A failure without a reply sends nothing more. The result of leaving is discarded, so the
    // caller reports the step that failed first.
    if (outcome.kind() == Outcome::Kind::ModemFailed && outcome.reply()) {
        (void)core.channel.leaveCommandMode();
    }
    return outcome;
}

/// "+++", the hardware version and the family's read sequence; the plan of the file
/// against what was read. The modem is left in command mode when completed.
Outcome readAndPlan(Core& core, const SettingsRequest& request, SettingsPlan& plan) {
    core.channel.enterCommandMode(false);
    if (Outcome identified = identifyModem(core); !identified) return leaveAfter(core, identified);
    // An unlisted family stops here, which is what allows findFamily to be dereferenced without a
    // test further down.
    if (findFamily(core.modemFamily) == nullptr) {
        return leaveAfter(core, Outcome::modemFailed("ATHV", core.channel.replyLine()));
    }
    const SettingsFile& file = request.file;
    plan.family = core.modemFamily;
    plan.series = core.modemSeries;
    plan.model = cp1252ToUtf8(core.settings.model());
    plan.hardware = identity(core, "ATHV");
    plan.warnings = requestWarnings(request);
    // The identity is filled in before this test so that a plan that does not fit can still name
    // the modem. It counts as completed, with fits left false and no fields; firmware and serial
    // stay empty because the registers are not read. The caller takes the modem out of command
    // mode.
    if (file.family != core.modemFamily) {
        plan.series = 0;
        plan.warnings.push_back("the file holds settings of the " + familyName(file.family) +
                                " family, but the modem is of the " + familyName(core.modemFamily) +
                                " family: nothing can be applied");
        return Outcome::completed();
    }
    core.showFamily(core.modemFamily);
    // From here the Core's settings hold the modem's own values. The firmware, the serial number
    // and each comparison below are taken from them, so this read must come first.
    if (Outcome read = readSequenceInto(core, core.modemFamily, core.settings); !read) {
        return leaveAfter(core, read);
    }
    core.show();
    plan.firmware = identity(core, "ATVR");
    plan.serial = identity(core, "ATSHSL");
    const Family& family = *findFamily(core.modemFamily);
    const bool hasSeries = std::any_of(family.hardware.begin(), family.hardware.end(),
                                       [](const HardwareType& t) { return t.series != 0; });
    if (!hasSeries) plan.series = 0;
    // Series 0 stands for no series, on either side. A file of series 2 against a modem of series
    // 1 gives a warning and goes on; whether its values fit is decided by the lists below.
    if (hasSeries && file.series != 0 && file.series != plan.series) {
        plan.warnings.push_back("the file was made for a series " + std::to_string(file.series) +
                                " modem; this modem is of series " + std::to_string(plan.series));
    }
    // A missing or empty firmware entry gives no warning, since there is nothing to compare.
    if (const auto firmware = recorded(file, {"firmware", "ATVR"});
        firmware && !firmware->empty() && *firmware != plan.firmware) {
        plan.warnings.push_back("the file records firmware " + quotedValue(*firmware) +
                                "; this modem has " + quotedValue(plan.firmware));
    }

    // The file's values as this modem's lists take them: a channel of another series
    // is refused here.
    ModemSettings wanted = modemLists(core);
    // This refusal does not pass through leaveAfter, so the modem is still in command mode. Both
    // callers look for a refused outcome and leave it themselves.
    if (const Result<void> taken = takeSettingsObject(file.json, wanted); !taken) {
        return Outcome::refused({}, request.path + ": " + taken.error() + ": nothing written");
    }
    plan.fits = true;
    for (const FieldRow* row : writeOrderRows(core.modemFamily)) {
        const std::string_view key = row->reg->key;
        if (!holdsField(file, key)) continue;
        PlannedField planned{std::string(key), std::string(row->reg->caption),
                             shownValue(core.settings, key), shownValue(wanted, key)};
        // The canonical values decide whether a field changes; the shown texts above are for
        // display. Fields the file does not hold were skipped, so the modem keeps its own values
        // for them.
        planned.changes = canonicalValue(core.settings, key) != canonicalValue(wanted, key);
        plan.fields.push_back(std::move(planned));
    }
    // An "env:", "file:" or --key-file source is refused at parsing for a family without a key,
    // and the two families are equal by this point, so such a source finds its row. As the key
    // counts as a change each time, a request with a key is pending even when all other values
    // match.
    if (request.key.kind != KeySource::Kind::None) {
        const FieldRow* row = keyRow(core.modemFamily);
        PlannedField planned{std::string(row->reg->key), std::string(row->reg->caption), {}, {}};
        planned.changes = true;
        planned.isKey = true;
        plan.fields.push_back(std::move(planned));
    }
    return Outcome::completed();
}

/// Leaves command mode after a plan or an apply that needs nothing else.
Outcome leave(Core& core) {
    // When the modem answers the exit with a failure, leaveAfter asks it to leave once more, and
    // the first failure is returned.
    if (Outcome left = exitCommandMode(core); !left) return leaveAfter(core, left);
    return Outcome::completed();
}

}  // namespace

// A file source shows the resolved path: "file:k.txt" in /a/line.json is named "file:/a/k.txt".
std::string KeySource::describe() const {
    switch (kind) {
        case Kind::Environment:
            return std::string(kEnvironmentPrefix) + name;
        case Kind::File:
            return std::string(kFilePrefix) + name;
        case Kind::Clear:
        case Kind::None:
            break;
    }
    return "the settings file";
}

// The order of the steps matters. An external source is removed first, because the check would
// take it for the key itself; a key in the clear stays in for that check. The --key-file override
// comes last, so a malformed source in the file is refused even when the override would replace
// it.
Result<SettingsRequest> parseSettingsRequest(std::string_view text, const std::string& path,
                                             const std::optional<std::string>& keyFile) {
    Result<SettingsFile> parsed = parseSettingsFile(text);
    if (!parsed) return fail(path + ": " + parsed.error());
    SettingsRequest request{*parsed, path, {}};
    nlohmann::json& json = request.file.json;
    const bool familyHasKey = keyRow(request.file.family) != nullptr;
    // An ATKY that is not a string, or has neither prefix, is left in place for checkSettingsFile
    // to judge.
    if (const auto it = json.find(std::string(kKeyField)); it != json.end() && it->is_string()) {
        const std::string value = it->get<std::string>();
        std::string_view rest(value);
        if (rest.starts_with(kEnvironmentPrefix) || rest.starts_with(kFilePrefix)) {
            if (!familyHasKey) {
                return fail(path + ": ATKY is no field of the " + familyName(request.file.family) +
                            " family");
            }
            if (rest.starts_with(kEnvironmentPrefix)) {
                rest.remove_prefix(kEnvironmentPrefix.size());
                if (!isVariableName(rest)) {
                    return fail(path +
                                ": ATKY must name an environment variable of letters, "
                                "digits and _ after \"env:\", not " +
                                quotedValue(value));
                }
                request.key = {KeySource::Kind::Environment, std::string(rest)};
            } else {
                rest.remove_prefix(kFilePrefix.size());
                if (rest.empty()) return fail(path + ": ATKY needs a path after \"file:\"");
                std::filesystem::path keyPath(rest);
                // Relative paths follow the settings file, not the working directory. For a bare
                // "line.json" the parent path is empty and "k.txt" stays "k.txt", which is the
                // same folder.
                if (keyPath.is_relative()) {
                    keyPath = std::filesystem::path(path).parent_path() / keyPath;
                }
                request.key = {KeySource::Kind::File, keyPath.string()};
            }
            // With the field gone, neither the check below nor the later loading of the file into
            // settings meets a source string where a key belongs.
            json.erase(std::string(kKeyField));
        }
    }
    if (const Result<void> checked = checkSettingsFile(request.file); !checked) {
        return fail(path + ": " + checked.error());
    }
    // An ATKY still present after the check is the key itself.
    if (request.key.kind == KeySource::Kind::None && json.contains(std::string(kKeyField))) {
        request.key = {KeySource::Kind::Clear, {}};
    }
    if (keyFile) {
        if (!familyHasKey) {
            return fail("--key-file: the " + familyName(request.file.family) +
                        " family has no AES key");
        }
        // Erasing an absent field does nothing, so this serves files with and without a key.
        // Changing the source to File also stops the warning about a key in the clear. Unlike a
        // "file:" source, this path is used as given, so a relative one is taken from the working
        // directory.
        json.erase(std::string(kKeyField));
        request.key = {KeySource::Kind::File, *keyFile};
    }
    return request;
}

Result<SettingsRequest> loadSettingsRequest(const std::string& path,
                                            const std::optional<std::string>& keyFile) {
    const Result<std::string> text = readSettingsFile(path);
    if (!text) return fail(text.error());
    return parseSettingsRequest(*text, path, keyFile);
}

// Success with an empty optional means that no key was asked for; a source that was named but
// cannot supply a key is a failure. No message repeats what the source held.
Result<std::optional<std::string>> resolveKey(const SettingsRequest& request) {
    const KeySource& source = request.key;
    switch (source.kind) {
        case KeySource::Kind::None:
            return std::optional<std::string>();
        case KeySource::Kind::Clear: {
            const auto it = request.file.json.find(std::string(kKeyField));
            const auto digits = it != request.file.json.end() && it->is_string()
                                    ? keyDigits(it->get<std::string>())
                                    : std::nullopt;
            if (!digits) return fail(request.path + ": ATKY must be exactly 32 hex digits");
            return std::optional<std::string>(*digits);
        }
        case KeySource::Kind::Environment: {
            const char* value = std::getenv(source.name.c_str());
            if (value == nullptr) {
                return fail("the key's source " + source.describe() + " is not set");
            }
            // A variable that is set but empty gets past the null test and is refused here, with
            // the message about 32 digits rather than "is not set".
            const auto digits = keyDigits(value);
            if (!digits) {
                return fail("the key's source " + source.describe() +
                            " must hold 32 hex digits and nothing else");
            }
            return std::optional<std::string>(*digits);
        }
        case KeySource::Kind::File: {
            const Result<std::string> text =
                readGuardedFile(source.name, kMaxKeyFileBytes, "key file");
            if (!text) return fail("the key's source " + source.describe() + ": " + text.error());
            const auto digits = keyDigits(*text);
            if (!digits) {
                return fail("the key file " + source.name +
                            " must hold 32 hex digits and nothing else");
            }
            return std::optional<std::string>(*digits);
        }
    }
    // Each kind returns inside the switch, so this is reached just for a value outside the
    // enumeration.
    return std::optional<std::string>();
}

bool SettingsPlan::pending() const { return changes() > 0; }

// The key counts as one change: a file with three fields of which one differs, plus a key, gives
// 2. A plan that does not fit has no fields and gives 0.
std::size_t SettingsPlan::changes() const {
    return static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(),
                                                  [](const PlannedField& f) { return f.changes; }));
}

std::vector<std::string> requestWarnings(const SettingsRequest& request) {
    std::vector<std::string> warnings;
    if (request.key.kind == KeySource::Kind::Clear) {
        warnings.emplace_back(
            "the file holds the AES key in the clear: keep it out of version control, and "
            "name its source instead (\"ATKY\": \"env:NAME\" or \"file:PATH\")");
    }
    return warnings;
}

// The plan is filled in place, so after a failure it still holds whatever was learned before the
// failing step.
PlanResult planSettings(Core& core, const SettingsRequest& request) {
    PlanResult result{Outcome::completed(), {}};
    core.window.appendLine("Comparing the modem with the settings file...");
    if (Outcome planned = readAndPlan(core, request, result.plan); !planned) {
        // A refusal leaves the modem listening in command mode. The result of leaving is ignored
        // so that the refusal stays the reported outcome.
        if (planned.kind() == Outcome::Kind::Refused) (void)leave(core);
        result.outcome = std::move(planned);
        return result;
    }
    // A modem that cannot be taken out of command mode makes the outcome a failure although the
    // plan itself is complete.
    result.outcome = leave(core);
    return result;
}

ApplyResult applySettings(Core& core, const SettingsRequest& request,
                          const std::optional<std::string>& key, const WriteProgress& progress) {
    ApplyResult result{Outcome::completed(), {}, {}, {}, {}};
    core.window.appendLine("Applying the settings file...");
    SettingsPlan& plan = result.plan;
    if (Outcome planned = readAndPlan(core, request, plan); !planned) {
        if (planned.kind() == Outcome::Kind::Refused) (void)leave(core);
        result.outcome = std::move(planned);
        return result;
    }
    // What planning reports as completed becomes a refusal here, because an apply to another
    // family cannot do what was asked. A failure to leave command mode takes precedence over it.
    if (!plan.fits) {
        const Outcome left = leave(core);
        result.outcome =
            !left ? left
                  : Outcome::refused({}, request.path + " holds settings of the " +
                                             familyName(request.file.family) +
                                             " family, but the modem is of the " +
                                             familyName(plan.family) + " family: nothing written");
        return result;
    }
    if (!plan.pending()) {
        result.outcome = leave(core);
        // The message waits for a clean exit, so success is not announced for a session that ended
        // in a failure.
        if (result.outcome) {
            const std::string_view done = "Nothing to change: the modem holds the file's settings.";
            core.window.appendLine(done);
            core.window.messageBox(done);
        }
        return result;
    }

    // The settings take the file's values over the modem's, as Open Settings would
    // put them; only the registers that differ are then written from them.
    // The key is the operator's: a key the apply writes is put there only for its
    // write, and what was there before comes back.
    const FieldRow* keyField = keyRow(core.modemFamily);
    // Taken before the file is loaded and the new key is set, since either may replace what the
    // key field held. For a family without a key the name is empty and keyBefore stays unset,
    // which turns restoreKey into a no-op.
    const std::string keyKey(keyField != nullptr ? keyField->reg->key : std::string_view());
    std::optional<std::string> keyBefore;
    if (keyField != nullptr) keyBefore = core.settings.hexPositions(keyKey);
    (void)loadSettings(request.file, core);
    const bool writesKey = key && keyField != nullptr;
    if (writesKey) {
        // writeRegister is given just a register's name and takes the value from the Core's
        // settings, so the key has to be there during its write.
        core.settings.setHex(keyKey, *key);
        core.show(keyKey);
    }
    // Each way out after this point must run this once the key is no longer needed: no steps, a
    // failed check, a failed write, and the end of the writes.
    const auto restoreKey = [&] {
        if (!keyBefore) return;
        core.settings.setHexPositions(keyKey, *keyBefore);
        core.show(keyKey);
    };
    // The steps point into plan.fields, so that vector must not change until the function is done.
    // The outer loop sets the order in which registers are written. With one differing field and a
    // pending key but no key passed in, there is one step and the key is left out.
    std::vector<const PlannedField*> steps;
    for (const FieldRow* row : writeSequence(core.modemFamily)) {
        for (const PlannedField& f : plan.fields) {
            if (f.changes && f.key == row->reg->key && (!f.isKey || writesKey)) {
                steps.push_back(&f);
            }
        }
    }
    if (steps.empty()) {
        // Only a key was pending, and none was given to write.
        restoreKey();
        result.outcome = leave(core);
        return result;
    }
    const auto selected = [&steps](std::string_view k) {
        return std::any_of(steps.begin(), steps.end(),
                           [k](const PlannedField* f) { return f->key == k; });
    };
    // The selected commands are checked before the first write, so a failure here ends the session
    // with no register written.
    if (Outcome safe = checkCommands(core, false, selected); !safe) {
        restoreKey();
        (void)leave(core);
        result.outcome = std::move(safe);
        return result;
    }

    // Sets the field, its explanation and the outcome together, so a failure at a field carries
    // all three.
    const auto failAt = [&](const PlannedField& field, Outcome outcome, std::string why) {
        result.failedField = named(field);
        result.failure = std::move(why);
        result.outcome = std::move(outcome);
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Reported before the write and counted from 1: three steps give (1, 3), (2, 3) and (3,
        // 3).
        if (progress) progress(i + 1, steps.size());
        Outcome step = writeRegister(core, steps[i]->key);
        if (step) continue;
        restoreKey();
        if (step.kind() == Outcome::Kind::ModemFailed && step.reply()) (void)exitCommandMode(core);
        // What the modem took before is active and unsaved.
        if (i > 0 && step.kind() == Outcome::Kind::ModemFailed) {
            step = std::move(step).markedUnsaved();
        }
        // The text is built before step is moved away. Modem failures are worded in Windows-1252
        // for the window and need converting, while a message is used as it is.
        std::string why = step.kind() == Outcome::Kind::ModemFailed
                              ? cp1252ToUtf8(modemFailure(step))
                              : step.message();
        failAt(*steps[i], std::move(step), std::move(why));
        return result;
    }
    // The key's write is over, so the field can be put back before the save, which works on what
    // the modem already holds.
    restoreKey();
    if (Outcome saved = saveToEeprom(core); !saved) {
        // An answer other than success means the modem is still listening and the accepted values
        // are unsaved. Silence does not tell whether the save took place, so that outcome is
        // passed on without the mark.
        if (saved.reply()) {
            (void)exitCommandMode(core);
            saved = std::move(saved).markedUnsaved();
        }
        result.outcome = std::move(saved);
        return result;
    }

    // The same session reads back what it wrote: a modem that took a value and holds
    // another is caught before the operator walks away.
    core.window.appendLine("Reading back the settings written...");
    // A separate object receives the values read back, so the Core's settings keep the written
    // ones for comparison. It has the lists of the same modem, so both sides are interpreted
    // alike.
    ModemSettings heard = modemLists(core);
    heard.setSeries(core.modemSeries);
    std::optional<std::pair<const PlannedField*, std::string>> differs;
    for (const PlannedField* step : steps) {
        // The key register is write-only, so there is nothing to read back.
        if (step->isKey) continue;
        if (Outcome read = readRegister(core, step->key, heard); !read) {
            failAt(*step, leaveAfter(core, read), cp1252ToUtf8(modemFailure(read)));
            return result;
        }
        // Only the first difference is kept, and the loop goes on so that the modem is still taken
        // out of command mode in the normal way. If 0x2A51 was written and 0x7FFF is heard, the
        // text is "it reads back 0x7FFF after the write, not 0x2A51".
        if (!differs &&
            canonicalValue(core.settings, step->key) != canonicalValue(heard, step->key)) {
            differs.emplace(step, "it reads back " + shownValue(heard, step->key) +
                                      " after the write, not " +
                                      shownValue(core.settings, step->key));
        }
    }
    // A failed exit is returned ahead of any difference found above.
    if (Outcome left = leave(core); !left) {
        result.outcome = std::move(left);
        return result;
    }
    if (differs) {
        core.window.appendLine(windowText(named(*differs->first) + ": " + differs->second));
        core.window.messageBox("Error applying settings!");
        // No reply is attached, because the modem did answer the read; what is wrong is the value,
        // and the failure text tells that.
        failAt(*differs->first, Outcome::modemFailed(differs->first->key, std::nullopt),
               differs->second);
        return result;
    }
    // Filled in only now, so on each failing path above the list stays empty even when some
    // registers were accepted. The key is listed too, though it was not read back.
    for (const PlannedField* step : steps) result.written.push_back(step->key);
    const std::string done = "Settings applied and verified: " + std::to_string(steps.size()) +
                             (steps.size() == 1 ? " setting changed." : " settings changed.");
    core.window.appendLine(done);
    core.window.messageBox(done);
    return result;
}

}  // namespace vextan
