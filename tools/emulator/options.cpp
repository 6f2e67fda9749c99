/*
 * Turns the argument list into the settings the emulator runs with, or into a message and an exit
 * code. The parser walks the arguments once, checking each value alone and keeping those that
 * depend on each other in local optionals. After the loop it builds the modem's identity, lays the
 * overrides on top of it and then tests the combinations, so the order of options on the command
 * line does not matter. The outer function maps the result to one of four outcomes: error, help,
 * version or run. No file or device is touched here; paths are only stored.
 */
#include "options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <ostream>
#include <string_view>
#include <utility>

#include "link/numbers.h"
#include "vextan/version.h"

namespace vextan::emulator::tool {
namespace {

// The position in this table is what gets stored and later preset as the modem's BD setting, so
// the order must not change. 9600, for example, is index 3. The 920 MHz test at the end of parsing
// also relies on 115200 being index 7.
constexpr std::array<std::uint32_t, 8> kBauds{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Returns nothing when the text does not parse, so callers test for that before they look at the
// value. Ranges are left to each option.
std::optional<long> number(std::string_view text) {
    const std::optional<std::int64_t> value = numbers::parseSigned(text);
    if (!value) return std::nullopt;
    return static_cast<long>(*value);
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char holds for non-ASCII bytes.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Eight hex digits are 32 bits, the most that one half of a serial number may hold.
bool isHexText(std::string_view text) {
    return text.size() <= 8 && numbers::allDigits(text, numbers::Base::Hex);
}

}  // namespace

// The ranges and defaults in this text are written by hand. A change to a limit or a default in
// the parser has to be repeated here.
std::string usage() {
    return R"(Usage: vextan-emulator [OPTION]...
Emulates a radio modem of the 2.4 GHz, 868 MHz or 920 MHz family on a
pseudo-terminal. The first line of standard output is the terminal's device path;
the program then answers on it in real time until SIGINT or SIGTERM.

Modem:
  --family 24|868|920|unknown  family (default 24)
  --series 1|2|3               series of a 2.4 GHz modem (default 1)
  --hv TEXT                    hardware-version reply; family and series follow
                               from its leading code (18, 2D, 2E, 4244, 424B, ...,
                               1D, 23; anything else is an unknown modem)
  --fw TEXT                    firmware-version reply (ATVR)
  --serial HIGH:LOW            serial-number replies (ATSH, ATSL), hex
  --temperature C              module temperature in degrees C (868 MHz, ATTP)
  --duty-cycle TENTHS          duty cycle in tenths of a percent (868 MHz, ATDC)
Line:
  --baud RATE                  the modem's interface baud rate, 1200 to 115200
                               (default: the state file's, else 9600)
  --parity none|even|odd|mark|space
                               the modem's parity (default: the state file's,
                               else none)
  --guard-time MS              silence needed around "+++" (default 1000)
  --command-timeout MS         command mode ends after this long without a
                               command (default 10000)
Files:
  --state FILE                 settings saved with ATWR are kept in FILE and
                               come back at the next start (the AES key is never
                               stored, only that one was set)
  --transcript FILE            every byte each way with a time stamp; the value
                               of an ATKY command is written as '*'
  --link COMn                  for this run, make COMn of the configuration
                               program open this terminal: a link comN in the
                               ports folder, removed at exit
  --ports-dir DIR              the ports folder (default
                               $XDG_CONFIG_HOME/vextan/ports, or
                               ~/.config/vextan/ports)
Air:
  --air NAME                   join the air NAME, shared with every other
                               emulator started with the same NAME: a folder of
                               sockets, $XDG_RUNTIME_DIR/vextan-air/NAME, or the
                               folder NAME itself when it holds a '/'
  --air-loss PERCENT           lose this share of the packets this modem would
                               hear (default 0)
  --air-delay MS               deliver each packet this much later (default 0)
  --help                       this text
  --version                    print the version

The host's baud rate is read through the pseudo-terminal: when it differs from
the modem's, bytes are garbled in both directions as on a real line. A
pseudo-terminal carries no parity, so the host's parity cannot be seen: it is
taken to match the modem's, and --parity only sets what ATNB reads.

On the air, bytes the host sends in data mode go out in packets: a packet
closes after 3 character times of silence or at 256 bytes, and takes 8 bits a
byte at the family's air rate, which is an assumption of this model: 250 kbit/s
for 2.4 GHz, 24 kbit/s for 868 MHz, 50 kbit/s for 920 MHz, with no preamble,
acknowledgement, retry or collision. A modem hears a packet when it is in data
mode and holds the sender's family, network ID, channel (2.4 GHz) or hopping
channel (920 MHz) and encryption setting, and with encryption on the same key.
Destination addresses are ignored: every modem tuned alike hears every packet.
)";
}

// On failure returns nothing and sets the error text; the first bad argument ends the parse. An
// option given twice keeps its last value, since each branch simply overwrites the earlier one.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
    Options o;
    // Optional, so that an option left out can be told from one given with its default value. The
    // check against --hv needs this: only a family or series that was really given can contradict
    // it.
    std::optional<Family> family;
    std::optional<int> series;
    std::optional<std::string> hv;
    std::optional<std::string> fw;
    std::optional<std::pair<std::string, std::string>> serial;
    std::optional<long> guard;
    std::optional<long> timeout;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Returns at once, so arguments after it are not checked, while a bad one before it has
        // already ended in an error.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return o;
        }
        if (arg == "--version") {
            o.version = true;
            return o;
        }
        if (!arg.starts_with("--")) {
            error = "unexpected argument '" + std::string(arg) + "'";
            return std::nullopt;
        }
        std::string name(arg);
        std::string value;
        // Splits at the first '=', so a value may hold more of them: "--state=a=b" gives the value
        // "a=b". "--fw=" gives an empty value and does not take the next argument.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, which lets "--temperature -5"
            // work; it also means "--fw --help" sets the firmware text to "--help". The increment
            // keeps the loop from reading the value as an option.
            value = argv[++i];
        } else {
            error = name + " needs a value";
            return std::nullopt;
        }
        const std::string bad = "bad value '" + value + "' for " + name;
        if (name == "--family") {
            const std::string f = lower(value);
            if (f == "24" || f == "2.4") {
                family = Family::Band24;
            } else if (f == "868") {
                family = Family::Band868;
            } else if (f == "920") {
                family = Family::Band920;
            } else if (f == "unknown") {
                family = Family::Unknown;
            } else {
                error = bad;
                return std::nullopt;
            }
        } else if (name == "--series") {
            const auto n = number(value);
            // The range is tested while the number is still a long, so the later cast to int
            // cannot lose anything.
            if (!n || *n < 1 || *n > 3) {
                error = bad;
                return std::nullopt;
            }
            series = static_cast<int>(*n);
        } else if (name == "--hv") {
            hv = value;
        } else if (name == "--fw") {
            fw = value;
        } else if (name == "--serial") {
            const auto colon = value.find(':');
            // The npos test must come first: without a colon, colon + 1 would wrap to 0 and both
            // halves would be the whole text.
            if (colon == std::string::npos || !isHexText(value.substr(0, colon)) ||
                !isHexText(value.substr(colon + 1))) {
                error = bad;
                return std::nullopt;
            }
            serial = std::pair{value.substr(0, colon), value.substr(colon + 1)};
        } else if (name == "--temperature") {
            const auto n = number(value);
            if (!n || *n < -4095 || *n > 4095) {
                error = bad;
                return std::nullopt;
            }
            o.temperature = static_cast<int>(*n);
        } else if (name == "--duty-cycle") {
            const auto n = number(value);
            if (!n || *n < 0 || *n > 0xFFFF) {
                error = bad;
                return std::nullopt;
            }
            o.dutyCycle = static_cast<std::uint32_t>(*n);
        } else if (name == "--baud") {
            const auto n = number(value);
            const auto it = n ? std::find(kBauds.begin(), kBauds.end(), *n) : kBauds.end();
            if (it == kBauds.end()) {
                error = bad + " (1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200)";
                return std::nullopt;
            }
            // Stores the index and not the rate: 19200 is found at position 4, so 4 is kept.
            o.baudIndex = static_cast<std::uint32_t>(it - kBauds.begin());
        } else if (name == "--parity") {
            // The position is cast straight to Parity, so these names must stay in the order of
            // that enum; "odd" becomes value 2.
            static constexpr std::array<std::string_view, 5> kNames{"none", "even", "odd", "mark",
                                                                    "space"};
            const auto it = std::find(kNames.begin(), kNames.end(), lower(value));
            if (it == kNames.end()) {
                error = bad;
                return std::nullopt;
            }
            o.parity = static_cast<Parity>(it - kNames.begin());
        } else if (name == "--guard-time") {
            // Held in milliseconds until the loop is over, then converted and put in the
            // configuration.
            guard = number(value);
            if (!guard || *guard < 1 || *guard > 60'000) {
                error = bad;
                return std::nullopt;
            }
        } else if (name == "--command-timeout") {
            timeout = number(value);
            if (!timeout || *timeout < 1 || *timeout > 3'600'000) {
                error = bad;
                return std::nullopt;
            }
        } else if (name == "--state") {
            o.stateFile = value;
        } else if (name == "--transcript") {
            o.transcriptFile = value;
        } else if (name == "--link") {
            const std::string l = lower(value);
            const auto n =
                l.starts_with("com") ? number(std::string_view(l).substr(3)) : std::nullopt;
            // The tests on the fourth character leave one spelling for each port: "COM7" passes,
            // but "COM07" and "COM+7", which might parse as 7 as well, are refused. A missing
            // number is caught first, so text without the "com" prefix is not indexed.
            if (!n || *n < 1 || *n > 255 || l[3] == '0' || l[3] == '+') {
                error = bad + " (COM1 to COM255)";
                return std::nullopt;
            }
            // Rebuilt in lower case from the number, so "COM12" and "Com12" both give "com12".
            o.link = "com" + std::to_string(*n);
        } else if (name == "--ports-dir") {
            o.portsDir = value;
        } else if (name == "--air") {
            // An empty air name stands for no air in the rest of the program, so an empty value is
            // refused here and not quietly ignored.
            if (value.empty()) {
                error = bad;
                return std::nullopt;
            }
            o.air = value;
        } else if (name == "--air-loss") {
            const std::optional<double> loss = numbers::parseReal(value);
            if (!loss || *loss > 100) {
                error = bad + " (0 to 100)";
                return std::nullopt;
            }
            o.airLossPercent = *loss;
        } else if (name == "--air-delay") {
            const auto n = number(value);
            if (!n || *n < 0 || *n > 60'000) {
                error = bad + " (0 to 60000)";
                return std::nullopt;
            }
            o.airDelay = static_cast<Micros>(*n) * kMillis;
        } else {
            error = "unknown option " + name;
            return std::nullopt;
        }
    }

    if (hv) {
        o.config.identity = classify(*hv);
        // The series is compared only for a 2.4 GHz modem; with a hardware version of another
        // family, --series is accepted and has no effect.
        if ((family && *family != o.config.identity.family) ||
            (series && o.config.identity.family == Family::Band24 &&
             *series != o.config.identity.series)) {
            error = "--hv " + *hv + " does not fit the --family or --series given";
            return std::nullopt;
        }
    } else {
        o.config.identity = defaultIdentity(family.value_or(Family::Band24), series.value_or(1));
    }
    // The firmware and serial overrides must follow the identity's assignment above, which
    // replaces the whole structure and would wipe them out.
    if (fw) {
        o.config.identity.firmwareVersion = *fw;
    }
    if (serial) {
        o.config.identity.serialHigh = serial->first;
        o.config.identity.serialLow = serial->second;
    }
    // When the option was not given, the configuration keeps the guard time it was constructed
    // with.
    if (guard) {
        o.config.guardTime = static_cast<Micros>(*guard) * kMillis;
    }
    if (timeout) {
        o.config.commandTimeout = static_cast<Micros>(*timeout) * kMillis;
    }
    if (o.config.identity.family == Family::Unknown && (o.baudIndex || o.parity)) {
        // An unknown modem has no interface registers; its line stays at 9600, none.
        error = "--baud and --parity need a modem of a known family";
        return std::nullopt;
    }
    // Tests the values and not whether the options were given, so "--air-loss 0" without --air
    // passes.
    if (o.air.empty() && (o.airLossPercent > 0 || o.airDelay > 0)) {
        error = "--air-loss and --air-delay need --air";
        return std::nullopt;
    }
    // An empty optional does not equal 7, so a 920 MHz modem without --baud passes.
    if (o.config.identity.family == Family::Band920 && o.baudIndex == 7) {
        error = "a 920 MHz modem does not run at 115200 baud";
        return std::nullopt;
    }
    return o;
}

// The options are filled in only when the emulator should start; the caller otherwise exits with
// the exit code. Help and version leave that code at its initial value and print to the normal
// output, while errors go to the error stream with the usage code.
CommandLine readCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
    CommandLine line;
    std::string error;
    auto options = parseOptions(argc, argv, error);
    if (!options) {
        err << "vextan-emulator: " << error << "\nTry 'vextan-emulator --help'.\n";
        line.exitCode = kExitUsage;
    } else if (options->help) {
        out << usage();
    } else if (options->version) {
        out << "vextan-emulator " << vextan::kVersion << "\n";
    } else {
        line.options = std::move(options);
    }
    return line;
}

}  // namespace vextan::emulator::tool
