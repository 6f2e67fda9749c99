/*
 * Runs the commands that deal with two modems: comparing settings, making one modem match another,
 * and testing the link between them. The parser turns the arguments into options or an error
 * message, and a Run carries the options out over two ModemEnd objects that share one event pump,
 * one tick and one interrupt. An end has to be prepared before it is connected, and read before it
 * is written, because writing uses the family that the read identified. Reports go to standard
 * output, messages to standard error, and the outcome becomes an exit code.
 */
#include "cli/two_port.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "cli/arguments.h"
#include "cli/console_window.h"
#include "cli/help.h"
#include "link/field_rules.h"
#include "link/numbers.h"
#include "link/text.h"
#include "link_test/report.h"
#include "link_test/runner.h"
#include "pairing/compare.h"
#include "procedures/procedures.h"
#include "procedures/safe_commands.h"
#include "registers/failure_text.h"
#include "registers/panel_items.h"
#include "registers/settings_file.h"

namespace vextan::cli {

namespace {

constexpr std::string_view kProgram = "vextan-cli: ";
// Marks an operand of compare as a port: "port:COM3" is the port COM3, while an operand without
// the prefix is the path of a settings file.
constexpr std::string_view kPortPrefix = "port:";
constexpr std::size_t kKeyDigits = 32;
/// The largest key file read: 32 digits and a line end, with room for blanks.
constexpr std::size_t kMaxKeyFileBytes = 1024;
/// The link test that pair runs: 20 frames each way at 10 a second.
constexpr std::uint64_t kPairFrames = 20;

using Json = nlohmann::json;

// The length is compared first, so an empty text or one of 31 digits fails whatever its characters
// are.
bool isHexKey(std::string_view text) {
    return text.size() == kKeyDigits && numbers::allDigits(text, numbers::Base::Hex);
}

/// A number of an option ("20", "0.5"); none for any other text.
std::optional<double> number(const std::string& text) { return numbers::parseReal(text); }

/// One modem's end: its port with the procedures over it.
class ModemEnd {
public:
    // The port and the pump are held by reference and must outlive this object. Both ends of a run
    // are built over the same pump.
    ModemEnd(SerialPort& port, EventPump& pump, PortNames names, PcLine line, std::ostream& err,
             bool verbose)
        : m_port(port),
          m_line(std::move(line)),
          m_window(err, verbose),
          m_core(port, pump, m_window, std::move(names)) {}

    /// Sets the PC line; the message when a text of it names nothing.
    Result<LineSettings> prepare() {
        // setLine has to come before settings(), which judges the line just set. No port is opened
        // here, so a bad line is reported before any modem is touched.
        m_core.startUp();
        m_core.connection.setLine(m_line);
        return m_core.connection.settings();
    }
    bool connect() {
        // Stays false unless open() returns true inside the guarded call, so a call that ends
        // early counts as not connected.
        bool open = false;
        (void)m_core.guarded([this, &open] { open = m_core.connection.open(); });
        return open;
    }
    void disconnect() {
        (void)m_core.guarded([this] { m_core.connection.close(); });
    }

    /// Read Settings, and the panel as a settings object.
    Outcome read(Json& settings) {
        // The caller's object is replaced only when the read succeeded; after a failure it keeps
        // what it held. Going through text gives a plain Json whatever JSON type settingsJson
        // returns.
        Outcome outcome = m_core.run([this] { return readSettings(m_core); });
        if (outcome) settings = Json::parse(settingsJson(m_core).dump());
        return outcome;
    }

    /// Writes `settings` (of this modem's family) with Write Settings.
    Outcome write(const Json& settings, int series) {
        // Loading, checking and writing form one run, so a refusal at any step becomes the outcome
        // that exitCode() reports. Nothing reaches writeSettings unless the two steps before it
        // succeeded.
        return m_core.run([&] {
            SettingsFile file;
            file.json = settings;
            // The family comes from the modem and not from the JSON, which is why read() must have
            // succeeded on this end first. The series is the caller's, taken from the settings
            // read from this same modem.
            file.family = m_core.modemFamily;
            file.series = series;
            // Fills the core's panel from the JSON; writeSettings below takes its values from that
            // core.
            if (const Result<void> loaded = loadSettings(file, m_core); !loaded) {
                return Outcome::refused({}, loaded.error());
            }
            if (Outcome safe = checkCommands(m_core, false); !safe) return safe;
            return writeSettings(m_core);
        });
    }

