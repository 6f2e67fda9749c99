/*
 * Provisions the modems that come to one serial port. PortRun::run opens the port and calls
 * provisionOne once or in a loop; that identifies the modem, takes a row from the UnitPool, has
 * writeUnit write and save it, verifies the settings, adds the record and then settles the row.
 * Work on the modem goes through m_core, while tick turns a requested stop into a cancel of what
 * the channel is doing. The pool keeps its state behind a mutex for ports that share it, and uses
 * claims in the store to keep other stations off a row.
 */
#include "station/provisioning.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <utility>

#include "link/cp1252.h"
#include "procedures/procedures.h"
#include "procedures/safe_commands.h"
#include "registers/failure_text.h"
#include "registers/panel_items.h"
#include "registers/registers.h"
#include "registers/tables.h"

namespace vextan::station {

namespace {

constexpr std::uint8_t kProbePauseTicks = 10;

/// Marks a "+++" probe under way for as long as it lives.
class Probing {
public:
    explicit Probing(std::atomic<bool>& flag) : m_flag(flag) { m_flag = true; }
    // Cleared by the destructor, so an early return or an exception inside the probe cannot leave
    // the flag set, which would make tick hold back a first stop.
    ~Probing() { m_flag = false; }
    Probing(const Probing&) = delete;
    Probing& operator=(const Probing&) = delete;

private:
    std::atomic<bool>& m_flag;
};

// Leaves the port's name empty; PortRun::report fills it in.
PortEvent eventOf(PortState state, std::string serial = {}, std::string unit = {}) {
    PortEvent event;
    event.state = state;
    event.serial = std::move(serial);
    event.unit = std::move(unit);
    return event;
}

PortEvent failureOf(Step step, std::string message, std::string serial = {},
                    std::string unit = {}) {
    PortEvent event = eventOf(PortState::Failed, std::move(serial), std::move(unit));
    event.failedAt = step;
    event.message = std::move(message);
    return event;
}

// The core's texts are in Windows-1252, while events and records are UTF-8.
std::string labelOf(const Core& core, std::string_view key) {
    return cp1252ToUtf8(core.settings.reported(key));
}

/// The line a failed outcome of the core gives, as the command line's error line; a
/// reply echoed as the window cuts it.
std::string reasonOf(const Outcome& outcome) {
    switch (outcome.kind()) {
        case Outcome::Kind::Completed:
            return {};
        case Outcome::Kind::ModemFailed: {
            std::string reason = cp1252ToUtf8(modemFailure(outcome));
            if (outcome.leftUnsaved()) reason += ". " + unsavedNotice(outcome);
            return reason;
        }
        case Outcome::Kind::PortFailed:
            return "the port failed: " + outcome.message();
        case Outcome::Kind::Refused:
            return cp1252ToUtf8(outcome.message());
        case Outcome::Kind::Cancelled:
            return "interrupted";
    }
    return {};
}

/// The fields of a unit as the record keeps them, the AES key as its fingerprint:
/// those of `file` that `sent` holds; all of them when `sent` is none.
std::string fieldsOf(const SettingsFile& file, const RecordStore& store,
                     const std::vector<std::string>* sent = nullptr) {
    // ordered_json keeps the fields in the order in which they are written to the modem; the plain
    // type would sort them by name.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const FieldRow* row : writeSequence(file.family)) {
        const std::string key(row->reg->key);
        if (!holdsField(file, key)) continue;
        if (sent != nullptr && std::find(sent->begin(), sent->end(), key) == sent->end()) continue;
        const auto& value = file.json.at(key);
        if (row->reg->kind == ValueKind::WriteOnlyKey) {
            out[key] = store.fingerprint(value.get<std::string>());
        } else {
            out[key] = value;
        }
    }
    // Invalid UTF-8 is replaced, since dump would otherwise throw over a single bad byte and the
    // unit would get no record.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// provisioned goes before interrupted: a unit that was saved and then stopped during verification
// has both flags set and is named "provisioned".
std::string_view outcomeName(const UnitOutcome& outcome) {
    if (outcome.provisioned) return "provisioned";
    return outcome.interrupted ? "interrupted" : "failed";
}

// finishRecord stores these names as well, so a changed one no longer matches the records already
// written.
std::string_view stepName(Step step) {
    switch (step) {
        case Step::Open:
            return "open";
        case Step::Identify:
            return "identify";
        case Step::Unit:
            return "unit";
        case Step::Write:
            return "write";
        case Step::Verify:
            return "verify";
        case Step::Record:
            return "record";
        case Step::Done:
            break;
    }
    return "done";
}

std::string PortEvent::text() const {
    switch (state) {
        case PortState::Waiting:
            return "waiting for a modem";
        case PortState::Identifying:
            return "identifying";
        case PortState::Writing:
            // step counts from 1: the first of 12 registers reads "writing 1 of 12".
            return "writing " + std::to_string(step) + " of " + std::to_string(steps);
        case PortState::Verifying:
            return "verifying";
        case PortState::Done: {
            std::string line = "done: " + serial;
            if (!unit.empty()) line += " " + unit;
            return line;
        }
        case PortState::Failed:
            return "failed at " + std::string(stepName(failedAt)) + ": " + message;
        case PortState::Stopped:
            return "stopped";
    }
    return {};
}

// The result has 20 characters of fixed width, so such texts sort in order of time. gmtime_r fills
// the caller's own buffer, where gmtime's shared one could be overwritten by another thread.
std::string utcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The pool is endless only with exactly one row, which take then hands out again and again. It
// drops the units file's name, and without a name no claim goes to the store. m_state runs beside
// m_rows: 0 is free, 1 in use in this pool, 2 done, 3 held according to the record.
UnitPool::UnitPool(UnitsFile units, bool endless, std::string unitsName, bool again)
    : m_endless(endless && units.rows.size() == 1),
      m_unitsName(m_endless ? std::string() : std::move(unitsName)),
      m_again(again),
      m_rows(std::move(units.rows)),
      m_state(m_rows.size(), 0) {}

// Takes row i in the store, if the units have a name, and then in this pool; the caller holds
// m_mutex. True leaves state 1, false state 3, and an error leaves the state as it was.
Result<bool> UnitPool::claim(std::size_t i, const std::string& serial, RecordStore& store) {
    if (m_unitsName.empty()) {
        m_state[i] = 1;
        return true;
    }
    const Result<Claim> claimed = store.claim(m_unitsName, m_rows[i].row, serial, m_again);
    if (!claimed) return fail("the record cannot be read: " + claimed.error());
    if (*claimed == Claim::Held) {
        // State 3 is not final: take asks the store again the next time, as the other station may
        // have given the row back.
        m_state[i] = 3;
        return false;
    }
    m_state[i] = 1;
    return true;
}

// A row that names the modem's serial number is the only one for it: when that row is done, in use
// or held, the modem is refused and gets no open row instead. Other modems get the first row
// without a serial number that can be claimed. With row 1 for A and rows 2 and 3 open, modem B
// gets row 2, C gets row 3, and row 1 still waits for A.
Result<UnitRow> UnitPool::take(const std::string& serial, RecordStore& store) {
    // Held across the calls to the store as well, so two ports cannot settle on the same row
    // between test and claim. A slow database therefore makes the other ports wait.
    const std::lock_guard lock(m_mutex);
    if (m_endless) return m_rows.front();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].serial.empty() || m_rows[i].serial != serial) continue;
        if (m_state[i] == 2) return fail("the row for serial number " + serial + " is done");
        if (m_state[i] == 1) return fail("the row for serial number " + serial + " is in use");
        const Result<bool> claimed = claim(i, serial, store);
        if (!claimed) return fail(claimed.error());
        if (!*claimed) {
            return fail("the row for serial number " + serial +
                        " is on record as provisioned or in use at another station (--again "
                        "provisions it once more)");
        }
        return m_rows[i];
    }
    bool held = false;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // Passes over rows bound to a serial number and rows in use or done in this pool; rows
        // held before are tried once more.
        if (!m_rows[i].serial.empty() || (m_state[i] != 0 && m_state[i] != 3)) continue;
        const Result<bool> claimed = claim(i, serial, store);
        if (!claimed) return fail(claimed.error());
        if (*claimed) return m_rows[i];
        // Noted for the message: the refusal then points to the record and --again, not to a file
        // that is used up.
        held = true;
    }
    // Tells a file whose open rows are used up from one in which each row names a serial number;
    // in the latter, this modem's number is what is missing.
    const bool anyOpen = std::any_of(m_rows.begin(), m_rows.end(),
                                     [](const UnitRow& r) { return r.serial.empty(); });
    if (held) {
        return fail(
            "no unit is left in the units file: the record has the other rows as "
            "provisioned or in use at another station (--again provisions a row once "
            "more)");
    }
    if (anyOpen) return fail("no unit is left in the units file");
    return fail("no row of the units file has serial number " + serial);
}

