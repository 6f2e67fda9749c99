#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/event_pump.h"
#include "link/port_names.h"
#include "link/serial_port.h"
#include "link/serial_ports.h"
#include "link/ui.h"
#include "registers/core.h"
#include "registers/tables.h"
#include "station/record.h"
#include "station/units_file.h"

// A provisioning station: each port identifies the modem on it, refuses a modem of
// another family than the template's or one already on record, takes the unit's row,
// writes the template with the row laid over it, verifies and records the outcome.
// One PortRun per port, each on its own thread with its own event pump: the waits are
// nested pump passes, so two exchanges cannot share a thread.

namespace vextan::station {

/// The steps of a unit, as failures and records name them.
enum class Step { Open, Identify, Unit, Write, Verify, Record, Done };
/// "open", "identify", "unit", "write", "verify", "record", "done".
std::string_view stepName(Step step);

/// What a port is doing, as its tile shows it.
enum class PortState { Waiting, Identifying, Writing, Verifying, Done, Failed, Stopped };

/// A port's news, reported on the port's thread.
struct PortEvent {
    std::string port;
    PortState state = PortState::Waiting;
    std::size_t step = 0;   ///< Writing: the register write under way, from 1
    std::size_t steps = 0;  ///< Writing: how many the unit has
    std::string serial;
    std::string unit;
    Step failedAt = Step::Done;  ///< Failed: the step
    std::string message;         ///< Failed: why
    /// The line a terminal shows for the event, without the port.
    [[nodiscard]] std::string text() const;
};

/// How one unit ended.
struct UnitOutcome {
    bool provisioned = false;
    bool interrupted = false;
    /// No modem answered: nothing was tried, and nothing is recorded.
    bool noModem = false;
    Step step = Step::Done;
    std::string message;
    std::optional<std::size_t> row;  ///< the units file's row, when one was taken
    Record record;
};

/// How a unit ended in one word, as the record, the command line and the window say
/// it: "provisioned" (saved on the modem, even when what came after was
/// interrupted), else "interrupted" or "failed".
std::string_view outcomeName(const UnitOutcome& outcome);

/// The rows of the units file, shared by every port of a run: a row tied to a serial
/// number goes to that modem, the others go in order to the modems that come. A row
/// whose unit failed is given back for the next modem. With a units file named, the
/// record decides too: a row is taken only when the record's claim on it succeeds
/// (RecordStore::claim), so that stations sharing a record never give one row twice,
/// and a row on record as provisioned is not given again unless `again`. Safe to use
/// from any thread.
class UnitPool {
public:
    /// `endless`: the run has no units file; every modem gets the one row (the
    /// template alone) and the units never run out. `unitsName`: the units file's
    /// name on record; empty: the record is not asked.
    explicit UnitPool(UnitsFile units, bool endless = false, std::string unitsName = {},
                      bool again = false);

    /// The row for the modem with `serial`, taken (claimed in `store` as well); a
    /// message saying why there is none.
    Result<UnitRow> take(const std::string& serial, RecordStore& store);
    /// A taken row whose unit failed: it can be taken again.
    Result<void> giveBack(std::size_t row, RecordStore& store);
    /// A taken row whose unit was provisioned.
    Result<void> finish(std::size_t row, RecordStore& store);
    /// Rows neither taken nor finished; 1 for an endless pool.
    [[nodiscard]] std::size_t left() const;
    [[nodiscard]] std::size_t total() const;
    [[nodiscard]] bool endless() const { return m_endless; }

private:
    /// Claims row `i` on record; false when the record holds it (it is then marked so).
    Result<bool> claim(std::size_t i, const std::string& serial, RecordStore& store);

    bool m_endless;
    std::string m_unitsName;
    bool m_again;
    mutable std::mutex m_mutex;
    std::vector<UnitRow> m_rows;
    std::vector<int> m_state;  // 0 free, 1 taken, 2 finished, 3 held on record
};

/// What every port of a run shares.
struct StationJob {
    SettingsFile templ;
    std::string templateName;
    std::string templateSha256;
    /// The units file's name, under which the record claims its rows; empty when the
    /// run has no units file.
    std::string unitsName;
    /// Provision a serial number, or give a units row, that the record says was
    /// provisioned.
    bool again = false;
    std::string station;  ///< host name
    std::string version;
    /// The time now in UTC, as records hold it; the system clock when not set.
    std::function<std::string()> clock;
    /// Where the USB sockets' links are, by which a record names a port's slot.
    std::filesystem::path byPathDir = kSerialByPathDir;
};

/// The provisioning of one port. Lives on the thread whose pump it runs; stop() may
/// be called from any thread.
class PortRun {
public:
    using Listener = std::function<void(const PortEvent&)>;
    using Finished = std::function<void(const UnitOutcome&)>;

    /// `port`, `pump`, `store` and `pool` belong to the caller and outlive the run;
    /// `window` receives the communication window's lines.
    PortRun(SerialPort& port, EventPump& pump, Window& window, PortNames names, PcLine line,
            const StationJob& job, RecordStore& store, UnitPool& pool);

    /// The 100 ms tick; the caller routes its pump's tick here. A stop asked for
    /// from another thread becomes the channel's cancel here, on the port's thread.
    void tick();

    void setListener(Listener listener) { m_listener = std::move(listener); }
    void setFinished(Finished finished) { m_finished = std::move(finished); }

    /// Opens the port and provisions one unit (loop: one unit after another, each
    /// time the modem went away and the next one answered, until the rows run out or
    /// stop()). Closes the port at the end. Returns the outcome of each unit tried.
    std::vector<UnitOutcome> run(bool loop);

    /// Asks the run to end at its next wait (any thread: the flag is atomic and the
    /// pump's next pass sees it). A "+++" probe under way is not cut short by the
    /// first stop: it waits for the modem's "OK" and sends it out of command mode
    /// again; a second stop ends it at once.
    void stop() {
        ++m_stops;
        m_stop = true;
    }

    /// One unit on the open port: identification to record.
    UnitOutcome provisionOne();

private:
    void report(PortEvent event);
    UnitOutcome failed(UnitOutcome outcome, Step step, std::string message);
    /// Opens the port with the line's settings; false when it cannot be opened.
    Result<void> open();
    /// Probes the modem: true when it answered "+++" (it is then sent out of command
    /// mode again).
    bool present();
    /// Waits `ticks` ticks of the pump, inside an exchange.
    void pause(std::uint8_t ticks);
    void finishRecord(UnitOutcome& outcome);
    bool stopping();
    /// The register writes of `steps`, then "ATWR" and "ATCN". `sent` gets the key of
    /// each write the modem answered OK; `saved` is set once it answered OK to "ATWR".
    Outcome writeUnit(const std::vector<const FieldRow*>& steps, const std::string& serial,
                      const std::string& unit, std::vector<std::string>& sent, bool& saved);

    Window& m_window;
    /// The port's name with a COM name resolved, where its slot is looked up.
    std::string m_path;
    Core m_core;
    PcLine m_line;
    const StationJob& m_job;
    RecordStore& m_store;
    UnitPool& m_pool;
    Listener m_listener;
    Finished m_finished;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_stops{0};
    /// A "+++" probe (and the "ATCN" after its "OK") is under way.
    std::atomic<bool> m_probing{false};
};

/// The UTC time now, as records hold it: "2026-12-16T11:20:40Z".
std::string utcNow();

}  // namespace vextan::station
