/*
 * Drives a PollEventPump on the test's own thread against the real clock and real kernel objects,
 * and reads the outcome from counters and vectors that the handlers capture by reference. A pass
 * is one pumpOnce call: it blocks until a tick, a stop, a signal, a posted call or a watched
 * descriptor gives it work, and runs the handler before it returns. Other threads and signal
 * handlers only leave a request, so the tests check both that a sleeping pass or wait ends and
 * that the handler runs on the pump's thread.
 */
#include "posix/poll_event_pump.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

#include "posix/posix_signal_relay.h"

// The poll(2) event pump in real time: its tick, its wakes from other threads and
// from signal handlers, the descriptors it watches, and the port's blocking waits.

namespace vextan {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(PollEventPump, TicksEveryHundredMillisecondsAndSleepsBetween) {
    PollEventPump pump;
    int ticks = 0;
    pump.setTickHandler([&ticks] { ++ticks; });
    int passes = 0;
    const auto start = Clock::now();
    while (ticks < 10) {
        pump.pumpOnce();
        ++passes;
    }
    const auto took = Clock::now() - start;
    // Ten ticks of 100 ms come to 1000 ms. The floor leaves 50 ms of slack, and the ceiling is
    // wide because a loaded machine can only make ticks later.
    EXPECT_GE(took, 950ms);
    EXPECT_LT(took, 6000ms);
    // Nothing but the tick wakes this pump: a pass that returned without one spun.
    EXPECT_EQ(passes, 10);
    EXPECT_EQ(pump.tickCount(), 10u);
}

TEST(PollEventPump, ATickHandlerThatThrowsDoesNotEndThePump) {
    PollEventPump pump([] { throw std::runtime_error("broken tick"); });
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW({
        pump.pumpOnce();
        pump.pumpOnce();
    });
    // One capture covers both passes, so this shows that the text came out at least once; the
    // count below shows that a tick whose handler threw still counts.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("broken tick"), std::string::npos);
    EXPECT_EQ(pump.tickCount(), 2u);
}

TEST(PollEventPump, StopFromAnotherThreadWakesASleepingPassBeforeTheTick) {
    PollEventPump pump;
    int stops = 0;
    pump.setStopHandler([&stops] { ++stops; });
    // A wake 10 ms after a tick must end the pass long before the next tick; a busy
    // machine may delay the thread, so one of a few tries is enough.
    bool wokeBeforeTick = false;
    for (int attempt = 0; attempt < 5 && !wokeBeforeTick; ++attempt) {
        // Passes run until the count moves, so the attempt starts just after a tick. A stop 10 ms
        // later then has some 90 ms in hand before the next one.
        const std::uint64_t before = pump.tickCount();
        while (pump.tickCount() == before) pump.pumpOnce();
        const std::uint64_t ticks = pump.tickCount();
        const int stopsBefore = stops;
        std::thread other([&pump] {
            std::this_thread::sleep_for(10ms);
            pump.requestStop();
        });
        pump.pumpOnce();
        other.join();
        // If the tick came first, the pass may have returned before the stop was requested. After
        // the join the request is surely made, and one more pass delivers it; otherwise it would
        // leak into the next attempt.
        if (stops == stopsBefore) pump.pumpOnce();
        EXPECT_EQ(stops, stopsBefore + 1);
        wokeBeforeTick = pump.tickCount() == ticks;
    }
    EXPECT_TRUE(wokeBeforeTick) << "a stop waited for the tick to be handled";
    EXPECT_FALSE(pump.interruptPending());
}

// A signal handler gets no context argument, so the pump is reached through this global. It must
// be set for as long as postToPump is installed.
PollEventPump* g_pump = nullptr;
extern "C" void postToPump(int number) { g_pump->postSignal(number); }

TEST(PollEventPump, SignalPostedFromItsHandlerReachesTheHandlerOnThePumpThreadOnce) {
    PollEventPump pump;
    g_pump = &pump;
    std::vector<int> received;
    pump.setSignalHandler([&received](int number) { received.push_back(number); });
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = postToPump;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    // raise returns only after the handler has run on this thread, so the signal is already posted
    // at the next line.
    std::raise(SIGUSR1);
    EXPECT_TRUE(pump.interruptPending());
    // A port's blocking wait ends at once for it, and leaves it to the pump.
    const auto start = Clock::now();
    EXPECT_EQ(pump.waitFor(-1, 0, 5000ms), PollEventPump::Wait::Interrupted);
    EXPECT_LT(Clock::now() - start, 2000ms);
    EXPECT_TRUE(received.empty());
    pump.pumpOnce();
    // The old action goes back before the pointer is cleared; in the other order a late SIGUSR1
    // would call through null.
    sigaction(SIGUSR1, &previous, nullptr);
    g_pump = nullptr;
    EXPECT_EQ(received, std::vector<int>{SIGUSR1});
    EXPECT_FALSE(pump.interruptPending());
}

TEST(PosixSignalRelay, CaughtSignalReachesThePumpOnceAndTheSecondFindsTheDefault) {
    PollEventPump pump;
    std::vector<int> received;
    pump.setSignalHandler([&received](int number) { received.push_back(number); });
    {
        PosixSignalRelay relay(pump, {SIGUSR2});
        ASSERT_TRUE(relay.active());
        // One relay per process.
        PollEventPump otherPump;
        // The refused relay is a temporary and is gone at the end of this statement; the lines
        // below show that this leaves the first relay's SIGUSR2 handling in place.
        EXPECT_FALSE(PosixSignalRelay(otherPump, {SIGUSR1}).active());

        std::raise(SIGUSR2);
        pump.pumpOnce();
        EXPECT_EQ(received, std::vector<int>{SIGUSR2});
        struct sigaction now {};
        ASSERT_EQ(sigaction(SIGUSR2, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "a second signal would not end the program";
    }
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    int ends[2] = {-1, -1};
};

TEST(PollEventPump, WatchedDescriptorIsHandedOnUntilUnwatched) {
    PollEventPump pump;
    Pipe pipe;
    std::vector<short> reports;
    pump.watch(pipe.ends[0], POLLIN, [&](short revents) {
        reports.push_back(revents);
        char byte = 0;
        // poll(2) is level-triggered: a byte left unread would make the descriptor ready again in
        // the next pass.
        EXPECT_EQ(::read(pipe.ends[0], &byte, 1), 1);
    });
    ASSERT_EQ(::write(pipe.ends[1], "x", 1), 1);
    pump.pumpOnce();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0] & POLLIN, 0);

    pump.unwatch(pipe.ends[0]);
    // This byte stays in the pipe, so the descriptor is ready during the whole pass and a pump
    // that still watched it would report again.
    ASSERT_EQ(::write(pipe.ends[1], "y", 1), 1);
    pump.pumpOnce();  // returns at the tick
    EXPECT_EQ(reports.size(), 1u);
}

TEST(PollEventPump, PostedCallRunsAtTheNextPassWithoutWaitingForTheTick) {
    PollEventPump pump;
    pump.pumpOnce();  // just after a tick
    const std::uint64_t ticks = pump.tickCount();
    int calls = 0;
    pump.post([&calls] { ++calls; });
    pump.pumpOnce();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pump.tickCount(), ticks);
}

