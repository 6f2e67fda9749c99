/*
 * Runs the same procedures on cores built with and without panels and checks that both end up
 * holding the same settings. Station joins a virtual-time pump, a fake window and a core, puts the
 * given peer on the line and opens the connection, so a test can begin directly with a procedure.
 * The parameterised tests run once for each kind of core, while the last two compare the kinds
 * side by side or use the windowless one alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "emulated_modem.h"
#include "fake_window.h"
#include "modem_peer.h"
#include "plain_panels.h"
#include "procedures/procedures.h"
#include "registers/core.h"
#include "registers/registers.h"
#include "registers/settings_file.h"
#include "sim.h"

// A core without a window, as the command line, the station and the Python module
// make it: the settings live in its values alone. The same procedures over a window's
// panels (plain ones here) must hold the same settings: the panels are only a view.

namespace vextan {
namespace {

using emulator::Family;
using test::modemOf;

/// A core on virtual time with a modem on the line, with or without panels to show
/// its settings.
struct Station {
    // The core is built over pump, win and the panels' fields. Members are destroyed in reverse
    // order of declaration, so keep core last: it then goes before everything it was given.
    sim::Pump pump;
    sim::FakeWindow win;
    std::unique_ptr<PlainPanels> panels;
    std::unique_ptr<Core> core;

    Station(sim::Peer& peer, bool withPanels) {
        if (withPanels) {
            panels = std::make_unique<PlainPanels>();
            core = std::make_unique<Core>(pump.port, pump, win, panels->fields,
                                          PortNames("/nonexistent"));
        } else {
            core = std::make_unique<Core>(pump.port, pump, win, PortNames("/nonexistent"));
        }
        // The handler captures this and goes through core, so it is set once core exists, and the
        // Station has to stay where it was built.
        pump.setTickHandler([this] { core->channel.onTick(); });
        pump.setPeer(&peer);
        core->startUp();
        core->connection.open();
    }
};

// A text that does not parse fails the test without ending it, and the caller goes on with an
// empty SettingsFile. ASSERT_TRUE would not compile here, since the function returns a value.
SettingsFile fileOf(const std::string& text) {
    const Result<SettingsFile> file = parseSettingsFile(text);
    EXPECT_TRUE(file) << (file ? "" : file.error());
    return file ? *file : SettingsFile{};
}

class WithAndWithoutPanels : public ::testing::TestWithParam<bool> {};

TEST_P(WithAndWithoutPanels, ReadFillsTheSettingsAndWriteSendsWhatTheyHold) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Station station(peer, GetParam());
    Core& core = *station.core;
    ASSERT_EQ(readSettings(core).kind(), Outcome::Kind::Completed);
    EXPECT_EQ(core.settings.family(), 868);
    EXPECT_EQ(core.shownFamily(), 868);
    // A register the modem does not have becomes "?", so the empty optional is never dereferenced.
    EXPECT_EQ(core.settings.hexDigits("ATID"), peer.modem().value("ID").value_or("?"));
    EXPECT_EQ(core.settings.reported("ATVR"), peer.modem().value("VR").value_or("?"));

    ASSERT_TRUE(loadSettings(fileOf(R"({"family": 868, "ATID": "2A51"})"), core));
    ASSERT_EQ(writeSettings(core).kind(), Outcome::Kind::Completed);
    // Looks at the saved value, not the active one, so the write must have got as far as its save.
    EXPECT_EQ(peer.modem().savedValue("ID"), std::optional<std::string>("2A51"));
}

TEST_P(WithAndWithoutPanels, EachFamilyKeepsWhatAFileGaveItUntilItsModemIsIdentified) {
    sim::ModemPeer peer(modemOf(Family::Band868));
    Station station(peer, GetParam());
    Core& core = *station.core;
    // A file of the 868 MHz family while a 2.4 GHz modem is the one identified.
    core.modemFamily = 24;
    core.takePanel();
    ASSERT_TRUE(loadSettings(fileOf(R"({"family": 868, "ATID": "1234"})"), core));
    EXPECT_EQ(core.settings.family(), 24);
    // The file's values wait under their own family, 868, while the current settings stay those of
    // 24.
    EXPECT_EQ(core.panel(868).hexDigits("ATID"), "1234");

    core.channel.enterCommandMode(false);
    ASSERT_TRUE(identifyModem(core));
    EXPECT_EQ(core.modemFamily, 868);
    // The ID is still the file's 1234: identifying switched the current settings to 868 without
    // replacing it by the modem's own ID.
    EXPECT_EQ(core.settings.hexDigits("ATID"), "1234");
    EXPECT_EQ(core.settings.reported("ATHV"), peer.modem().value("HV").value_or("?"));
}

INSTANTIATE_TEST_SUITE_P(Cores, WithAndWithoutPanels, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("WithPanels")
                                                : std::string("WithoutPanels");
                         });

TEST(WindowlessCore, HoldsTheSameSettingsAsTheWindowAfterARead) {
    for (const Family family : {Family::Band24, Family::Band868, Family::Band920}) {
        // Each core gets its own modem, made with the same arguments, so neither read can affect
        // the other.
        sim::ModemPeer a(modemOf(family, 2));
        sim::ModemPeer b(modemOf(family, 2));
        Station windowless(a, false);
        Station window(b, true);
        ASSERT_EQ(readSettings(*windowless.core).kind(), Outcome::Kind::Completed);
        ASSERT_EQ(readSettings(*window.core).kind(), Outcome::Kind::Completed);
        window.core->takePanel();
        EXPECT_EQ(windowless.core->settings, window.core->settings)
            << "family " << windowless.core->modemFamily;
        EXPECT_EQ(settingsJson(*windowless.core), settingsJson(*window.core));
    }
}

TEST(WindowlessCore, WriteAndRestoreNeedSettingsShownFirst) {
    sim::ModemPeer peer(modemOf(Family::Band24));
    Station station(peer, false);
    EXPECT_EQ(writeSettings(*station.core).kind(), Outcome::Kind::Refused);
    EXPECT_EQ(restoreFactorySettings(*station.core).kind(), Outcome::Kind::Refused);
    EXPECT_EQ(station.win.messages,
              (std::vector<std::string>{"First read settings!", "First read settings!"}));
    // Both procedures refuse before touching the line: not even the "+++" that enters command mode
    // goes out.
    EXPECT_EQ(station.pump.port.sentText(), "");
}

}  // namespace
}  // namespace vextan
