/*
 * Runs the modem procedures (read, write, restore, forcing an interface mode, discovery) against
 * an emulated modem and checks the Outcome that comes back. A table row may disturb the modem, the
 * port or the form; the parameterized test builds the modem, then the Rig around it, applies the
 * row's setup and runs the procedure through the core on a simulated clock. Events scheduled by a
 * setup fire while the procedure is waiting. Separate tests cover the window text after a
 * disconnect, an exchange started inside another, and a port that fails to open.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "by_register.h"
#include "emulated.h"
#include "recovery/recovery.h"

// What each procedure reports when it ends, for every way it can end: the front
// ends decide on this alone.

namespace vextan::test {
namespace {

using vextan::test::listOf;

using emulator::Family;
using Kind = Outcome::Kind;

// The fields from `command` on have defaults, so a row can stop at the last one it needs. A
// Refused row still spells out `{}` and std::nullopt, because aggregate initialization goes by
// position and `message` and `field` come last.
struct OutcomeCase {
    std::string name;
    Family family;
    // May be null. It runs after the Rig is built, so it can set faults, schedule events or change
    // the form before the procedure starts.
    std::function<void(emulator::Modem&, Rig&)> setup;
    std::function<Outcome(Core&)> procedure;
    Kind kind;
    std::string command = {};               ///< ModemFailed: the step, without its CR
    std::optional<std::string> reply = {};  ///< ModemFailed: the modem's line, or none
    std::string message = {};               ///< PortFailed and Refused
    std::string field = {};                 ///< Refused
    // GoogleTest finds this by argument-dependent lookup; without it a failing case would be
    // printed as raw bytes.
    friend void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }
};

Outcome read(Core& core) { return readSettings(core); }
Outcome write(Core& core) { return writeSettings(core); }

/// Read Settings first, then `then`, with its own outcome.
std::function<Outcome(Core&)> afterRead(Outcome (*then)(Core&)) {
    // Captures the function pointer by value, so the closure stays valid in the static table. A
    // failed read ends the case with the read's own outcome, and the expected `command` then shows
    // which of the two procedures stopped.
    return [then](Core& core) {
        if (Outcome first = readSettings(core); !first) return first;
        return then(core);
    };
}

// Fault texts match the start of a command: "AT" makes ATHV fail, while "ATD60" lets the preceding
// read's "ATD6" through and hits the write of 0 to D6. `silentAfter` counts answered exchanges:
// with 6, the 868 read gets replies to +++, ATHV, ATVR, ATSH, ATSL and ATDC, and stops at ATTP.
// With 0, read and force still go on past an unanswered "+++", so they report ATHV and ATCS4,
// whereas discovery reports "+++" itself.
const OutcomeCase kCases[] = {
    {"ReadCompleted", Family::Band868, nullptr, read, Kind::Completed},
    {"ReadOfASilentModem", Family::Band24,
     [](emulator::Modem& m, Rig&) { m.faults().silentAfter = 0; }, read, Kind::ModemFailed, "ATHV",
     std::nullopt},
    {"ReadOfAnUnknownModem", Family::Band920,
     [](emulator::Modem& m, Rig&) { m.faults().errorOn = {"AT"}; }, read, Kind::ModemFailed, "ATHV",
     "ERROR"},
    {"ReadStoppingHalfway", Family::Band868,
     [](emulator::Modem& m, Rig&) { m.faults().silentAfter = 6; }, read, Kind::ModemFailed, "ATTP",
     std::nullopt},
    {"ReadWithoutAPort",
     Family::Band24,
     [](emulator::Modem&, Rig& r) { r.core.connection.close(); },
     read,
     Kind::Refused,
     {},
     std::nullopt,
     "First connect to COM Port!",
     ""},
    {"ReadLosingThePort",
     Family::Band24,
     [](emulator::Modem&, Rig& r) {
         // The simulated clock starts at 0 and the guard wait takes 1.0 to 1.1 s, so at 1500 ms
         // the read is under way and has not finished entering command mode.
         r.pump.schedule(1500 * sim::kMs, [&r] { r.pump.port.lose("device removed"); });
     },
     read,
     Kind::PortFailed,
     {},
     std::nullopt,
     "device removed"},
    // Disconnect pressed while the Read waits for a reply ends it as cancelled: no
    // modem failed, the operator closed the port.
    {"ReadDisconnectedByTheOperator", Family::Band24,
     [](emulator::Modem& m, Rig& r) {
         // Silence on this one register keeps the read inside a reply wait when the disconnect
         // comes.
         m.faults().silentOn = {"ATID"};
         r.pump.schedule(2500 * sim::kMs, [&r] { r.core.connection.disconnectByOperator(); });
     },
     read, Kind::Cancelled},
    {"WriteCompleted", Family::Band920, nullptr, afterRead(write), Kind::Completed},
    {"WriteRefusedByTheModem", Family::Band24,
     [](emulator::Modem& m, Rig&) { m.faults().errorOn = {"ATD60"}; }, afterRead(write),
     Kind::ModemFailed, "ATD60", "ERROR"},
    {"WriteNotSaved", Family::Band868,
     [](emulator::Modem& m, Rig&) { m.faults().errorOn = {"ATWR"}; }, afterRead(write),
     Kind::ModemFailed, "ATWR", "ERROR"},
    {"WriteOfAnUnsafeChannel",
     Family::Band24,
     [](emulator::Modem&, Rig& r) {
         // Family and panel are set by hand, as a read would leave them, so the write gets past
         // "First read settings!" and reaches the check of the field contents.
         r.core.modemFamily = 24;
         r.form.control("panel24").setVisible(true);
         // The carriage return would end the channel command early and turn the rest into a second
         // command, ATWR.
         listOf(r.form, 24, "ATCH").setText("C\rATWR");
     },
     write,
     Kind::Refused,
     {},
     std::nullopt,
     "Channel number holds a control character; nothing was sent to the modem.",
     "Channel number"},
    {"WriteBeforeAnyRead",
     Family::Band24,
     nullptr,
     write,
     Kind::Refused,
     {},
     std::nullopt,
     "First read settings!",
     ""},
    {"RestoreCompleted", Family::Band24, nullptr, afterRead(restoreFactorySettings),
     Kind::Completed},
    {"RestoreRefusedByTheModem", Family::Band920,
     [](emulator::Modem& m, Rig&) { m.faults().errorOn = {"ATPL4"}; },
     afterRead(restoreFactorySettings), Kind::ModemFailed, "ATPL4", "ERROR"},
    {"ForceCompleted", Family::Band24, nullptr,
     [](Core& c) { return forceInterfaceMode(c, InterfaceMode::RS485, 24); }, Kind::Completed},
    {"ForceOnASilentModem", Family::Band920,
     [](emulator::Modem& m, Rig&) { m.faults().silentAfter = 0; },
     [](Core& c) { return forceInterfaceMode(c, InterfaceMode::RS422, 920); }, Kind::ModemFailed,
     "ATCS4", std::nullopt},
    {"DiscoveryFindingNothing", Family::Band24,
     [](emulator::Modem& m, Rig&) { m.faults().silentAfter = 0; },
     [](Core& c) { return discoverLineSettings(c).outcome; }, Kind::ModemFailed, "+++",
     std::nullopt},
};

class OutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeTest, SaysHowTheProcedureEnded) {
    const OutcomeCase& c = GetParam();
    sim::ModemPeer peer(modemOf(c.family));
    Rig rig(peer);
    // Rows without a setup hold an empty std::function, and calling one would throw
    // std::bad_function_call.
    if (c.setup) c.setup(peer.modem(), rig);

    const Outcome outcome = rig.core.run([&] { return c.procedure(rig.core); });

    // Stops here on a wrong kind, since the remaining fields only make sense for the expected one;
    // the streamed command and message tell what happened instead.
    ASSERT_EQ(outcome.kind(), c.kind) << outcome.command() << " " << outcome.message();
    EXPECT_EQ(outcome.isCompleted(), c.kind == Kind::Completed);
    EXPECT_EQ(outcome.command(), c.command);
    // std::nullopt means that no line came back, which keeps a silent modem apart from one that
    // answered "ERROR".
    EXPECT_EQ(outcome.reply(), c.reply);
    EXPECT_EQ(outcome.message(), c.message);
    EXPECT_EQ(outcome.field(), c.field);
    if (c.kind == Kind::Refused && !c.message.empty()) {
        // The operator was told the same, once.
        EXPECT_EQ(rig.win.messages.back(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Procedures, OutcomeTest, ::testing::ValuesIn(kCases), ByName());

// Looks at the window and the clock, which the table's disconnect case does not check.
TEST(Outcome, DisconnectDuringAWaitSaysThePortWasClosed) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    peer.modem().faults().silentOn = {"ATID"};
    Rig rig(peer);
    rig.pump.schedule(2500 * sim::kMs, [&rig] { rig.core.connection.disconnectByOperator(); });

    const Outcome outcome = rig.core.run([&] { return readSettings(rig.core); });

    EXPECT_EQ(outcome.kind(), Kind::Cancelled);
    EXPECT_EQ(rig.win.lines.back(),
              "Disconnected: the port was closed while waiting for the modem.");
    // The press comes at 2500 ms, so the wait has less than 100 ms to notice it; a full reply wait
    // lasts about 2 s.
    EXPECT_LT(rig.pump.now, 2600 * sim::kMs) << "the wait ran on after the port closed";
    EXPECT_FALSE(rig.core.connection.Connected());
    EXPECT_TRUE(rig.win.messages.empty());
}

// The inner run starts while the outer one is still active, so it must be refused before its read
// sends a byte.
TEST(Outcome, ASecondExchangeIsRefusedWhileOneRuns) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Rig rig(peer);
    // Starts as completed, so the check for Refused fails if the inner result is never assigned.
    Outcome inner = Outcome::completed();
    const Outcome outer = rig.core.run([&] {
        inner = rig.core.run([&] { return readSettings(rig.core); });
        return Outcome::completed();
    });
    EXPECT_TRUE(outer.isCompleted());
    EXPECT_EQ(inner.kind(), Kind::Refused);
    EXPECT_TRUE(rig.pump.port.sent().empty());
}

// The lambda would return completed, so the PortFailed outcome has to come from `run` turning the
// failed open into a result.
TEST(Outcome, AnErrorOfThePortLayerIsAPortFailureShownInTheErrorBox) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    // Built unconnected, so that the open inside the exchange is the one that fails.
    Rig rig(peer, false);
    rig.pump.port.failNextOpen("Unable to open com port");
    const Outcome outcome = rig.core.run([&] {
        rig.core.connection.open();
        return Outcome::completed();
    });
    EXPECT_EQ(outcome.kind(), Kind::PortFailed);
    EXPECT_EQ(outcome.message(), "Unable to open com port");
    // The text in the error box ends with a full stop that the outcome's message does not have.
    EXPECT_EQ(rig.win.errors, std::vector<std::string>{"Unable to open com port."});
}

}  // namespace
}  // namespace vextan::test
