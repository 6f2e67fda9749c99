// An apply of a settings file beside Read Settings, side by side in one run, in real
// time through the Qt serial adapter against the emulator program on a
// pseudo-terminal: one modem, the four procedures taken in turn, each several times.
//
//   read          Read Settings
//   apply one     an apply that changes one field (the network ID, to and fro)
//   apply none    an apply of the file the modem already holds: a read
//   write+verify  Write Settings of the whole file, then a separate Verify Settings,
//                 the way to do it without apply
//
// Each figure is the median of its runs; the ratios are to the read's median. The
// targets: apply one at most 1.15 times a read, apply none at most 1.05.
// Usage: bench-apply [runs] [family]

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "fake_window.h"
#include "link/port_names.h"
#include "procedures/apply_settings.h"
#include "procedures/procedures.h"
#include "registers/core.h"
#include "registers/settings_export.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_port.h"

namespace {

using namespace vextan;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// The exported file with the network ID set to `id`.
SettingsRequest requestWith(const std::string& exported, const std::string& id) {
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(exported);
    json["ATID"] = id;
    const Result<SettingsRequest> request = parseSettingsRequest(json.dump(2), "bench.json");
    if (!request) {
        std::fprintf(stderr, "%s\n", request.error().c_str());
        std::exit(1);
    }
    return *request;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string family = argc > 2 ? argv[2] : "868";
    std::string error;
    test::EmulatorProcess emulator({"--family", family, "--guard-time", "1000"}, error);
    if (emulator.path().empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    QtSerialPort port;
    QtEventPump pump;
    sim::FakeWindow win;
    Core core(port, pump, win, PortNames("/nonexistent"));
    pump.setTickHandler([&] { core.channel.onTick(); });
    core.connection.takeLine({emulator.path(), "9600", "NONE", "NONE"});
    if (!core.guarded([&] { core.connection.open(); })) {
        std::fprintf(stderr, "cannot open %s\n", emulator.path().c_str());
        return 1;
    }
    if (!core.run([&] { return readSettings(core); })) {
        std::fprintf(stderr, "the first read failed\n");
        return 1;
    }
    const Result<std::string> exported = exportSettingsText(core);
    if (!exported) {
        std::fprintf(stderr, "%s\n", exported.error().c_str());
        return 1;
    }
    const SettingsRequest toA = requestWith(*exported, "1111");
    const SettingsRequest toB = requestWith(*exported, "2222");
    bool atA = false;

    int failures = 0;
    const auto timed = [&](const std::function<bool()>& run) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) ++failures;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto apply = [&](const SettingsRequest& request, std::size_t changes) {
        std::size_t written = 0;
        const Outcome outcome = core.run([&] {
            const ApplyResult result = applySettings(core, request, std::nullopt);
            written = result.written.size();
            return result.outcome;
        });
        return outcome.isCompleted() && written == changes;
    };
    // Bring the modem to A once, so that every "apply one" changes exactly one field.
    (void)apply(toA, 1);
    atA = true;

    std::vector<double> read;
    std::vector<double> one;
    std::vector<double> none;
    std::vector<double> writeVerify;
    for (int i = 0; i < runs; ++i) {
        read.push_back(
            timed([&] { return core.run([&] { return readSettings(core); }).isCompleted(); }));
        one.push_back(timed([&] {
            const bool ok = apply(atA ? toB : toA, 1);
            atA = !atA;
            return ok;
        }));
        none.push_back(timed([&] { return apply(atA ? toA : toB, 0); }));
        writeVerify.push_back(timed([&] {
            const SettingsRequest& same = atA ? toA : toB;
            (void)loadSettings(same.file, core);
            if (!core.run([&] { return writeSettings(core); }).isCompleted()) return false;
            return core.run([&] { return verifySettings(core).outcome; }).isCompleted();
        }));
    }
    core.connection.close();

    const double r = median(read);
    const std::string band = family == "24" ? "2.4 GHz" : family + " MHz";
    std::printf("%s modem at 9600 baud, guard time 1000 ms, median of %d run(s) each\n",
                band.c_str(), runs);
    std::printf("%-14s %8s %8s %8s\n", "", "wall s", "ratio", "target");
    std::printf("%-14s %8.3f %8.3f %8s\n", "read", r, 1.0, "");
    std::printf("%-14s %8.3f %8.3f %8s\n", "apply one", median(one), median(one) / r, "1.15");
    std::printf("%-14s %8.3f %8.3f %8s\n", "apply none", median(none), median(none) / r, "1.05");
    std::printf("%-14s %8.3f %8.3f %8s\n", "write+verify", median(writeVerify),
                median(writeVerify) / r, "");
    if (failures != 0) std::printf("%d run(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
