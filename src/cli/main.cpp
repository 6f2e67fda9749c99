#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "cli/doctor.h"
#include "cli/help.h"
#include "cli/ports_command.h"
#include "cli/provision_command.h"
#include "cli/provision_run.h"
#include "cli/session.h"
#include "cli/two_port.h"
#include "link/port_names.h"
#include "posix/poll_event_pump.h"
#include "posix/posix_serial_port.h"
#include "posix/posix_signal_relay.h"
#include "posix/sysfs_port_enumerator.h"

// vextan-cli: the window's procedures from a shell, over the serial port of termios
// and a poll(2) loop, without Qt.

int main(int argc, char* argv[]) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    if (const auto code = vextan::cli::runHelpCommand(args, std::cout, std::cerr)) return *code;
    {
        vextan::cli::DoctorSystem system;
        system.comLinks = vextan::PortNames::fromEnvironment().portsDir();
        if (const struct passwd* user = ::getpwuid(::geteuid())) system.user = user->pw_name;
        if (system.user.empty()) system.user = "$USER";
        if (const auto code = vextan::cli::runDoctorCommand(args, system, std::cout, std::cerr)) {
            return *code;
        }
    }
    if (vextan::cli::stationCommand(args)) return vextan::cli::runStationCommand(args);

    if (const auto code =
            vextan::cli::runWithoutModem(vextan::cli::parseArguments(args),
                                         vextan::SysfsPortEnumerator(), std::cout, std::cerr)) {
        return *code;
    }

    const auto listenerFailed = [](const std::string& message) {
        std::cerr << "vextan-cli: " << message << std::endl;
    };
    vextan::PollEventPump pump;
    vextan::PosixSerialPort port(pump);
    port.setListenerFailedHandler(listenerFailed);

    // An interrupt, a kill or a hang-up (a closed terminal or SSH session) ends the
    // command at its next wait, so that the port is closed (and its lock released)
    // before the program ends.
    vextan::PosixSignalRelay relay(pump, {SIGINT, SIGTERM, SIGHUP});
    vextan::cli::Console console;
    console.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    console.hookInterrupt = [&pump](std::function<void(int)> handler) {
        pump.setSignalHandler(std::move(handler));
    };

    if (vextan::cli::isTwoPortCommand(args)) {
        // Compare, pair and the link test hold a second port, on the same pump and the
        // same clock.
        vextan::PosixSerialPort second(pump);
        second.setListenerFailedHandler(listenerFailed);
        vextan::cli::TwoPortConsole twoPorts;
        twoPorts.errIsTerminal = console.errIsTerminal;
        twoPorts.hookInterrupt = console.hookInterrupt;
        const auto start = std::chrono::steady_clock::now();
        twoPorts.clock = [start] {
            return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count());
        };
        return vextan::cli::runTwoPortCommandLine(
            args, port, second, pump, vextan::PortNames::fromEnvironment(),
            [&pump](std::function<void()> onTick) { pump.setTickHandler(std::move(onTick)); },
            std::cout, std::cerr, twoPorts);
    }

    return vextan::cli::runCommandLine(
        args, port, pump, vextan::PortNames::fromEnvironment(),
        [&pump](std::function<void()> onTick) { pump.setTickHandler(std::move(onTick)); },
        std::cout, std::cerr, console);
}
