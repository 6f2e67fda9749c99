#pragma once

#include <functional>
#include <string>

#include "link/event_pump.h"
#include "link/serial_port.h"
#include "link_test/engine.h"

namespace vextan::linktest {

/// Two open ports, each with the listener that owns it outside the test (its
/// connection), which gets its listener back afterwards and hears of a lost device.
struct Ports {
    SerialPort& a;
    PortListener& ownerA;
    SerialPort& b;
    PortListener& ownerB;
};

struct Hooks {
    /// The one clock both ports are read on.
    std::function<Micros()> clock;
    /// Asked each time the pump returns: true ends the test with the counts so far.
    std::function<bool()> stopRequested;
    /// Called with the counts so far about every `progressEvery`.
    std::function<void(const Report&)> progress;
    Micros progressEvery = 1'000'000;
    /// Told of the bytes about to be written to port A and to port B, so that their
    /// owners can count them (a command channel waits for the line to be quiet).
    std::function<void(std::size_t)> sentToA;
    std::function<void(std::size_t)> sentToB;
};

enum class RunEnd { Completed, Stopped, PortLost };

struct RunResult {
    RunEnd end = RunEnd::Completed;
    Report report;
    std::string lostReason;  ///< the port layer's message when a port was lost
};

/// Runs the engine over the two ports until it has finished, is stopped or a port is
/// lost: the due frames are written, every received byte goes to the engine with the
/// clock's time, and the pump waits between (its 100 ms tick paces the frames, so a
/// rate above 10 frames a second sends a few frames at each tick). A write that the
/// port refuses throws PortError, as every write of the port layer.
RunResult runLinkTest(Engine& engine, const Ports& ports, EventPump& pump, const Hooks& hooks);

}  // namespace vextan::linktest