Result<void> UnitPool::giveBack(std::size_t row, RecordStore& store) {
    const std::lock_guard lock(m_mutex);
    if (m_endless) return {};
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // Only a row in use becomes free again, so a late call cannot reopen one that is done.
        if (m_rows[i].row == row && m_state[i] == 1) m_state[i] = 0;
    }
    if (m_unitsName.empty()) return {};
    // When this fails, the row is free in this pool but its claim may still stand in the store;
    // the caller gets the reason.
    return store.release(m_unitsName, row, false);
}

Result<void> UnitPool::finish(std::size_t row, RecordStore& store) {
    const std::lock_guard lock(m_mutex);
    if (m_endless) return {};
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // Marked done before the store is asked, so this pool does not hand the row out again even
        // when the release fails.
        if (m_rows[i].row == row) m_state[i] = 2;
    }
    if (m_unitsName.empty()) return {};
    return store.release(m_unitsName, row, true);
}

// Counts state 0 alone: rows in use, done or held do not keep the loop in PortRun::run going. An
// endless pool gives 1, so that loop ends only with a stop.
std::size_t UnitPool::left() const {
    const std::lock_guard lock(m_mutex);
    if (m_endless) return 1;
    return static_cast<std::size_t>(std::count(m_state.begin(), m_state.end(), 0));
}

