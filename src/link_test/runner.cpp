/*
 * Drives the link test engine over two real ports. For the length of a run a Tap replaces each
 * port's own listener, passing received bytes to the engine and remembering a lost device. The
 * loop checks for an end, writes the due frames, reports progress and then waits in the pump.
 * Everything is timed by the one clock in the hooks, which must be set.
 */
#include "link_test/runner.h"

#include <array>
#include <optional>

namespace vextan::linktest {
namespace {

/// Listens to one port for the test: bytes go to the engine at once, with the time.
class Tap : public PortListener {
public:
    Tap(SerialPort& port, PortListener& owner,
        std::function<void(Micros, const std::uint8_t*, std::size_t)> feed,
        const std::function<Micros()>& clock)
        : m_port(port), m_owner(owner), m_feed(std::move(feed)), m_clock(clock) {
        m_port.setListener(this);
    }
    // Gives the port back to its owner however the run ends, also when a write throws.
    ~Tap() override { m_port.setListener(&m_owner); }
    // The port is given this object's address, and a copy's destructor would hand the port back
    // early.
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;

    void portReceived(std::size_t /*waiting*/) override {
        // Reads until the port is empty, whatever count was announced; each chunk gets its own
        // arrival time.
        std::array<std::uint8_t, 4096> buffer{};
        for (;;) {
            const std::size_t n = m_port.read(buffer.data(), buffer.size());
            if (n == 0) break;
            m_feed(m_clock(), buffer.data(), n);
        }
    }
    void portLost(const std::string& reason) override {
        // Only noted here; the loop ends the run when it next looks.
        m_lost = reason;
        m_owner.portLost(reason);
    }
    [[nodiscard]] const std::optional<std::string>& lost() const { return m_lost; }

private:
    SerialPort& m_port;
    PortListener& m_owner;
    std::function<void(Micros, const std::uint8_t*, std::size_t)> m_feed;
    const std::function<Micros()>& m_clock;
    std::optional<std::string> m_lost;
};

void writeAll(SerialPort& port, const std::string& bytes,
              const std::function<void(std::size_t)>& sent) {
    if (bytes.empty()) return;
    // Told before the write: a write that fails may still have put bytes out.
    if (sent) sent(bytes.size());
    port.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

RunResult runLinkTest(Engine& engine, const Ports& ports, EventPump& pump, const Hooks& hooks) {
    Tap tapA(
        ports.a, ports.ownerA,
        [&engine](Micros at, const std::uint8_t* d, std::size_t n) {
            engine.receivedAtA(at, d, n);
        },
        hooks.clock);
    Tap tapB(
        ports.b, ports.ownerB,
        [&engine](Micros at, const std::uint8_t* d, std::size_t n) {
            engine.receivedAtB(at, d, n);
        },
        hooks.clock);
    RunResult result;
    Micros nextProgress = hooks.clock() + hooks.progressEvery;
    for (;;) {
        const Micros now = hooks.clock();
        // Checked before any write, so that no frame goes to a port known to be lost. If both are
        // lost, A's reason is reported.
        if (tapA.lost() || tapB.lost()) {
            result.end = RunEnd::PortLost;
            result.lostReason = tapA.lost() ? *tapA.lost() : *tapB.lost();
            engine.stopSending(now);
            break;
        }
        if (hooks.stopRequested && hooks.stopRequested()) {
            result.end = RunEnd::Stopped;
            engine.stopSending(now);
            break;
        }
        // Leaves `end` at its default, Completed.
        if (engine.finished(now)) break;
        const Engine::Writes writes = engine.poll(now);
        writeAll(ports.a, writes.toA, hooks.sentToA);
        writeAll(ports.b, writes.toB, hooks.sentToB);
        if (hooks.progress && now >= nextProgress) {
            hooks.progress(engine.report(now));
            // Counted from now, not from the missed time: due at 5.00 s but reached at 5.08 s, the
            // next is due at 6.08 s.
            nextProgress = now + hooks.progressEvery;
        }
        pump.pumpOnce();
    }
    // After a stop or a lost port the drain time is not waited out, so frames still on their way
    // count as neither received nor lost.
    result.report = engine.report(hooks.clock());
    return result;
}

}  // namespace vextan::linktest
