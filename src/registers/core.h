#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "link/command_channel.h"
#include "link/connection.h"
#include "registers/fields.h"
#include "registers/modem_settings.h"
#include "registers/outcome.h"

namespace vextan {

/// Everything the procedures share: the command channel, the PC connection, the
/// window, what the last identification found and the settings of each family. One
/// per window (or per command-line run); the front end owns the port, the pump, the
/// window and any view, and outlives it.
///
/// The settings are values (ModemSettings): `settings` for the identified modem, one
/// more per family that a read, a file or a broadcast button touched. A front end
/// without a window keeps them so; the window adds its panels as a view, which shows
/// every change and gives back what the operator edited (takePanel).
class Core {
public:
    /// A front end without a window: the command line, the station, a binding.
    Core(SerialPort& port, EventPump& pump, Window& window, PortNames names);
    /// The window: `view` holds its panels and controls by name.
    Core(SerialPort& port, EventPump& pump, Window& window, Fields& view, PortNames names);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    /// What the main window's create handler sets: no modem identified, the PC line
    /// "COM1", "9600", "NONE", "NONE" (shown), the broadcast captions.
    void startUp();

    /// Runs an entry point from the event loop that talks to the modem: refused
    /// (returns false, runs nothing) while another exchange runs; an error of the port
    /// layer ends it and is shown in the error box. Returns whether `f` ran to its end.
    template <class F>
    bool exchange(F&& f) {
        ExchangeGuard guard(channel);
        if (!guard) return false;
        return guarded(std::forward<F>(f));
    }

    /// Runs a procedure from the event loop that talks to the modem and returns how
    /// it ended. While another exchange runs it is refused and runs nothing. An error
    /// of the port layer ends it, is shown in the error box and makes it PortFailed;
    /// so does a device lost meanwhile, with the port's reason for the loss. A cancel
    /// requested meanwhile (CommandChannel::requestCancel) ends it at its next wait,
    /// quietly, as Cancelled; a modem left in command mode is sent out of it
    /// (CommandChannel::leaveCommandMode).
    template <class F>
    Outcome run(F&& f) {
        ExchangeGuard guard(channel);
        if (!guard) return Outcome::refused({}, "another exchange with the modem is running");
        const std::uint32_t losses = connection.losses();
        try {
            Outcome outcome = std::forward<F>(f)();
            if (connection.losses() != losses) return Outcome::portFailed(connection.lossReason());
            return outcome;
        } catch (const Cancelled&) {
            return leaveAfterCancel(losses);
        } catch (const std::exception& e) {
            window.errorBox(errorBoxText(e.what()));
            // A lost device is the cause of what the port layer then refuses.
            if (connection.losses() != losses) return Outcome::portFailed(connection.lossReason());
            return Outcome::portFailed(e.what());
        }
    }

    /// Runs an entry point that is not an exchange (Connect, Disconnect): an error of
    /// the port layer is shown in the error box; a cancel ends it quietly. Returns
    /// whether `f` ran to its end.
    template <class F>
    bool guarded(F&& f) {
        try {
            std::forward<F>(f)();
            return true;
        } catch (const Cancelled&) {
            return false;
        } catch (const std::exception& e) {
            window.errorBox(errorBoxText(e.what()));
            return false;
        }
    }

    CommandChannel channel;
    Connection connection;

    /// The end of a cancelled procedure (run): the modem is sent out of command mode; an
    /// error of the port layer meanwhile is shown and makes the outcome PortFailed.
    Outcome leaveAfterCancel(std::uint32_t losses);

    Window& window;
    /// The window's panels and controls, which show what the core holds; null for a
    /// front end without a window.
    Fields* const view;

    /// 0 until a modem is identified, then 24, 868 or 920.
    std::int32_t modemFamily = 0;
    /// 0 until a 2.4 GHz modem is identified, then its series 1, 2 or 3.
    std::uint8_t modemSeries = 0;

    /// The settings of the identified modem: what Read and Verify fill and what
    /// Write, Restore and the settings files take. The panel of its family shows
    /// them.
    ModemSettings settings;

    /// The family whose settings are shown (a Read or a settings file showed them;
    /// in the window, whose panel is visible): Write and Restore need one. 0 before.
    [[nodiscard]] std::int32_t shownFamily() const;
    /// Shows the settings of `family` (0: none), and its panel in the window.
    void showFamily(std::int32_t family);

    /// The settings of `family` as they stand: the identified modem's, or what a read,
    /// a file or a broadcast button last put there; in the window, as its panel shows
    /// them (the operator's edits included). With the lists of `series`.
    [[nodiscard]] ModemSettings panel(std::int32_t family, std::uint8_t series = 0) const;
    /// Keeps `values` as the settings of their family (the identified modem's when it
    /// is that family) and returns them as kept. Shows nothing.
    ModemSettings& keep(ModemSettings values);
    /// Shows register `key` of `values` in the window; every register and the model
    /// for an empty key.
    void show(const ModemSettings& values, std::string_view key = {}) const;
    /// Shows register `key` of the identified modem's settings, as show(settings, key).
    void show(std::string_view key = {}) const { show(settings, key); }

    /// Makes `settings` the identified family's, with the window's edits in it: before
    /// a procedure takes them.
    void takePanel();

private:
    std::map<std::int32_t, ModemSettings> m_otherFamilies;
    std::int32_t m_shownFamily = 0;
};

}  // namespace vextan