std::size_t UnitPool::total() const {
    const std::lock_guard lock(m_mutex);
    return m_rows.size();
}

// names and line are read for m_path before they are moved into m_core and m_line. Members are
// initialised in the order in which the class declares them, so m_path must stay declared ahead of
// those two.
PortRun::PortRun(SerialPort& port, EventPump& pump, Window& window, PortNames names, PcLine line,
                 const StationJob& job, RecordStore& store, UnitPool& pool)
    : m_window(window),
      m_path(names.resolve(line.port)),
      m_core(port, pump, window, std::move(names)),
      m_line(std::move(line)),
      m_job(job),
      m_store(store),
      m_pool(pool) {
    m_core.startUp();
}

void PortRun::tick() {
    // A "+++" may be putting the modem in command mode: its "OK" is waited for (and
    // "ATCN" sent) unless a second stop came; a probe ends first in any case.
    const bool entering = m_probing || m_core.channel.entering();
    // An idle channel has nothing to cancel; the loops in run ask stopping() themselves. The test
    // of cancelRequested keeps later ticks from asking again for the same operation.
    if (m_stop && m_core.channel.busy() && !m_core.channel.cancelRequested() &&
        (!entering || m_stops >= 2)) {
        m_core.channel.requestCancel();
    }
    m_core.channel.onTick();
}

bool PortRun::stopping() { return m_stop; }

