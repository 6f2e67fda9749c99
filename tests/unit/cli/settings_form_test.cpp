/*
 * Compares what a settings panel and raw strings turn into as console text. The settings tests
 * fill a plain panel and read it back through its core; the console tests pass literals straight
 * to consoleText, which takes high bytes as Windows-1252, and consoleTextUtf8, which takes them as
 * UTF-8.
 */
#include "cli/settings_form.h"

#include <gtest/gtest.h>

#include <string>

#include "by_register.h"
#include "cli/console_window.h"
#include "core_fixture.h"
#include "fake_window.h"
#include "link/port_names.h"
#include "panel_values.h"
#include "plain_panels.h"
#include "registers/core.h"
#include "sim.h"

namespace vextan::cli {
namespace {

using vextan::test::hexOf;
using vextan::test::labelOf;
using vextan::test::listOf;

/// A window of plain fields with a core over it; nothing is sent.
using Form = vextan::test::Panel;

/// An 868 MHz panel as a read leaves it, with a few values that test the edges.
void fill868(Form& f) { vextan::test::fillBellith(f, "0xFF FF"); }

TEST(SettingsText, ShowsTheFieldsAsTheWindowDoesWithoutTheKey) {
    Form f;
    fill868(f);
    // The whole text is compared, so a changed order or an added key line fails. An empty field
    // such as Parity keeps its line.
    const std::string expected =
        "Model: Bellith\n"
        "Firmware Version: 1.7\n"
        "Hardware Version: 1D05\n"
        "Serial Number: 13A20040A1B2C3\n"
        "Duty Cycle: 10%\n"
        "Temperature: 25°C\n"
        "Network ID: 0x7FFF\n"
        "Destination Address High: 0x0\n"
        "Destination Address Low: 0xFF FF\n"
        "RF Transmit Power Level: HIGHEST (316mW:25dBm)\n"
        "Interface Data Rate: 9600\n"
        "Parity: \n"
        "Flow Control: RS485 Mode (RS485 Modem Only)\n"
        "AES Encryption: ON\n";
    EXPECT_EQ(settingsText(f.core), expected);
}

TEST(SettingsText, CannotSteerTheTerminal) {
    Form f;
    f.core.modemFamily = 920;
    f.form.label("modemModelLabel").setText("Quenta");
    // ESC starts a terminal sequence in 7 bits, 0x9D in 8 bits; each must come out as visible
    // characters.
    labelOf(f.form, 920, "ATVR").setText("1.0\x1b[2J\x9d");
    EXPECT_NE(settingsText(f.core).find("Firmware Version: 1.0\\x1B[2J\\x9D\n"), std::string::npos);
}

TEST(ConsoleText, EscapesControlsAndConvertsToUtf8) {
    EXPECT_EQ(consoleText("ATPL4\r"), "ATPL4\\r");
    EXPECT_EQ(consoleText("a\nb\tc"), "a\\nb\\tc");
    // The length is given because the literal starts with a NUL, which would otherwise end it at
    // once.
    EXPECT_EQ(consoleText(std::string("\0\x1b\x7f", 3)), "\\x00\\x1B\\x7F");
    EXPECT_EQ(consoleText("\x81\x9b"), "\\x81\xE2\x80\xBA");  // 0x9B is a quote mark in 1252
    // The literal is split because a hex escape takes in every hex digit after it, here the C.
    EXPECT_EQ(consoleText("25\xB0"
                          "C \x80"),
              "25\xC2\xB0"
              "C \xE2\x82\xAC");
}

TEST(ConsoleText, KeepsUtf8AndEscapesItsControls) {
    EXPECT_EQ(consoleTextUtf8("m\xC3\xB6"
                              "dem.json"),
              "m\xC3\xB6"
              "dem.json");
    EXPECT_EQ(consoleTextUtf8("a\rb\x1b[0m"), "a\\rb\\x1B[0m");
    // U+009B is one control in two bytes, so it becomes one escape; U+00A0 lies just past the
    // controls and stays.
    EXPECT_EQ(consoleTextUtf8("\xC2\x9B"
                              "2J \xC2\xA0"),
              "\\x9B"
              "2J \xC2\xA0");
}

}  // namespace
}  // namespace vextan::cli