    // Gives the run direct access to the channel and the connection, for the tick, the cancel
    // request and the link test.
    Core& core() { return m_core; }
    SerialPort& port() { return m_port; }
    [[nodiscard]] const std::string& name() const { return m_line.port; }

private:
    SerialPort& m_port;
    PcLine m_line;
    // Must stay declared before m_core, which is constructed from it: members are built in
    // declaration order and destroyed in reverse.
    ConsoleWindow m_window;
    Core m_core;
};

/// A settings file, checked whole; the message naming the file when refused.
Result<Json> settingsOfFile(const std::string& path) {
    // Three stages, each of which can refuse: reading, parsing, and checking the content. The read
    // error is passed on as it is, while the two later messages get the path in front, so that
    // with two files the user can tell which one is meant.
    const Result<std::string> text = readSettingsFile(path);
    if (!text) return fail(text.error());
    Result<SettingsFile> file = parseSettingsFile(*text);
    if (!file) return fail(path + ": " + file.error());
    if (const Result<void> checked = checkSettingsFile(*file); !checked) {
        return fail(path + ": " + checked.error());
    }
    return file->json;
}

// One two-port command from its options to its exit code. m_a is the first port or operand and m_b
// the second; for pair, m_a is the reference and m_b the modem made to match it.
class Run {
public:
    // The options and the console are kept as references, so both must outlive the run.
    Run(const TwoPortOptions& options, SerialPort& a, SerialPort& b, EventPump& pump,
        const PortNames& names, std::ostream& out, std::ostream& err, const TwoPortConsole& console)
        : m_options(options),
          m_out(out),
          m_err(err),
          m_console(console),
          m_pump(pump),
          m_a(a, pump, names, options.first, err, options.verbose),
          m_b(b, pump, names, options.second, err, options.verbose) {}

    // One timer drives both channels, also while only one of them is waiting for a reply.
    void tick() {
        m_a.core().channel.onTick();
        m_b.core().channel.onTick();
    }

    void interrupt(int signal) {
        // Only the first signal counts, because its number becomes the exit code; later ones
        // change nothing.
        if (m_signal != 0) return;
        m_signal = signal;
        // Both channels are asked, since the command may be waiting on either one. A link test
        // notices the interrupt through m_signal instead, by way of its stopRequested hook.
        m_a.core().channel.requestCancel();
        m_b.core().channel.requestCancel();
    }

    int run() {
        int code = kExitUsage;
        switch (m_options.command) {
            case TwoPortCommand::Compare:
                code = runCompare();
                break;
            case TwoPortCommand::Pair:
                code = runPair();
                break;
            case TwoPortCommand::LinkTest:
                code = runLinkTest();
                break;
        }
        // The one place where the ports are closed: the commands return early from many points and
        // leave the closing to this step. It covers an end that was never opened too.
        m_a.disconnect();
        m_b.disconnect();
        m_out.flush();
        return code;
    }

private:
    // Also serves refusals found only after the modems were read, such as two different families,
    // so exit code 2 does not mean that no port was opened.
    int usage(const std::string& message) {
        m_err << kProgram << consoleTextUtf8(message) << std::endl;
        return kExitUsage;
    }

    // Turns an outcome into an exit code and writes the line that explains it. The order of the
    // tests matters: cancelled, then port lost, then success, then a failure of the modem.
    int exitCode(const Outcome& outcome, ModemEnd& end) {
        if (outcome.kind() == Outcome::Kind::Cancelled) {
            m_err << kProgram << "interrupted" << std::endl;
            // SIGINT is signal 2 and gives 130.
            return kExitSignalBase + m_signal;
        }
        // Tested before success: an outcome that went well still gives the port code if the
        // connection is gone by now. No line is written here for this case.
        if (outcome.kind() == Outcome::Kind::PortFailed || !end.core().connection.Connected()) {
            return kExitPort;
        }
        if (outcome) return kExitSuccess;
        // The port name tells the user which of the two modems failed.
        m_err << failureLine(outcome) << " (" << consoleTextUtf8(end.name()) << ")" << std::endl;
        if (const std::string unsaved = unsavedNotice(outcome); !unsaved.empty())
            m_err << consoleText(unsaved) << std::endl;
        return kExitModem;
    }

