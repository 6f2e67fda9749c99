#include "cli/provision_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <csignal>
#include <iostream>
#include <mutex>

#include "cli/console_window.h"
#include "cli/help.h"
#include "cli/provision_command.h"
#include "link/cp1252.h"
#include "serial/signal_relay.h"
#include "stationqt/station_runner.h"

namespace vextan::cli {

namespace {

int runProvision(int argc, char* argv[], const std::vector<std::string>& args) {
    bool help = false;
    const Result<ProvisionOptions> options = parseProvision(args, help);
    if (help) {
        std::cout << provisionUsage();
        return 0;
    }
    if (!options) {
        std::cerr << usageError(options.error(), "provision");
        return 2;
    }
    // Everything is checked before the first port opens.
    const Result<ProvisionPlan> plan = planProvision(*options);
    if (!plan) {
        std::cerr << "vextan-cli: " << plan.error() << std::endl;
        return 2;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vextan-cli");

    std::mutex errLock;
    station::StationConfig config;
    config.job = plan->job;
    config.units = plan->units;
    config.endless = plan->endless;
    config.record = plan->record;
    config.line = options->line;
    config.ports = options->ports;
    config.loop = options->loop;
    if (options->verbose) {
        config.log = [&errLock](const std::string& port, std::string_view line) {
            const std::lock_guard lock(errLock);
            std::cerr << port << ": " << consoleText(line) << std::endl;
        };
    }

    station::StationRunner runner(std::move(config));
    std::vector<station::UnitOutcome> outcomes;
    QEventLoop loop;
    std::size_t ended = 0;
    runner.onEvent = [&errLock](const station::PortEvent& event) {
        const std::lock_guard lock(errLock);
        std::cerr << event.port << ": " << event.text() << std::endl;
    };
    const bool json = options->json;
    const bool keepLooping = options->loop;
    runner.onUnit = [&](const std::string& port, const station::UnitOutcome& outcome) {
        // In a loop, a modem that went before it was tried is no unit.
        if (keepLooping && outcome.noModem && outcome.step != station::Step::Open) return;
        outcomes.push_back(outcome);
        std::cout << resultLine(port, outcome, json) << std::endl;
    };
    runner.onPortEnded = [&](std::size_t) {
        if (++ended == runner.portCount()) loop.quit();
    };

    int signalNumber = 0;
    SignalRelay relay({SIGINT, SIGTERM, SIGHUP});
    // Each signal asks again: a second one also ends a "+++" probe under way.
    relay.setHandler([&](int signal) {
        if (signalNumber == 0) signalNumber = signal;
        runner.stopAll();
    });
    runner.startAll();
    loop.exec();
    runner.waitAll();
    // Results posted by the last ports' threads before they ended.
    QCoreApplication::processEvents();
    if (signalNumber != 0) {
        std::cerr << "vextan-cli: interrupted: every port stopped and closed" << std::endl;
        return 128 + signalNumber;
    }
    return provisionExitCode(outcomes);
}

}  // namespace

int runStationCommand(int argc, char* argv[], const std::vector<std::string>& args) {
    const std::optional<std::string> command = stationCommand(args);
    if (command && *command == "records") return runRecords(args, std::cout, std::cerr);
    return runProvision(argc, argv, args);
}

}  // namespace vextan::cli
