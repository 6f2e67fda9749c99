#include "posix/poll_event_pump.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iostream>
#include <system_error>

namespace vextan {

namespace {

constexpr std::uint64_t kStopBit = 1;

template <typename Call>
void guarded(const char* what, Call call) {
    try {
        call();
    } catch (const std::exception& e) {
        std::cerr << what << " failed: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << what << " failed" << std::endl;
    }
}

}  // namespace

PollEventPump::PollEventPump(std::function<void()> onTick) : m_onTick(std::move(onTick)) {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_timerFd < 0) {
        const int err = errno;
        ::close(m_wakeFd);
        throw std::system_error(err, std::generic_category(), "timerfd_create");
    }
    itimerspec period{};
    period.it_interval.tv_nsec = static_cast<long>(kTickMs) * 1'000'000;
    period.it_value = period.it_interval;
    ::timerfd_settime(m_timerFd, 0, &period, nullptr);
}

PollEventPump::~PollEventPump() {
    ::close(m_timerFd);
    ::close(m_wakeFd);
}

void PollEventPump::wake() noexcept {
    const std::uint64_t one = 1;
    // A counter at its limit already wakes the pass.
    const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    static_cast<void>(written);
}

void PollEventPump::requestStop() noexcept {
    m_pending.fetch_or(kStopBit);
    wake();
}

void PollEventPump::postSignal(int number) noexcept {
    if (number < 1 || number > 63) return;
    m_pending.fetch_or(std::uint64_t{1} << number);
    wake();
}

void PollEventPump::watch(int fd, short events, FdHandler handler) {
    unwatch(fd);
    m_watches.push_back(Watch{fd, events, std::move(handler), m_nextWatchId++});
}

void PollEventPump::unwatch(int fd) {
    std::erase_if(m_watches, [fd](const Watch& w) { return w.fd == fd; });
}

void PollEventPump::post(std::function<void()> call) { m_posted.push_back(std::move(call)); }

void PollEventPump::drainWake() {
    std::uint64_t count = 0;
    const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
    static_cast<void>(got);
}

void PollEventPump::pumpOnce() {
    std::vector<pollfd> fds{{m_wakeFd, POLLIN, 0}, {m_timerFd, POLLIN, 0}};
    std::vector<std::uint64_t> ids;
    for (const Watch& w : m_watches) {
        fds.push_back(pollfd{w.fd, w.events, 0});
        ids.push_back(w.id);
    }
    // Work already known (posted calls, a wake that a port's wait took) is not
    // slept on.
    const bool ready = m_wokenAside || !m_posted.empty() || m_pending.load() != 0;
    const int n = ::poll(fds.data(), fds.size(), ready ? 0 : -1);
    if (n < 0) return;  // EINTR: a signal arrived, which is an event too
    m_wokenAside = false;
    if ((fds[0].revents & POLLIN) != 0) drainWake();

    std::vector<std::function<void()>> posted;
    posted.swap(m_posted);
    for (auto& call : posted) guarded("posted call", call);
    dispatchInterrupts();

    if ((fds[1].revents & POLLIN) != 0) {
        std::uint64_t expirations = 0;
        // One tick per pass however many periods went by, as a late timer of an event
        // loop fires once: a wait never counts more ticks than passes.
        if (::read(m_timerFd, &expirations, sizeof expirations) > 0) tick();
    }

    for (std::size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        const std::uint64_t id = ids[i - 2];
        // A handler before this one may have stopped or replaced this watch.
        const auto it = std::find_if(m_watches.begin(), m_watches.end(),
                                     [id](const Watch& w) { return w.id == id; });
        if (it == m_watches.end()) continue;
        const FdHandler handler = it->handler;
        handler(fds[i].revents);
    }
}

void PollEventPump::dispatchInterrupts() {
    const std::uint64_t pending = m_pending.exchange(0);
    if (pending == 0) return;
    if ((pending & kStopBit) != 0 && m_onStop) guarded("stop handler", m_onStop);
    for (int number = 1; number < 64; ++number) {
        if ((pending & (std::uint64_t{1} << number)) == 0 || !m_onSignal) continue;
        guarded("signal handler", [this, number] { m_onSignal(number); });
    }
}

void PollEventPump::tick() {
    ++m_ticks;
    if (m_onTick) guarded("tick handler", m_onTick);
}

PollEventPump::Wait PollEventPump::waitFor(int fd, short events, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (m_pending.load() != 0) return Wait::Interrupted;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Wait::TimedOut;
        // The wake's descriptor stays watched so that a stop ends the wait; a plain
        // wake is kept for the next pass.
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {fd, events, 0}};
        // A partial millisecond left is waited as a whole one, never as a busy 0.
        const int n = ::poll(fds, fd >= 0 ? 2 : 1,
                             static_cast<int>(std::min<long>(left.count() + 1, 1'000'000)));
        if (n < 0 && errno != EINTR) return Wait::TimedOut;
        if (n > 0 && (fds[0].revents & POLLIN) != 0) {
            drainWake();
            m_wokenAside = true;
        }
        if (n > 0 && fd >= 0 && fds[1].revents != 0) return Wait::Ready;
    }
}

}  // namespace vextan