    /// Applies both ends' PC settings (only those of the ends in use).
    bool prepared(bool first, bool second, int& code) {
        // Stops at the first end whose line is refused. `code` is set only in that case, so the
        // caller's initial value survives a success.
        for (auto [use, end] : {std::pair{first, &m_a}, std::pair{second, &m_b}}) {
            if (!use) continue;
            if (const auto settings = end->prepare(); !settings) {
                code = usage(settings.error());
                return false;
            }
        }
        return true;
    }

    /// Reads the modem of `end` after connecting it; the exit code when it failed.
    std::optional<int> readModem(ModemEnd& end, Json& settings) {
        // An empty result means success, so callers return at once when there is a value. The port
        // stays open afterwards for the steps that follow.
        if (!end.connect()) return kExitPort;
        const int code = exitCode(end.read(settings), end);
        if (code != kExitSuccess) return code;
        return std::nullopt;
    }

    int runCompare() {
        // Each operand is a file or a port independently of the other, so file with file, file
        // with port and port with port all take the same path. With two files no port is opened.
        const bool portA = m_options.operandA.starts_with(kPortPrefix);
        const bool portB = m_options.operandB.starts_with(kPortPrefix);
        Json first;
        Json second;
        // Files are checked whole before a port opens.
        for (auto [isPort, operand, settings] : {std::tuple{portA, &m_options.operandA, &first},
                                                 std::tuple{portB, &m_options.operandB, &second}}) {
            if (isPort) continue;
            const Result<Json> file = settingsOfFile(*operand);
            if (!file) return usage(file.error());
            *settings = *file;
        }
        int code = kExitSuccess;
        if (!prepared(portA, portB, code)) return code;
        if (portA) {
            if (const auto failed = readModem(m_a, first)) return *failed;
        }
        if (portB) {
            if (const auto failed = readModem(m_b, second)) return *failed;
        }
        // From here on it makes no difference whether a side came from a file or a modem.
        const pairing::Comparison comparison = pairing::compareSettings(first, second);
        m_out << pairing::comparisonTable(comparison, m_options.operandA, m_options.operandB)
              << "\n"
              << pairing::comparisonVerdict(comparison);
        // Settings that do not let the modems talk give exit code 1, so a script can tell them
        // from bad usage (2) and a lost port (3).
        return comparison.canTalk() ? kExitSuccess : kExitModem;
    }

    /// The key of --key or --key-file: 32 hex digits in upper case. The messages
    /// never quote it.
    Result<std::optional<std::string>> key() const {
        // There are three results: an error, an empty optional when no key was given, and the key
        // itself. runPair needs the middle one to tell "no key" from "bad key".
        if (m_options.key) {
            if (!isHexKey(*m_options.key)) return fail("--key must be 32 hex digits");
            return std::optional<std::string>(text::upper(*m_options.key));
        }
        if (!m_options.keyFile) return std::optional<std::string>();
        const std::string& path = *m_options.keyFile;
        // The settings files' guards: a regular file, read without waiting, up to a
        // cap far above a key's 32 digits and line end.
        const Result<std::string> text = readGuardedFile(path, kMaxKeyFileBytes, "key file");
        if (!text) return fail("--key-file: " + text.error());
        std::string digits = *text;
        // Blanks and line ends around the digits are dropped. With two leading spaces and a final
        // newline, first is 2 and last is 33, so 33 - 2 + 1 = 32 characters remain. A file of
        // blanks only gives an empty text, which the length check refuses.
        const auto first = digits.find_first_not_of(" \t\r\n");
        const auto last = digits.find_last_not_of(" \t\r\n");
        digits =
            first == std::string::npos ? std::string() : digits.substr(first, last - first + 1);
        if (!isHexKey(digits)) {
            return fail("the key file " + path + " must hold 32 hex digits and nothing else");
        }
        return std::optional<std::string>(text::upper(digits));
    }