TEST(PollEventPump, WaitForEndsReadyTimedOutOrInterrupted) {
    PollEventPump pump;
    Pipe pipe;
    EXPECT_EQ(pump.waitFor(pipe.ends[1], POLLOUT, 5000ms), PollEventPump::Wait::Ready);

    auto start = Clock::now();
    EXPECT_EQ(pump.waitFor(pipe.ends[0], POLLIN, 200ms), PollEventPump::Wait::TimedOut);
    EXPECT_GE(Clock::now() - start, 200ms);

    int stops = 0;
    pump.setStopHandler([&stops] { ++stops; });
    std::thread other([&pump] {
        std::this_thread::sleep_for(100ms);
        pump.wake();  // a plain wake does not end the wait
        std::this_thread::sleep_for(100ms);
        pump.requestStop();
    });
    start = Clock::now();
    EXPECT_EQ(pump.waitFor(pipe.ends[0], POLLIN, 20000ms), PollEventPump::Wait::Interrupted);
    const auto waited = Clock::now() - start;
    other.join();
    // The plain wake comes after about 100 ms and the stop after about 200 ms. The floor of 150 ms
    // lies between them, so a wait ended by the wake would fail here.
    EXPECT_GE(waited, 150ms);
    EXPECT_LT(waited, 10000ms);
    // The wait only notices the stop; the handler runs in the next pass.
    EXPECT_EQ(stops, 0);
    pump.pumpOnce();
    EXPECT_EQ(stops, 1);
}

}  // namespace
}  // namespace vextan
