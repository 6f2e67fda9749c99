// Times auto-discovery against a modem that never answers, on virtual time: all 24
// attempts run, each with its reopen, guard wait and reply wait. Prints the virtual
// duration of the search, and the wall and processor time it took, in total and per
// attempt. Usage: bench-discovery [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "fake_window.h"
#include "link/port_names.h"
#include "modem_peer.h"
#include "plain_panels.h"
#include "pressed.h"
#include "recovery/recovery.h"
#include "registers/core.h"
#include "sim.h"

namespace {

// Only divides the printed totals; the search is not told this number, so it must stay equal to
// the attempts the search makes.
constexpr int kAttempts = 24;

struct Run {
    double virtualSeconds = 0;
    std::size_t pumps = 0;
    bool searchedAll = false;
};

Run searchOnce() {
    using namespace vextan;
    sim::ModemPeer peer;
    peer.modem().faults().silentAfter = 0;
    sim::Pump pump;
    sim::FakeWindow win;
    PlainPanels form;
    Core core(pump.port, pump, win, form.fields, PortNames("/nonexistent"));
    // The channel counts its waits down in ticks, so the handler has to be in place before the
    // search begins.
    pump.setTickHandler([&] { core.channel.onTick(); });
    pump.setPeer(&peer);
    core.connection.open();
    core.exchange([&] { discoverClicked(core); });
    Run run;
    // The pump's clock runs in microseconds. No start time is subtracted, so the open is included.
    run.virtualSeconds = static_cast<double>(pump.now) / 1e6;
    run.pumps = pump.pumps();
    // The last window line is the proof of a full search, so this text must match the program's
    // letter for letter, spelling included.
    run.searchedAll = !win.lines.empty() && win.lines.back() == "Cannot find setttings!";
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number; raising it to 1 keeps the divisions by runs valid.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    Run last;
    const std::clock_t cpuStart = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        last = searchOnce();
        if (!last.searchedAll) {
            std::fprintf(stderr, "the search did not run through all attempts\n");
            return 1;
        }
    }
    // Mean seconds per search, with building and tearing down the model included.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count() / runs;
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC / runs;

    std::printf("discovery that finds nothing: %d attempts, mean of %d runs\n", kAttempts, runs);
    std::printf("  virtual time   %8.3f s    %8.3f s per attempt\n", last.virtualSeconds,
                last.virtualSeconds / kAttempts);
    // A mean of 0.0024 s prints as 2.400 ms and 100.0 us per attempt.
    std::printf("  wall time      %8.3f ms   %8.1f us per attempt\n", wall * 1e3,
                wall * 1e6 / kAttempts);
    std::printf("  processor time %8.3f ms   %8.1f us per attempt\n", cpu * 1e3,
                cpu * 1e6 / kAttempts);
    // Whole-number division drops the remainder: 100 events give 4 per attempt.
    std::printf("  events pumped  %8zu      %8zu per attempt\n", last.pumps,
                last.pumps / kAttempts);
    return 0;
}