    int runPair() {
        // The key is checked before any port opens, so a mistyped one costs no contact with the
        // modems.
        const auto givenKey = key();
        if (!givenKey) return usage(givenKey.error());
        int code = kExitSuccess;
        if (!prepared(true, true, code)) return code;
        Json first;
        Json second;
        // Both modems are read before either is written, so the checks on family and encryption
        // can still refuse with both unchanged.
        if (const auto failed = readModem(m_a, first)) return *failed;
        if (const auto failed = readModem(m_b, second)) return *failed;
        const std::int32_t family = first.value("family", 0);
        if (second.value("family", 0) != family) {
            return usage(m_b.name() + " holds a " + familyName(second.value("family", 0)) +
                         " modem and " + m_a.name() + " a " + familyName(family) +
                         " modem: modems of two families cannot talk; nothing written");
        }
        // The type is tested first because value() with an integer default throws when the field
        // holds, say, a string. A missing or non-integer field counts as encryption off.
        const bool aes =
            first.value("ATEE", Json()).is_number_integer() && first.value("ATEE", 0) != 0;
        if (aes && !*givenKey) {
            return usage("AES encryption is on in " + m_a.name() +
                         ": give its key with --key or --key-file, since a modem never tells "
                         "its key; nothing written");
        }
        // Built from both readings: the first modem is the reference, and the result is what the
        // second one is given.
        Json target = pairing::matchedSettings(first, second);
        // A key cannot be read back or compared, so a given key is written to both ends; that is
        // the only way to know they hold the same one. Without a key the first modem is not
        // written at all.
        if (*givenKey) {
            target["ATKY"] = **givenKey;
            Json reference = first;
            reference["ATKY"] = **givenKey;
            code = exitCode(m_a.write(reference, first.value("series", 0)), m_a);
            // Returns before the second modem is written.
            if (code != kExitSuccess) return code;
        }
        // Uses the second modem's own series, not the reference's.
        code = exitCode(m_b.write(target, second.value("series", 0)), m_b);
        if (code != kExitSuccess) return code;

        // Both are read again: what counts is what the modems hold now.
        if (const auto failed = readModem(m_a, first)) return *failed;
        if (const auto failed = readModem(m_b, second)) return *failed;
        const pairing::Comparison comparison = pairing::compareSettings(first, second);
        // A write that reported success is not enough: the verdict rests on the fresh readings.
        if (!comparison.canTalk()) {
            m_out << pairing::comparisonVerdict(comparison);
            m_err << "error: after writing, the modems still differ in a field that must match"
                  << std::endl;
            return kExitModem;
        }
        m_out << m_b.name() << " now matches " << m_a.name() << " in the fields that must match"
              << (*givenKey ? "; the AES key was written to both" : "") << ".\n";
        // Matching settings do not prove that frames get through, so the exit code of pair is
        // finally that of this short link test. A duration of 0 leaves the frame count in charge.
        return linkTest(kPairFrames, 0);
    }

    int runLinkTest() {
        int code = kExitSuccess;
        if (!prepared(true, true, code)) return code;
        // The second port is not tried when the first cannot be opened.
        if (!m_a.connect() || !m_b.connect()) return kExitPort;
        return linkTest(m_options.count, m_options.duration);
    }