// The one way out for this port's events: it adds the port's name as the line gives it. Without a
// listener the event is dropped.
void PortRun::report(PortEvent event) {
    event.port = m_line.port;
    if (m_listener) m_listener(event);
}

// Overwrites the verdict only: the row, the record and the flags noModem and interrupted come
// through as they were.
UnitOutcome PortRun::failed(UnitOutcome outcome, Step step, std::string message) {
    outcome.provisioned = false;
    outcome.step = step;
    outcome.message = std::move(message);
    return outcome;
}

Result<void> PortRun::open() {
    m_core.connection.setLine(m_line);
    // Settings that cannot be used are refused here, before the device is tried.
    if (const auto settings = m_core.connection.settings(); !settings) {
        return fail(settings.error());
    }
    std::string error;
    bool opened = false;
    // Opening may fail by returning false or by throwing; both become a failed Result, with the
    // exception's text when there is one.
    try {
        opened = m_core.connection.open();
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!opened) return fail(error.empty() ? "the port could not be opened" : error);
    return {};
}

// Waits on the channel's ticks, which tick passes on, instead of sleeping. The outcome is dropped
// because the loops in run look at stopping() and the connection themselves.
void PortRun::pause(std::uint8_t ticks) {
    (void)m_core.run([&] {
        m_core.channel.tickWait(ticks);
        return Outcome::completed();
    });
}

// Leaves command mode again at once, since provisionOne makes a "+++" probe of its own.
// Connected() is asked last because the port can be lost during the exchange, and an earlier
// answer then counts for nothing.
bool PortRun::present() {
    bool answered = false;
    (void)m_core.run([&] {
        const Probing probing(m_probing);
        answered = m_core.channel.probeCommandMode();
        if (answered) (void)m_core.channel.exitCommandMode();
        return Outcome::completed();
    });
    return answered && m_core.connection.Connected();
}

