/*
 * Carries one modem command from the argument list to an exit code. runCommandLine() parses the
 * arguments and builds a Session, whose run() applies the line settings, dispatches the command
 * and closes the connection. The command methods here check files and typed text first, then
 * connect, hand the modem work to m_core.run() as a lambda and turn its Outcome into a code with
 * exitCode(). Results go to the output stream, failures and notices to the error stream. The field
 * selection, last failure and first signal are kept as members between these steps.
 */
#include "cli/session.h"

#include <optional>
#include <utility>

#include "cli/help.h"
#include "cli/settings_form.h"
#include "link/cp1252.h"
#include "link/field_rules.h"
#include "procedures/at_console.h"
#include "procedures/procedures.h"
#include "procedures/safe_commands.h"
#include "recovery/recovery.h"
#include "registers/failure_text.h"
#include "registers/panel_items.h"
#include "registers/registers.h"

namespace vextan::cli {

namespace {

constexpr std::string_view kProgram = "vextan-cli: ";

}  // namespace

// The options are moved away, so the window reads verbose from m_options, and the core takes the
// window. Members are initialised in the order the class declares them, not the order of this
// list, so the declarations must keep the options before the window and the window before the
// core.
Session::Session(SerialPort& port, EventPump& pump, PortNames names, Options options,
                 std::ostream& out, std::ostream& err)
    : m_options(std::move(options)),
      m_out(out),
      m_err(err),
      m_window(err, m_options.verbose),
      m_core(port, pump, m_window, std::move(names)) {}

int Session::usage(const std::string& message) {
    m_err << kProgram << consoleTextUtf8(message) << std::endl;
    return kExitUsage;
}

int Session::run() {
    m_core.startUp();
    m_core.connection.setLine(m_options.line);
    // Line settings that cannot be used end as a usage error before any command tries to open the
    // port.
    if (const auto settings = m_core.connection.settings(); !settings) {
        return usage(settings.error());
    }

    const int code = runCommand();
    (void)m_core.guarded([this] { m_core.connection.close(); });
    // Flushed before the notice below, so results already produced come out ahead of it when both
    // streams share a terminal.
    m_out.flush();
    // A signal that came too late to end the command leaves its result standing.
    if (m_signal != 0 && code == kExitSignalBase + m_signal) {
        m_err << kProgram << interruptedLine() << std::endl;
    }
    return code;
}

// Keeps the first signal for the exit code but passes on each request to cancel, so a repeated
// signal asks the channel again.
void Session::interrupt(int signalNumber) {
    if (m_signal == 0) m_signal = signalNumber;
    m_core.channel.requestCancel();
}

// If the channel took the modem out of command mode after the cancel, the text follows the mode it
// was in before that. Otherwise it follows the mode the modem is in now. In both cases an unsaved
// write gets its own wording, because settings were already sent.
std::string Session::interruptedLine() const {
    if (const auto left = m_core.channel.leftAfterCancel()) {
        if (*left == ModemMode::Unsaved) {
            return "interrupted while writing: the settings sent so far are not saved; the "
                   "modem was sent out of command mode";
        }
        return "interrupted: the modem was sent out of command mode; nothing was changed";
    }
    switch (m_core.channel.modemMode()) {
        case ModemMode::Data:
            return "interrupted: the modem was not in command mode; nothing was changed";
        case ModemMode::Command:
            return "interrupted: the modem is still in command mode and leaves it by itself "
                   "after its time-out";
        case ModemMode::Unsaved:
            return "interrupted while writing: the settings sent so far are not saved, and the "
                   "modem is still in command mode and leaves it by itself after its time-out";
        case ModemMode::Leaving:
            return "interrupted while the modem was leaving command mode";
    }
    return "interrupted";
}

// Both force commands share runForce(), which tells them apart by the command again. The return
// after the switch is reached only by a value that no case names.
int Session::runCommand() {
    switch (m_options.command) {
        case Command::Read:
            return runRead();
        case Command::Write:
            return runWrite();
        case Command::Restore:
            return runRestore();
        case Command::ForceRs485:
        case Command::ForceRs422:
            return runForce();
        case Command::Discover:
            return runDiscover();
        case Command::Verify:
            return runVerify();
        case Command::At:
            return runAt();
        case Command::Identify:
            return runIdentify();
        case Command::Export:
            return runExport();
        case Command::Plan:
            return runPlan();
        case Command::Apply:
            return runApply();
    }
    return kExitUsage;
}

// The order of the tests sets the priority: a cancel first, then the port, then the modem. A
// completed outcome still gives the port code when the connection is gone. The method is const yet
// records the failure, so m_failure has to be mutable.
int Session::exitCode(const Outcome& outcome) const {
    if (outcome.kind() == Outcome::Kind::Cancelled) return kExitSignalBase + m_signal;
    if (!outcome) m_failure = outcome;
    if (outcome.kind() == Outcome::Kind::PortFailed || !m_core.connection.Connected()) {
        if (m_core.connection.lost()) {
            m_err << "error: " << consoleText("COM port lost: " + m_core.connection.lossReason())
                  << std::endl;
        }
        return kExitPort;
    }
    if (outcome) return kExitSuccess;
    // The port's own failures have their line already (the error box, the lost
    // port); a modem's never does.
    m_err << failureLine(outcome) << std::endl;
    if (const std::string unsaved = unsavedNotice(outcome); !unsaved.empty())
        m_err << consoleText(unsaved) << std::endl;
    return kExitModem;
}

// A success leaves the modem out of command mode, so runWrite() can compare and check the file
// afterwards without holding the modem there.
Outcome Session::identify() {
    m_core.channel.enterCommandMode(false);
    Outcome identified = identifyModem(m_core);
    // A modem may answer and still report no known family; that becomes a failure of ATHV carrying
    // the reply, which also makes the branch below send it out of command mode.
    if (identified && !isFamily(m_core.modemFamily))
        identified = Outcome::modemFailed("ATHV", m_core.channel.replyLine());
    if (!identified) {
        // A modem that answered, even with no hardware version, is still in command
        // mode: it is sent out of it at once rather than after its time-out.
        if (identified.kind() == Outcome::Kind::ModemFailed && identified.reply())
            (void)m_core.channel.leaveCommandMode();
        return identified;
    }
    if (!m_core.channel.exitCommandMode()) return Outcome::modemFailed("ATCN", std::nullopt);
    return Outcome::completed();
}

bool Session::connect() {
    // Starts as false, so an open that guarded() cuts short counts as not opened.
    bool open = false;
    (void)m_core.guarded([this, &open] { open = m_core.connection.open(); });
    return open;
}

// Nothing is printed unless the whole read succeeded, so the output never holds part of a panel.
int Session::runRead() {
    if (!connect()) return kExitPort;
    const int code = exitCode(m_core.run([this] { return readSettings(m_core); }));
    if (code != kExitSuccess) return code;
    if (m_options.json) {
        const Result<std::string> file = settingsFileText(m_core);
        if (!file) {
            // The modem answered something that no settings file can hold; written,
            // the file would be refused by `write`.
            m_err << kProgram << "the modem's settings cannot go into a settings file: "
                  << consoleTextUtf8(file.error()) << std::endl;
            return kExitModem;
        }
        m_out << *file;
    } else {
        m_out << settingsText(m_core);
    }
    return code;
}

// Reads, parses and checks in that order and stops at the first error. Parse and check errors get
// the file's name put in front.
Result<SettingsFile> Session::checkedFile() const {
    const Result<std::string> text = readSettingsFile(m_options.file);
    if (!text) return fail(text.error());
    Result<SettingsFile> file = parseSettingsFile(*text);
    if (!file) return fail(m_options.file + ": " + file.error());
    // Everything that can be wrong with the file is found before the port opens.
    if (const Result<void> checked = checkSettingsFile(*file); !checked) {
        return fail(m_options.file + ": " + checked.error());
    }
    return file;
}

// Identifies the modem, compares families, loads the file and checks the commands, and only then
// writes. Each step returns early, so a refusal by any of these checks comes before the first
// setting is sent.
int Session::runWrite() {
    const Result<SettingsFile> checked = checkedFile();
    if (!checked) return usage(checked.error());
    const SettingsFile& file = *checked;
    const std::int32_t family = file.family;
    // Limits the command check, the write and a following verification to the file's own selection
    // of fields.
    m_only = fileSelection(file);

    if (!connect()) return kExitPort;
    const Outcome outcome = m_core.run([&] {
        if (Outcome identified = identify(); !identified) return identified;
        if (m_core.modemFamily != family) {
            return Outcome::refused(
                {}, m_options.file + " holds settings of the " + familyName(family) +
                        " family, but the modem is of the " + familyName(m_core.modemFamily) +
                        " family: nothing written");
        }
        // The modem's own channel list judges the file's channel once more.
        if (const Result<void> loaded = loadSettings(file, m_core); !loaded) {
            return Outcome::refused({},
                                    m_options.file + ": " + loaded.error() + ": nothing written");
        }
        showPanel(m_core, family);
        if (Outcome safe = checkCommands(m_core, false, m_only); !safe) {
            return Outcome::refused(safe.field(), m_options.file + ": " + safe.message());
        }
        return writeSettings(m_core, m_only);
    });
    // A refusal is no modem failure, so it is kept away from exitCode(). The completed outcome
    // passed instead only tests for a cancel-free, still open connection: a lost port gives the
    // port code, otherwise the refusal is reported as a usage error.
    if (outcome.kind() == Outcome::Kind::Refused) {
        const int code = exitCode(Outcome::completed());
        return code == kExitSuccess ? usage(outcome.message()) : code;
    }
    const int code = exitCode(outcome);
    // Verification reuses the open connection and the selection in m_only, and runs only after a
    // successful write.
    if (code != kExitSuccess || !m_options.verify) return code;
    return verifyModem();
}

// The file is adopted into the core before connecting, so one that does not fit is reported
// without opening the port.
int Session::runVerify() {
    const Result<SettingsFile> checked = checkedFile();
    if (!checked) return usage(checked.error());
    m_only = fileSelection(*checked);
    // The file stands in for the panel of a read: Verify Settings identifies the
    // modem itself and refuses one of another family.
    if (const Result<void> adopted = adoptSettingsFile(*checked, m_core); !adopted) {
        return usage(m_options.file + ": " + adopted.error());
    }
    if (!connect()) return kExitPort;
    return verifyModem();
}

// Needs an open connection, m_only set and the file's values in the core, as runWrite() and
// runVerify() leave them. Any difference gives the modem code although the comparison itself
// completed.
int Session::verifyModem() {
    // Stays empty if the run ends before the lambda fills it. The early returns on refusal and
    // failure come before its first use.
    std::optional<Verification> verification;
    const Outcome outcome = m_core.run([&] {
        // A console has no communication window: the differences go to standard output.
        verification = verifySettings(m_core, m_only, "standard output");
        return verification->outcome;
    });
    if (outcome.kind() == Outcome::Kind::Refused) {
        // A modem of another family than the file's; the message box told which.
        const int code = exitCode(Outcome::completed());
        return code == kExitSuccess ? kExitUsage : code;
    }
    const int code = exitCode(outcome);
    if (code != kExitSuccess) return code;
    for (const std::string& line : verification->differences) {
        m_out << consoleText(line) << "\n";
    }
    // Fields that could not be compared are only notices: they go to the error stream and leave
    // the exit code alone.
    for (const std::string& line : verification->notVerifiable) {
        m_err << consoleText(line) << std::endl;
    }
    return verification->differences.empty() ? kExitSuccess : kExitModem;
}

int Session::runRestore() {
    if (!connect()) return kExitPort;
    return exitCode(m_core.run([this] {
        // A read first, as in the window: the fields that a restore writes as
        // they stand (flow control) then hold the modem's own values.
        if (Outcome read = readSettings(m_core); !read) return read;
        return restoreFactorySettings(m_core);
    }));
}

int Session::runForce() {
    // Only the two force commands are dispatched here, so whatever is not RS485 means RS422.
    const InterfaceMode mode =
        m_options.command == Command::ForceRs485 ? InterfaceMode::RS485 : InterfaceMode::RS422;
    if (!connect()) return kExitPort;
    return exitCode(m_core.run([&] { return forceInterfaceMode(m_core, mode, m_options.family); }));
}

int Session::runDiscover() {
    if (!connect()) return kExitPort;
    bool found = false;
    DiscoveryProgress progress;
    // Attempts are reported when progress display is on or --verbose was given; otherwise the
    // callback stays empty.
    if (m_progress || m_options.verbose) {
        progress.attempt = [this](const DiscoveryAttempt& attempt) {
            m_err << attempt.text() << std::endl;
        };
    }
    const int code = exitCode(m_core.run([&] {
        const Discovery discovery = discoverLineSettings(m_core, progress);
        found = discovery.found;
        return discovery.outcome;
    }));
    // The line settings can be found and a later step still fail. Baud rate and parity are then
    // printed without the modem's settings, under the failure's code. After a port failure nothing
    // is printed.
    if (found && code != kExitPort) {
        const PcLine& line = m_core.connection.line();
        m_out << "PC Baud Rate: " << line.baud << "\n"
              << "PC Parity: " << line.parity << "\n";
        if (code == kExitSuccess) m_out << settingsText(m_core);
    }
    return code;
}

int Session::runAt() {
    // Every command is judged before the port opens: a bad one sends nothing at all.
    std::vector<std::string> commands;
    // Typed text is UTF-8 and is converted to Windows-1252 before it is judged, so the refusal
    // check sees the bytes that would be sent. One bad command drops the whole list.
    for (const std::string& typed : m_options.commands) {
        std::string command;
        std::string refused;
        if (!utf8ToCp1252(typed, command))
            refused = "The command holds a character the modem cannot take; nothing was sent.";
        else
            refused = AtConsole::refusal(command);
        if (!refused.empty()) return usage("at " + typed + ": " + refused);
        commands.push_back(std::move(command));
    }
    if (!connect()) return kExitPort;
    AtConsole console(m_core);
    const Outcome outcome = m_core.run([&] {
        for (const std::string& command : commands) {
            ConsoleExchange exchange;
            Outcome sent = console.send(command, exchange);
            // The reply is printed before the outcome is tested, so the answer to a failed command
            // shows too. The flush brings each reply out before the next command is sent.
            if (exchange.reply) {
                m_out << consoleText(*exchange.reply) << "\n";
                m_out.flush();
            }
            if (!sent) {
                // After "ERROR" the modem is still in command mode: it leaves it now.
                (void)console.leave();
                return sent;
            }
        }
        // Reached only when all commands went through; a failure to leave command mode then
        // becomes the result.
        return console.leave();
    });
    // The console has its own wording for modem failures, so this branch bypasses exitCode() and
    // must record m_failure itself. Cancels and port failures still take the common path.
    if (outcome.kind() == Outcome::Kind::ModemFailed && m_core.connection.Connected()) {
        m_failure = outcome;
        m_err << "error: " << consoleText(AtConsole::failure(outcome)) << std::endl;
        return kExitModem;
    }
    return exitCode(outcome);
}

int Session::runIdentify() {
    if (!connect()) return kExitPort;
    const int code = exitCode(m_core.run([this] { return identify(); }));
    if (code != kExitSuccess) return code;
    const nlohmann::ordered_json panel = settingsJson(m_core);
    nlohmann::ordered_json identity;
    // The panel is const, and nlohmann's const operator[] must not be given a missing key, so
    // contains() comes first. Keys the panel lacks are left out, and the ordered type keeps this
    // sequence.
    for (const char* key : {"family", "series", "model"}) {
        if (panel.contains(key)) identity[key] = panel[key];
    }
    m_out << identity.dump() << "\n";
    return code;
}

// Help is answered first and bad arguments next, both before a session exists, so neither touches
// the port.
int runCommandLine(const std::vector<std::string>& args, SerialPort& port, EventPump& pump,
                   const PortNames& names, const TickHook& hookTick, std::ostream& out,
                   std::ostream& err, const Console& console) {
    const Parsed parsed = parseArguments(args);
    if (parsed.help) {
        out << commandUsage(parsed.helpCommand).value_or(usageText());
        return kExitSuccess;
    }
    if (!parsed.options) {
        err << usageError(parsed.error, parsed.command);
        return kExitUsage;
    }
    Session session(port, pump, names, *parsed.options, out, err);
    session.showProgress(console.errIsTerminal);
    // The hooks hold a reference to the local session. They are emptied again after run(), before
    // the session is destroyed, so that a late tick or signal cannot reach it.
    hookTick([&session] { session.tick(); });
    // The interrupt hook is optional, and calling an empty std::function would throw, hence the
    // test here and again after the run.
    if (console.hookInterrupt) {
        console.hookInterrupt([&session](int signal) { session.interrupt(signal); });
    }
    const int code = session.run();
    if (console.hookInterrupt) console.hookInterrupt({});
    hookTick({});
    return code;
}

}  // namespace vextan::cli
