/*
 * Starts the window program, or answers on the terminal without one. readArguments() judges the
 * command line before Qt sees it, so help, the version and a bad option work where there is no
 * display. A missing display is then looked for twice: first in the environment, then by a message
 * handler installed only while QApplication is made. After that runProgram() takes over, and its
 * result is the exit code.
 */
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "app_style.h"
#include "startup.h"
#include "vextan/version.h"

namespace {

constexpr std::string_view kUsage =
    "usage: vextan [QT OPTION ...]\n"
    "       vextan --help | --version\n"
    "\n"
    "Opens the window that reads, writes and checks a radio modem's settings.\n"
    "The program takes no arguments of its own; the usual Qt options (such as\n"
    "-platform, -style, -reverse) apply. vextan-cli does the same work from a shell,\n"
    "without a display.\n"
    "\n"
    "--help     prints this text\n"
    "--version  prints the version\n"
    "exit codes: 0 the window was closed, 1 no display to open it on,\n"
    "            2 an unknown option\n";

/// Qt's own options, which QGuiApplication takes with one dash or two.
constexpr std::array<std::string_view, 12> kQtValued{
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "style",           "stylesheet",         "display",       "geometry"};
constexpr std::array<std::string_view, 6> kQtFlags{"reverse", "widgetcount", "nograb",
                                                   "dograb",  "sync",        "qmljsdebugger"};

// A template because the two lists differ in length. Only the full name matches, so an abbreviated
// option is unknown.
template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    for (const std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

/// What the command line asks for, decided before there is an application object,
/// so that it works without a display.
struct Startup {
    enum class Kind { Window, Help, Version, Bad } kind = Kind::Window;
    std::string error;
    bool platformGiven = false;
};

// The first argument that decides ends the reading: "--help --bogus" prints the help, "--bogus
// --help" is an error.
Startup readArguments(int argc, char** argv) {
    Startup startup;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return {Startup::Kind::Help, {}, false};
        if (arg == "--version") return {Startup::Kind::Version, {}, false};
        std::string_view name = arg;
        if (name.starts_with("--")) {
            name.remove_prefix(2);
        } else if (name.starts_with("-")) {
            name.remove_prefix(1);
        } else {
            return {Startup::Kind::Bad, "unexpected argument: " + std::string(arg), false};
        }
        const std::size_t eq = name.find('=');
        // Without an '=' the position is npos, and substr() takes the whole name.
        const std::string_view bare = name.substr(0, eq);
        if (among(kQtValued, bare)) {
            if (bare == "platform") startup.platformGiven = true;
            // "-style=fusion" carries its value, so i stays. For "-style fusion" the increment
            // steps over "fusion", which would otherwise be refused as an unexpected argument.
            if (eq == std::string_view::npos && ++i >= argc) {
                return {Startup::Kind::Bad, std::string(arg) + " needs a value", false};
            }
        } else if (!among(kQtFlags, bare)) {
            return {Startup::Kind::Bad, "unknown option: " + std::string(arg), false};
        }
    }
    return startup;
}

// A variable that is set but empty counts as not set.
bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

/// Qt ends the program (abort, exit 134) when its platform plugin finds no display.
/// While the application object is made, that end becomes one line and exit 1.
QtMessageHandler g_previousHandler = nullptr;

// Returning from a fatal message would let Qt abort, so this ends the process itself. _Exit() runs
// no destructors, as the application object is only half made at this point.
void noDisplayEnds(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        // The platform plugin's own lines come before its end; the line below says it.
        const bool platform =
            context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0;
        // Six characters are compared, so subcategories such as "qt.qpa.plugin" are held back too.
        if (!platform && g_previousHandler != nullptr) g_previousHandler(type, context, message);
        return;
    }
    std::cerr << "vextan: the window cannot open: no display could be reached (DISPLAY="
              << (set("DISPLAY") ? std::getenv("DISPLAY") : "") << ", WAYLAND_DISPLAY="
              << (set("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "")
              << "); vextan-cli works without one\n";
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const Startup startup = readArguments(argc, argv);
    switch (startup.kind) {
        case Startup::Kind::Help:
            std::cout << kUsage;
            return 0;
        case Startup::Kind::Version:
            std::cout << "vextan " << vextan::kVersion << "\n";
            return 0;
        case Startup::Kind::Bad:
            std::cerr << "vextan: " << startup.error << "\nTry 'vextan --help' for the usage.\n";
            return 2;
        case Startup::Kind::Window:
            break;
    }
    // A platform chosen by option or variable skips this check, since some, such as "offscreen",
    // need no display.
    if (!startup.platformGiven && !set("QT_QPA_PLATFORM") && !set("DISPLAY") &&
        !set("WAYLAND_DISPLAY")) {
        std::cerr << "vextan: the window needs a display, and neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set; vextan-cli works without one\n";
        return 1;
    }
    g_previousHandler = qInstallMessageHandler(noDisplayEnds);
    QApplication app(argc, argv);
    // Put back at once: a later fatal message has other causes and must not be reported as a
    // missing display.
    qInstallMessageHandler(g_previousHandler);
    vextan::app::setupApplication();
    return vextan::app::runProgram({});
}