// Takes one modem from the probe to its record. step is moved on before each stage, so that a
// return from the middle of the first run is reported under the right stage. The refusals in that
// run first take the modem out of command mode. What happens after the runs depends on three
// results: noModem (nothing is recorded), row (a claim must be settled) and saved (the modem has
// the settings, whatever failed later).
UnitOutcome PortRun::provisionOne() {
    UnitOutcome result;
    Record& record = result.record;
    const auto now = [this] { return m_job.clock ? m_job.clock() : utcNow(); };
    record.started = now();
    // A port named by its slot is recorded as the device plugged in there and the
    // slot; a port named by its device (or a COM name) as named, with its slot.
    const PortPlace place = placeOf(m_path.empty() ? m_line.port : m_path, m_job.byPathDir);
    // A slot name that leads to no device is recorded as it was given.
    record.port = place.namedBySlot && !place.device.empty() ? place.device : m_line.port;
    record.slot = place.slot;
    record.station = m_job.station;
    record.version = m_job.version;
    record.templateName = m_job.templateName;
    record.templateSha256 = m_job.templateSha256;
    // These stand for a unit that ends early: the JSON columns hold valid JSON at whatever step it
    // stops.
    record.verify = "not run";
    record.fields = "{}";
    record.planned = "{}";
    record.differences = "[]";

    // Filled inside the run and read after it, also when it fails: row is empty until one is
    // taken, sent lists the registers the modem accepted, and saved tells whether the save was
    // confirmed.
    std::optional<UnitRow> row;
    FieldSelection only;
    Step step = Step::Identify;
    report(eventOf(PortState::Identifying));
    std::vector<std::string> sent;
    bool saved = false;
    const Outcome written = m_core.run([&]() -> Outcome {
        bool answered = false;
        {
            const Probing probing(m_probing);
            answered = m_core.channel.probeCommandMode();
            if (answered && stopping()) {
                // Stopped while the modem entered: it leaves command mode again.
                (void)exitCommandMode(m_core);
                return Outcome::cancelled();
            }
        }
        if (!answered) {
            // A silent port is not a failed unit: with noModem set no record is added, and the
            // loop in run goes back to waiting without keeping the outcome.
            result.noModem = true;
            return Outcome::modemFailed("+++", std::nullopt);
        }
        if (Outcome identified = identifyModem(m_core); !identified) return identified;
        if (!isFamily(m_core.modemFamily)) {
            (void)exitCommandMode(m_core);
            return Outcome::refused({}, "the modem's hardware version \"" +
                                            cp1252ToUtf8(m_core.channel.replyLine()) +
                                            "\" is of no known family");
        }
        record.family = std::to_string(m_core.modemFamily);
        record.hardware = labelOf(m_core, "ATHV");
        // The serial number identifies the unit in the record: both halves must be
        // values of their registers' form, or the unit is not provisioned.
        for (const std::string_view key : {"ATVR", "ATSHSL"}) {
            // The serial number spans two registers, so it is read as one value with readValue;
            // the firmware version is a single register.
            Outcome read = key == "ATSHSL" ? readValue(m_core, key) : readRegister(m_core, key);
            if (read) continue;
            // A modem that replied with something unusable is still in command mode and is told to
            // leave it; one that gave no reply is not asked for more.
            if (read.kind() == Outcome::Kind::ModemFailed && read.reply())
                (void)m_core.channel.leaveCommandMode();
            return read;
        }
        record.firmware = labelOf(m_core, "ATVR");
        record.serial = labelOf(m_core, "ATSHSL");
        // Compared before a row is taken, so a modem of the wrong family uses up no unit.
        if (m_core.modemFamily != m_job.templ.family) {
            (void)exitCommandMode(m_core);
            return Outcome::refused({}, "the modem is of the " + familyName(m_core.modemFamily) +
                                            " family, the template of the " +
                                            familyName(m_job.templ.family) + " family");
        }

        step = Step::Unit;
        // Looks up the modem's own past. The claim on a row cannot tell it, as the same modem
        // could come back and be given another open row.
        if (!m_job.again) {
            const Result<bool> done = m_store.provisioned(record.serial);
            if (!done) {
                (void)exitCommandMode(m_core);
                return Outcome::refused({}, "the record cannot be read: " + done.error());
            }
            if (*done) {
                (void)exitCommandMode(m_core);
                return Outcome::refused({}, "serial number " + record.serial +
                                                " is on record as provisioned (--again "
                                                "provisions it once more)");
            }
        }
        Result<UnitRow> taken = m_pool.take(record.serial, m_store);
        if (!taken) {
            (void)exitCommandMode(m_core);
            return Outcome::refused({}, taken.error());
        }
        // The row is claimed from here on. Whatever return follows, result.row makes the end of
        // provisionOne finish it or give it back.
        row = *taken;
        result.row = row->row;
        record.unit = row->unit;
        // Notes all that the row asks for before the first write; record.fields later holds only
        // what was sent.
        record.planned = fieldsOf(row->settings, m_store);

        step = Step::Write;
        // writeRegister is given keys and no values, so the panel of this family and the row's
        // settings must be in the core before writeUnit starts.
        showPanel(m_core, m_core.modemFamily);
        if (const Result<void> loaded = loadSettings(row->settings, m_core); !loaded) {
            (void)exitCommandMode(m_core);
            return Outcome::refused({}, loaded.error());
        }
        // Kept outside the run, because the verification must compare the same selection that was
        // written.
        only = fileSelection(row->settings);
        // Checks the whole selection before the first register is written, so a refusal here
        // leaves none of the row's settings on the modem.
        if (Outcome safe = checkCommands(m_core, false, only); !safe) {
            (void)exitCommandMode(m_core);
            return safe;
        }
        std::vector<const FieldRow*> steps = writeSequence(m_core.modemFamily);
        // A complete template selects nothing: it writes the whole sequence.
        if (only) std::erase_if(steps, [&only](const FieldRow* r) { return !only(r->reg->key); });
        return writeUnit(steps, record.serial, record.unit, sent, saved);
    });
    // Done after the run so that a broken-off write is recorded too: if the fourth register fails,
    // fields holds the first three while planned holds the whole row.
    if (row) record.fields = fieldsOf(row->settings, m_store, &sent);

    if (saved && !written) {
        // Saved is written, whatever came after: the unit is on record as provisioned,
        // not verified.
        result.interrupted = written.kind() == Outcome::Kind::Cancelled;
        result.provisioned = true;
        result.step = Step::Write;
        result.message = "saved, not verified: " + reasonOf(written);
    } else if (written) {
        step = Step::Verify;
        report(eventOf(PortState::Verifying, record.serial, record.unit));
        std::optional<Verification> verification;
        // A second run, since writeUnit has ended with the modem out of command mode.
        const Outcome verified = m_core.run([&] {
            verification = verifySettings(m_core, only);
            return verification->outcome;
        });
        // On success verified is the outcome kept in verification, so the optional holds a value
        // in this branch.
        if (verified) {
            nlohmann::json lines = nlohmann::json::array();
            for (const std::string& line : verification->differences) {
                lines.push_back(cp1252ToUtf8(line));
            }
            record.differences =
                lines.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            record.verify = verification->differences.empty() ? "equal" : "differs";
            if (verification->differences.empty()) {
                result.provisioned = true;
                result.step = Step::Done;
            } else {
                // A unit that differs counts as failed although it was saved, and saved still
                // makes it keep its row. The reference record stays good through the move, as it
                // names the member that the assignment fills again.
                result = failed(
                    std::move(result), Step::Verify,
                    std::to_string(verification->differences.size()) +
                        " settings differ: " + cp1252ToUtf8(verification->differences.front()));
            }
        } else {
            // The unit was saved: it stays provisioned, its verification not run.
            result.interrupted = verified.kind() == Outcome::Kind::Cancelled;
            result.provisioned = true;
            result.step = Step::Verify;
            result.message = "saved, not verified: " + reasonOf(verified);
        }
    } else {
        result.interrupted = written.kind() == Outcome::Kind::Cancelled;
        std::string reason = reasonOf(written);
        // The core's line would speak of a failed "+++" command; the operator is told plainly that
        // no modem answered.
        if (result.noModem) reason = "no modem answered \"+++\"";
        result = failed(std::move(result), step, reason);
    }

    // The record goes in before the claim is released. Broken off between the two, the row is
    // still claimed and the unit already recorded. finishRecord may also turn a provisioned unit
    // into a failed one, so the verdict is final only after it.
    if (!result.noModem) finishRecord(result);
    if (result.row) {
        // A unit saved on the modem holds its row, even when its record failed.
        const bool holds = result.provisioned || saved;
        const Result<void> released =
            holds ? m_pool.finish(*result.row, m_store) : m_pool.giveBack(*result.row, m_store);
        // A failed release leaves the verdict alone and comes too late for the record. For a
        // provisioned unit the text reaches only m_finished and the caller, as the Done event
        // carries no message.
        if (!released) {
            result.message += (result.message.empty() ? "" : "; ") +
                              std::string("the record's claim on the row was not released: ") +
                              released.error();
        }
    }
    report(result.provisioned ? eventOf(PortState::Done, record.serial, record.unit)
                              : failureOf(result.step, result.message, record.serial, record.unit));
    if (m_finished) m_finished(result);
    return result;
}