    /// The link test over both ports, open and in data mode.
    int linkTest(std::uint64_t count, double duration) {
        // After pair the ports are normally open already; an end that is no longer connected is
        // opened again.
        for (ModemEnd* end : {&m_a, &m_b}) {
            if (!end->core().connection.Connected() && !end->connect()) return kExitPort;
        }
        linktest::Settings settings;
        settings.count = count;
        // Seconds to microseconds: 1.5 becomes 1,500,000.
        settings.duration = static_cast<linktest::Micros>(duration * 1e6);
        // With neither a count nor a duration the test would have no end of its own, so it gets
        // 100 frames.
        if (count == 0 && duration == 0) settings.count = 100;
        settings.frameBytes = m_options.size;
        settings.ratePerSecond = m_options.rate;
        const auto line = m_a.core().connection.settings();
        // The line speed is taken from the first port; if its settings cannot be had, 9600 is
        // assumed.
        settings.lineBaud = line ? static_cast<std::uint32_t>(line->baudRate) : 9600;
        // The engine starts from the same clock that the hooks hand to the runner, so their times
        // can be compared.
        linktest::Engine engine(settings, m_console.clock());
        linktest::Hooks hooks;
        hooks.clock = m_console.clock;
        // Asked for while the test runs; interrupt() sets m_signal from the event thread's
        // callback.
        hooks.stopRequested = [this] { return m_signal != 0; };
        // Reports the bytes sent to each port to that port's own channel, so the counts of the two
        // ends stay apart.
        hooks.sentToA = [this](std::size_t n) { m_a.core().channel.bytesSent(n); };
        hooks.sentToB = [this](std::size_t n) { m_b.core().channel.bytesSent(n); };
        // The progress line overwrites itself, which only a terminal can show; with --json it is
        // left out as well.
        const bool live = m_console.errIsTerminal && !m_options.json;
        if (live) {
            hooks.progress = [this](const linktest::Report& report) {
                // The carriage return goes back to the start of the line and the escape sequence
                // erases to its end, so a shorter text leaves nothing of a longer one behind.
                m_err << "\r" << linktest::progressLine(report) << "\x1b[K" << std::flush;
            };
        }
        linktest::RunResult result;
        try {
            result = linktest::runLinkTest(
                engine, {m_a.port(), m_a.core().connection, m_b.port(), m_b.core().connection},
                m_pump, hooks);
        } catch (const std::exception& e) {
            // Ends the unfinished progress line, so that the error starts on a line of its own.
            if (live) m_err << "\n";
            m_err << "error: " << e.what() << std::endl;
            return kExitPort;
        }
        if (live) m_err << "\r" << linktest::progressLine(result.report) << "\x1b[K\n";
        // A test that was stopped or lost its port did not run its course, whatever its
        // counts so far say.
        const bool ok = result.end == linktest::RunEnd::Completed &&
                        linktest::passed(result.report, m_options.maxLoss);
        // The report is printed before the ending is examined, so a test that was stopped or lost
        // its port still shows the frames counted so far.
        if (m_options.json) {
            m_out << linktest::reportJson(result.report, m_a.name(), m_b.name(), ok);
        } else {
            m_out << linktest::reportText(result.report, m_a.name(), m_b.name());
        }
        // Flushed before any error line, which keeps the report ahead of the message when both
        // streams go to the same place.
        m_out.flush();
        if (result.end == linktest::RunEnd::PortLost) {
            m_err << "error: " << result.lostReason << std::endl;
            return kExitPort;
        }
        if (result.end == linktest::RunEnd::Stopped) {
            m_err << kProgram
                  << "interrupted: the link test was stopped; the report covers the "
                     "frames sent so far"
                  << std::endl;
            return kExitSignalBase + m_signal;
        }
        if (!ok) {
            char allowed[32];
            // %g prints the limit without padding, 0.5 as "0.5" and 5 as "5", while the measured
            // losses get one decimal.
            std::snprintf(allowed, sizeof allowed, "%g", m_options.maxLoss);
            char lossA[32];
            char lossB[32];
            std::snprintf(lossA, sizeof lossA, "%.1f", result.report.aToB.lossPercent());
            std::snprintf(lossB, sizeof lossB, "%.1f", result.report.bToA.lossPercent());
            m_err << "error: the link lost frames: " << lossA << "% from " << m_a.name() << " to "
                  << m_b.name() << ", " << lossB << "% back (at most " << allowed << "% allowed)"
                  << std::endl;
            return kExitModem;
        }
        return kExitSuccess;
    }

