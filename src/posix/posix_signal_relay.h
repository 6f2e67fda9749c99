#pragma once

#include <vector>

#include "posix/poll_event_pump.h"

namespace vextan {

/// Catches the given signals for as long as it lives and hands each to the pump's
/// signal handler, on the pumping thread, from its next pass: the signal handler
/// only posts the number to the pump (async-signal-safe), which wakes it. A second
/// arrival of the same signal finds the default action again and ends the program at
/// once, for a run that no longer pumps events. One relay per process.
class PosixSignalRelay {
public:
    PosixSignalRelay(PollEventPump& pump, std::vector<int> caught);
    ~PosixSignalRelay();
    PosixSignalRelay(const PosixSignalRelay&) = delete;
    PosixSignalRelay& operator=(const PosixSignalRelay&) = delete;

    /// Whether every handler could be set up.
    [[nodiscard]] bool active() const { return m_active; }

private:
    std::vector<int> m_signals;
    bool m_owner = false;
    bool m_active = false;
};

}  // namespace vextan