// Writes the registers in order, saves them and leaves command mode. sent and saved are the
// caller's own variables, so they tell how far the modem got even when the run does not end
// normally.
Outcome PortRun::writeUnit(const std::vector<const FieldRow*>& steps, const std::string& serial,
                           const std::string& unit, std::vector<std::string>& sent, bool& saved) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        PortEvent event = eventOf(PortState::Writing, serial, unit);
        event.step = i + 1;
        event.steps = steps.size();
        report(event);
        Outcome step = writeRegister(m_core, steps[i]->reg->key);
        if (!step) {
            // The modem keeps what it took, unsaved; it leaves command mode now.
            (void)m_core.channel.leaveCommandMode();
            // The unsaved notice is given only once a register was accepted; when the very first
            // write fails there is nothing to warn of.
            if (!sent.empty()) return std::move(step).markedUnsaved();
            return step;
        }
        sent.emplace_back(steps[i]->reg->key);
    }
    if (Outcome stored = saveToEeprom(m_core); !stored) {
        // A modem that did reply to the failed save can still be told to leave command mode; after
        // silence that is not tried.
        if (stored.reply()) (void)exitCommandMode(m_core);
        return std::move(stored).markedUnsaved();
    }
    // Set before command mode is left: if only the exit fails, provisionOne reports the unit as
    // saved but not verified, and its row stays used.
    saved = true;
    return exitCommandMode(m_core);
}