    const TwoPortOptions& m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    const TwoPortConsole& m_console;
    // Shared by both ends and the link test; the caller owns it.
    EventPump& m_pump;
    ModemEnd m_a;
    ModemEnd m_b;
    // 0 until the first interrupt, then that signal's number.
    int m_signal = 0;
};

// The words that select a two-port command; isTwoPortCommand and the parser both look them up
// here, so a new command needs an entry as well as a case in Run::run().
constexpr std::array<CommandName<TwoPortCommand>, 3> kCommands{
    {{"compare", TwoPortCommand::Compare},
     {"pair", TwoPortCommand::Pair},
     {"link-test", TwoPortCommand::LinkTest}}};

// The options that take a value. The argument helpers need this list to tell an option's value
// from a command word or operand: in "--port pair" the word is a port name. An option handled in
// the parser with a value must be listed here too.
constexpr std::array<std::string_view, 15> kValued{
    "--port",    "--baud",      "--parity",  "--flow", "--to",
    "--to-baud", "--to-parity", "--to-flow", "--key",  "--key-file",
    "--count",   "--duration",  "--size",    "--rate", "--max-loss"};

// Leaves the options unset, which is how the caller recognizes a refusal.
TwoPortParsed failure(std::string message) {
    TwoPortParsed parsed;
    parsed.error = std::move(message);
    return parsed;
}

}  // namespace

// The values of options are skipped, so the command is found wherever it stands among them.
bool isTwoPortCommand(const std::vector<std::string>& args) {
    const std::optional<std::string> word = commandWord(args, kValued);
    return word && findCommand<TwoPortCommand>(kCommands, *word) != nullptr;
}

TwoPortParsed parseTwoPortArguments(const std::vector<std::string>& args) {
    if (std::find_if(args.begin(), args.end(), [](const std::string& a) {
            return a == "--help" || a == "-h";
        }) != args.end()) {
        // Help wins over every other check when a two-port command is named, so "pair --help"
        // works without --to. Otherwise the normal parsing goes on.
        const std::optional<std::string> named = commandWord(args, kValued);
        const TwoPortCommand* command =
            named ? findCommand<TwoPortCommand>(kCommands, *named) : nullptr;
        if (command != nullptr) {
            TwoPortParsed parsed;
            parsed.helpFor = *command;
            return parsed;
        }
    }
    TwoPortOptions o;
    // Optional, so that "not given" stays distinct from a value; the defaults can be filled in
    // only when all arguments have been seen.
    std::optional<std::string> to;
    std::optional<std::string> toBaud;
    std::optional<std::string> toParity;
    std::optional<std::string> toFlow;
    bool countGiven = false;
    bool durationGiven = false;
    bool linkOptions = false;
    Words<TwoPortCommand> words{kCommands};
    const auto word = [&](const std::string& arg) { return words.take(arg); };
    const auto take = [&](const Option& option) -> Result<void> {
        const std::string& name = option.name;
        const std::string value = option.value.value_or("");
        // A scratch line for the --to- options. It is new for each option, so only the field named
        // by this option is copied out of it.
        PcLine given;
        const Result<bool> first = takeLineOption(option, o.first);
        const Result<bool> second = takeLineOption(option, given, "--to-");
        if (!first) return fail(first.error());
        if (!second) return fail(second.error());
        if (*first) {
            // Taken.
        } else if (*second) {
            // The second port's settings default to the first's: only those given are kept.
            if (name == "--to-baud") toBaud = given.baud;
            if (name == "--to-parity") toParity = given.parity;
            if (name == "--to-flow") toFlow = given.flow;
        } else if (name == "--port") {
            if (value.empty()) return fail("--port needs a value");
            o.first.port = value;
        } else if (name == "--to") {
            if (value.empty()) return fail("--to needs a value");
            to = value;
        } else if (name == "--key") {
            o.key = value;
        } else if (name == "--key-file") {
            o.keyFile = value;
        } else if (name == "--count") {
            const auto n = number(value);
            if (!n || *n < 1 || *n != static_cast<double>(static_cast<std::uint64_t>(*n)) ||
                *n > 10'000'000) {
                return fail("--count must be a whole number of frames from 1, not " + value);
            }
            o.count = static_cast<std::uint64_t>(*n);
            // countGiven serves the check against --duration, and linkOptions the check that these
            // options come with link-test.
            countGiven = linkOptions = true;
        } else if (name == "--duration") {
            const auto n = number(value);
            // The upper limit is 31 days, or 2,678,400 seconds. Fractions such as 0.5 are
            // accepted.
            if (!n || *n <= 0 || *n > 31 * 86400.0) {
                return fail("--duration must be a number of seconds above 0, not " + value);
            }
            o.duration = *n;
            durationGiven = linkOptions = true;
        } else if (name == "--size") {
            const auto n = number(value);
            // The range is tested before the cast, so the conversion to int is in bounds. The
            // comparison then refuses fractions: 16.5 becomes 16, which differs.
            if (!n || *n < 16 || *n > 256 || *n != static_cast<double>(static_cast<int>(*n))) {
                return fail("--size must be 16 to 256 bytes, not " + value);
            }
            o.size = static_cast<std::size_t>(*n);
            linkOptions = true;
        } else if (name == "--rate") {
            const auto n = number(value);
            if (!n || *n < 0.1 || *n > 1000) {
                return fail("--rate must be 0.1 to 1000 frames a second, not " + value);
            }
            o.rate = *n;
            linkOptions = true;
        } else if (name == "--max-loss") {
            const auto n = number(value);
            if (!n || *n > 100) return fail("--max-loss must be 0 to 100 percent, not " + value);
            // linkOptions is left alone on purpose of use: pair judges its closing link test by
            // this limit too.
            o.maxLoss = *n;
        } else if (name == "--json") {
            o.json = true;
        } else if (name == "--verbose") {
            o.verbose = true;
        } else {
            return fail("unknown option: " + name);
        }
        return {};
    };
    if (const Result<void> walked = eachArgument(args, kValued, word, take); !walked) {
        return failure(walked.error());
    }
    const std::optional<TwoPortCommand> command = words.command;
    const std::vector<std::string>& operands = words.operands;
    o.verbose = o.verbose || words.verbose;
    if (!command) return failure("no command given");
    o.command = *command;
    // Resolved after the whole walk, so the order of the arguments does not matter: "--to-baud
    // 9600 --baud 19200" gives the first port 19200 and the second 9600.
    o.second.baud = toBaud.value_or(o.first.baud);
    o.second.parity = toParity.value_or(o.first.parity);
    o.second.flow = toFlow.value_or(o.first.flow);

    const bool compare = *command == TwoPortCommand::Compare;
    const bool link = *command == TwoPortCommand::LinkTest;
    // The checks from here on concern combinations of options, which cannot be judged until the
    // command is known.
    if ((o.key || o.keyFile) && *command != TwoPortCommand::Pair) {
        return failure("--key and --key-file belong to pair");
    }
    if (o.key && o.keyFile) return failure("give the key with --key or with --key-file, not both");
    if (linkOptions && !link)
        return failure("--count, --duration, --size and --rate belong to link-test");
    if (o.json && !link) return failure("--json belongs to link-test");
    if (countGiven && durationGiven) return failure("give --count or --duration, not both");
    if (compare) {
        if (operands.size() != 2) {
            return failure("compare needs two settings, each a settings file or port:NAME");
        }
        if (to) return failure("compare takes its ports as port:NAME");
        o.operandA = operands[0];
        o.operandB = operands[1];
        for (std::string* operand : {&o.operandA, &o.operandB}) {
            // The prefix alone would otherwise leave an empty port name.
            if (*operand == kPortPrefix) return failure("port: needs a port name");
        }
        // Only the port name loses the prefix: "port:COM3" gives COM3. The operand keeps it,
        // because runCompare tests for it again and uses the operand as a heading in the table.
        if (o.operandA.starts_with(kPortPrefix))
            o.first.port = o.operandA.substr(kPortPrefix.size());
        if (o.operandB.starts_with(kPortPrefix))
            o.second.port = o.operandB.substr(kPortPrefix.size());
        // Applies only when both operands are ports, since one port cannot be opened for two ends.
        // The names are compared as text.
        if (o.operandA.starts_with(kPortPrefix) && o.operandB.starts_with(kPortPrefix) &&
            o.first.port == o.second.port) {
            return failure("compare needs two different ports");
        }
    } else {
        if (!operands.empty()) return failure("unexpected argument: " + operands.front());
        if (!to) return failure(std::string(link ? "link-test" : "pair") + " needs --to PORT");
        o.second.port = *to;
        if (o.first.port == o.second.port) return failure("--port and --to name the same port");
    }
    TwoPortParsed parsed;
    parsed.options = o;
    return parsed;
}

int runTwoPortCommand(const TwoPortOptions& options, SerialPort& a, SerialPort& b, EventPump& pump,
                      const PortNames& names, const TickHook& hookTick, std::ostream& out,
                      std::ostream& err, const TwoPortConsole& console) {
    Run run(options, a, b, pump, names, out, err, console);
    // Both callbacks refer to the local `run`, so they must be removed before this function
    // returns.
    hookTick([&run] { run.tick(); });
    if (console.hookInterrupt) console.hookInterrupt([&run](int signal) { run.interrupt(signal); });
    const int code = run.run();
    // An empty function removes the handler. The commands and the closing of the ports are
    // finished by now, so neither the tick nor an interrupt is needed any more.
    if (console.hookInterrupt) console.hookInterrupt({});
    hookTick({});
    return code;
}

int runTwoPortCommandLine(const std::vector<std::string>& args, SerialPort& a, SerialPort& b,
                          EventPump& pump, const PortNames& names, const TickHook& hookTick,
                          std::ostream& out, std::ostream& err, const TwoPortConsole& console) {
    const TwoPortParsed parsed = parseTwoPortArguments(args);
    // Help that was asked for is a success and goes to standard output; usage shown because of an
    // error goes to standard error with exit code 2.
    if (parsed.helpFor) {
        out << commandUsage(commandWord(args, kValued).value_or("")).value_or("");
        return 0;
    }
    if (!parsed.options) {
        err << usageError(parsed.error, commandWord(args, kValued).value_or(""));
        return kExitUsage;
    }
    return runTwoPortCommand(*parsed.options, a, b, pump, names, hookTick, out, err, console);
}

}  // namespace vextan::cli