// Turns the verdict into the record's texts and adds it to the store, so the outcome must be
// settled before the call. Only a record that was added gets an id.
void PortRun::finishRecord(UnitOutcome& outcome) {
    Record& record = outcome.record;
    record.outcome = std::string(outcomeName(outcome));
    record.step = std::string(stepName(outcome.step));
    record.message = outcome.message;
    record.ended = m_job.clock ? m_job.clock() : utcNow();
    const Result<std::int64_t> id = m_store.add(record);
    if (!id) {
        // A unit without a record does not count as provisioned, even though the modem has its
        // settings; provisionOne still keeps the row by its own saved flag.
        outcome.provisioned = false;
        outcome.step = Step::Record;
        outcome.message = "the record could not be written: " + id.error();
        return;
    }
    record.id = *id;
}

// Tries one unit, or with loop goes on until a stop or until the pool has no free row. A port that
// does not open gives a single outcome with noModem set, and no modem is tried.
std::vector<UnitOutcome> PortRun::run(bool loop) {
    std::vector<UnitOutcome> outcomes;
    if (const Result<void> opened = open(); !opened) {
        UnitOutcome outcome;
        outcome.noModem = true;
        outcome.step = Step::Open;
        outcome.message = opened.error();
        report(failureOf(Step::Open, outcome.message));
        if (m_finished) m_finished(outcome);
        outcomes.push_back(std::move(outcome));
        return outcomes;
    }
    if (!loop) {
        outcomes.push_back(provisionOne());
    } else {
        // Each pass: wait for a modem to answer, provision it, wait for it to go.
        while (!stopping() && m_pool.left() > 0) {
            // Reported once for each pass and not for each probe, so a long wait does not flood
            // the listener.
            report(eventOf(PortState::Waiting));
            while (!stopping() && !present()) {
                if (!m_core.connection.Connected()) {
                    // A lost adapter may come back: try to open it again each second.
                    pause(kProbePauseTicks);
                    (void)open();
                } else {
                    pause(kProbePauseTicks);
                }
            }
            // The wait ends with a stop or with a modem that answered; only the latter may go on
            // to a unit.
            if (stopping()) break;
            UnitOutcome outcome = provisionOne();
            // A modem that went away between the probe and the unit was not tried.
            if (outcome.noModem) continue;
            outcomes.push_back(std::move(outcome));
            // After a stop there is no more probing. Otherwise the wait that follows keeps the
            // modem just handled from being taken for the next one while it is still plugged in.
            if (stopping()) continue;
            while (!stopping() && present()) pause(kProbePauseTicks);
        }
    }
    (void)m_core.guarded([this] { m_core.connection.close(); });
    // The last event of a run whose port was opened; one that could not open it ends with Failed
    // instead.
    report(eventOf(PortState::Stopped));
    return outcomes;
}

}  // namespace vextan::station
