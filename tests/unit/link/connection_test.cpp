/*
 * Checks how the four texts of a PC line (port, baud, parity, flow) become the settings a port is
 * opened with. PortNames and lineSettings are tested on their own, then through a whole core on a
 * simulated port with a fake window. There a line goes in by takeLine or setLine, and open()
 * either leaves an entry in the port's list of opens or a message in the window. The tests with
 * case tables build their objects anew for each case, so those lists start empty. The folder
 * "/nonexistent-ports" keeps links on the test machine from changing what a COM name means.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "core_fixture.h"

namespace vextan::test {
namespace {

// COM numbers start at 1 and ttyS numbers at 0, so COM10 must open /dev/ttyS9. With hardware flow
// control RTS belongs to the handshake, so the log then holds "DTR+" alone; without it "RTS+"
// comes first.
TEST_F(ChannelFixture, ConnectAppliesTheSelectedItems) {
    const struct {
        PcLine line;
        LineSettings expected;
        // Compared as a whole with the port's line log, so an extra change or a swapped order
        // fails too.
        std::vector<std::string> lines;
    } cases[] = {
        {{"COM1", "9600", "NONE", "NONE"},
         {"/dev/ttyS0", 9600, Parity::None, FlowControl::None},
         {"RTS+", "DTR+"}},
        {{"COM10", "115200", "EVEN", "HARDWARE"},
         {"/dev/ttyS9", 115200, Parity::Even, FlowControl::Hardware},
         {"DTR+"}},
        {{"COM5", "1200", "ODD", "NONE"},
         {"/dev/ttyS4", 1200, Parity::Odd, FlowControl::None},
         {"RTS+", "DTR+"}},
    };
    for (const auto& c : cases) {
        // These locals take the place of the fixture's own pump, window and core. The core is
        // declared last and so destroyed first, while the port, window and fields handed to it
        // still exist.
        sim::Pump p;
        sim::FakeWindow w;
        PlainPanels f;
        Core k(p.port, p, w, f.fields, PortNames("/nonexistent-ports"));
        k.connection.takeLine(c.line);
        ASSERT_TRUE(k.connection.open());
        // Must be an ASSERT: the next line indexes the first open, which needs a list that is not
        // empty.
        ASSERT_EQ(p.port.opens().size(), 1u);
        EXPECT_EQ(p.port.opens()[0], c.expected);
        EXPECT_EQ(p.port.lineLog(), c.lines);
        EXPECT_TRUE(w.connected);
        // A successful open is silent, with no message and no line of text; only the connected
        // state changes.
        EXPECT_TRUE(w.messages.empty());
        EXPECT_TRUE(w.lines.empty());
        // The operator's own line is not shown back.
        EXPECT_TRUE(w.pcLines.empty());
    }
}

/// The judgment of a PC line, text by text: every item by its own text and by a
/// typed variant (case, surrounding blanks), device paths, and each setting's message.
TEST(LineSettingsOfTexts, EachTextNamesItsItemOrIsRefusedByName) {
    // With no such folder a COM name can only fall back to its ttyS number.
    const PortNames names("/nonexistent-ports");
    const auto with = [](std::string port, std::string baud, std::string parity, std::string flow) {
        return PcLine{port, baud, parity, flow};
    };
    const struct {
        // The first case leaves this as `{}`, so it also fixes the defaults of PcLine: COM1, 9600,
        // no parity, no flow control.
        PcLine line;
        LineSettings expected;  // when `message` is empty
        // Blanks are ignored for matching but kept in the message: three blanks as port give
        // "Invalid COM port: " followed by those same three blanks.
        std::string message;
    } cases[] = {
        {{}, {"/dev/ttyS0", 9600, Parity::None, FlowControl::None}, ""},
        {with("COM2", "1200", "ODD", "HARDWARE"),
         {"/dev/ttyS1", 1200, Parity::Odd, FlowControl::Hardware},
         ""},
        {with("com3", " 2400", "even ", "Hardware"),
         {"/dev/ttyS2", 2400, Parity::Even, FlowControl::Hardware},
         ""},
        {with(" COM10 ", "4800", "none", "none"),
         {"/dev/ttyS9", 4800, Parity::None, FlowControl::None},
         ""},
        {with("COM4", "19200", "NONE", "NONE"),
         {"/dev/ttyS3", 19200, Parity::None, FlowControl::None},
         ""},
        {with("COM6", "38400", "NONE", "NONE"),
         {"/dev/ttyS5", 38400, Parity::None, FlowControl::None},
         ""},
        {with("COM7", "57600", "NONE", "NONE"),
         {"/dev/ttyS6", 57600, Parity::None, FlowControl::None},
         ""},
        {with("COM8", "115200", "NONE", "NONE"),
         {"/dev/ttyS7", 115200, Parity::None, FlowControl::None},
         ""},
        {with("COM9", "9600", "NONE", "NONE"),
         {"/dev/ttyS8", 9600, Parity::None, FlowControl::None},
         ""},
        {with("/dev/ttyUSB0", "9600", "NONE", "NONE"),
         {"/dev/ttyUSB0", 9600, Parity::None, FlowControl::None},
         ""},
        {with(" /dev/serial/by-id/usb-x ", "9600", "NONE", "NONE"),
         {"/dev/serial/by-id/usb-x", 9600, Parity::None, FlowControl::None},
         ""},
        {with("COM11", "9600", "NONE", "NONE"), {}, "Invalid COM port: COM11"},
        {with("COM0", "9600", "NONE", "NONE"), {}, "Invalid COM port: COM0"},
        {with("ttyUSB0", "9600", "NONE", "NONE"), {}, "Invalid COM port: ttyUSB0"},
        {with("", "9600", "NONE", "NONE"), {}, "Invalid COM port: "},
        {with("   ", "9600", "NONE", "NONE"), {}, "Invalid COM port:    "},
        {with("COM1", "19k2", "NONE", "NONE"), {}, "Invalid baud rate: 19k2"},
        {with("COM1", "300", "NONE", "NONE"), {}, "Invalid baud rate: 300"},
        {with("COM1", "", "NONE", "NONE"), {}, "Invalid baud rate: "},
        {with("COM1", "9600", "MARK", "NONE"), {}, "Invalid parity: MARK"},
        {with("COM1", "9600", "N", "NONE"), {}, "Invalid parity: N"},
        {with("COM1", "9600", "NONE", "XON"), {}, "Invalid flow control: XON"},
        {with("COM1", "9600", "NONE", " hard "), {}, "Invalid flow control:  hard "},
        // The first text that names nothing is the one named.
        {with("COM12", "19k2", "MARK", "XON"), {}, "Invalid COM port: COM12"},
        {with("COM1", "19k2", "MARK", "XON"), {}, "Invalid baud rate: 19k2"},
        {with("COM1", "9600", "MARK", "XON"), {}, "Invalid parity: MARK"},
    };
    for (const auto& c : cases) {
        // Joins the four texts, as in "COM1|19k2|NONE|NONE", since a failure inside the loop would
        // not show which case it came from.
        SCOPED_TRACE(c.line.port + "|" + c.line.baud + "|" + c.line.parity + "|" + c.line.flow);
        const Result<LineSettings> settings = lineSettings(c.line, names);
        if (c.message.empty()) {
            // The message after << is evaluated only on failure, so error() is not asked of a good
            // result. The ASSERT also keeps the next line from dereferencing a result that holds
            // no settings.
            ASSERT_TRUE(settings) << settings.error();
            EXPECT_EQ(*settings, c.expected);
        } else {
            ASSERT_FALSE(settings);
            EXPECT_EQ(settings.error(), c.message);
        }
    }
}

// The same judgment seen from the window: one text of the start-up line is replaced and the rest
// stay valid, so a refusal can only come from that text. With baud "19k2" the line is COM1, 19k2,
// NONE, NONE and the message names the baud rate.
TEST_F(ChannelFixture, TypedTextsCountAsTheirItemOrAreRefused) {
    const struct {
        // A pointer to member, so one table can aim at any of the four texts.
        std::string PcLine::*text;
        std::string typed;
        std::string message;  // empty: opens
    } cases[] = {
        {&PcLine::baud, " 19200 ", ""},
        {&PcLine::parity, "even", ""},
        {&PcLine::flow, "Hardware", ""},
        {&PcLine::port, "com3", ""},
        {&PcLine::port, "/dev/ttyUSB0", ""},
        {&PcLine::baud, "19k2", "Invalid baud rate: 19k2"},
        {&PcLine::parity, "MARK", "Invalid parity: MARK"},
        {&PcLine::flow, "XON", "Invalid flow control: XON"},
        {&PcLine::port, "COM11", "Invalid COM port: COM11"},
        {&PcLine::port, "", "Invalid COM port: "},
    };
    for (const auto& c : cases) {
        sim::Pump p;
        sim::FakeWindow w;
        PlainPanels f;
        Core k(p.port, p, w, f.fields, PortNames("/nonexistent-ports"));
        k.startUp();
        PcLine line = k.connection.line();
        line.*c.text = c.typed;
        k.connection.takeLine(line);
        // Called once and kept, because a second call could add another message or open and upset
        // the counts below.
        const bool open = k.connection.open();
        SCOPED_TRACE(c.typed);
        if (c.message.empty()) {
            EXPECT_TRUE(open);
            EXPECT_TRUE(w.messages.empty());
        } else {
            EXPECT_FALSE(open);
            // The whole list is compared, so the refusal must be reported exactly once. The port
            // must not have been touched either: texts are judged before any open.
            EXPECT_EQ(w.messages, std::vector<std::string>{c.message});
            EXPECT_TRUE(p.port.opens().empty());
            EXPECT_FALSE(w.connected);
        }
        // The refused text stays as typed, for the operator to correct.
        EXPECT_EQ(k.connection.line(), line);
    }
}

// The body makes no call of its own: the fixture has already started the core. One shown line is
// expected, equal to the one the connection holds.
TEST_F(ChannelFixture, StartUpShowsTheDefaultLine) {
    ASSERT_EQ(win.pcLines.size(), 1u);
    EXPECT_EQ(win.pcLine, (PcLine{"COM1", "9600", "NONE", "NONE"}));
    EXPECT_EQ(core.connection.line(), win.pcLine);
}

TEST_F(ChannelFixture, ALineTheProgramSetsIsShownAndOpened) {
    const PcLine line{"/dev/ttyUSB3", "38400", "ODD", "HARDWARE"};
    // Unlike takeLine, which is not echoed, setLine must show the line in the window, since the
    // operator did not type it.
    core.connection.setLine(line);
    EXPECT_EQ(win.pcLine, line);
    connect();
    // at() throws when nothing was opened, so a failed connect ends as a test failure and not as a
    // read past the end.
    EXPECT_EQ(pump.port.opens().at(0),
              (LineSettings{"/dev/ttyUSB3", 38400, Parity::Odd, FlowControl::Hardware}));
}

TEST_F(ChannelFixture, TypedTextsGiveTheirSettings) {
    // All four texts change together, with a trailing blank and lower-case words, and must still
    // reach the port as 19200, odd and hardware.
    editPcLine([](PcLine& line) { line = {"/dev/ttyUSB0", "19200 ", "odd", "hardware"}; });
    connect();
    EXPECT_EQ(pump.port.opens().at(0),
              (LineSettings{"/dev/ttyUSB0", 19200, Parity::Odd, FlowControl::Hardware}));
}

TEST_F(ChannelFixture, ConnectWhileOpenChangesNothing) {
    connect();
    editPcLine([](PcLine& line) { line.baud = "115200"; });
    // open() on an open port reports success without opening again. The edited 115200 therefore
    // does not reach the port, and the single recorded open keeps 9600.
    EXPECT_TRUE(core.connection.open());
    EXPECT_EQ(pump.port.opens().size(), 1u);
    EXPECT_EQ(pump.port.opens()[0].baudRate, 9600);
}

TEST_F(ChannelFixture, DisconnectClosesAndSwapsOnlyWhenOpen) {
    // Closing before any open must not reach the port. The count stays 0, so the 1 further down
    // can only come from the second close.
    core.connection.close();
    EXPECT_FALSE(win.connected);
    EXPECT_EQ(pump.port.closeCount(), 0);
    connect();
    EXPECT_TRUE(win.connected);
    core.connection.close();
    EXPECT_FALSE(pump.port.isOpen());
    EXPECT_EQ(pump.port.closeCount(), 1);
    EXPECT_FALSE(win.connected);
}

TEST_F(ChannelFixture, FailedOpenLeavesConnectVisibleAndShowsTheErrorOnce) {
    pump.port.failNextOpen(
        "Unable to open com port (/dev/ttyS0: No such file or directory, errno 2)");
    // A device that cannot be opened takes another way than a refused text: guarded() turns the
    // failure into false and one entry in win.errors, while a refused text goes to win.messages
    // and makes open() itself return false.
    EXPECT_FALSE(core.guarded([&] { core.connection.open(); }));
    EXPECT_EQ(win.errors,
              std::vector<std::string>{"Unable to open com port (/dev/ttyS0: No such file or "
                                       "directory, errno 2)"});
    EXPECT_FALSE(win.connected);
}

TEST_F(ChannelFixture, LostPortSwapsTheButtonsAndSaysWhy) {
    connect();
    ASSERT_TRUE(win.connected);
    // Nobody calls close() here and no events are run afterwards, so the loss itself must update
    // the connection and the window at once.
    pump.port.lose("the device was removed");
    EXPECT_FALSE(core.connection.Connected());
    EXPECT_FALSE(win.connected);
    EXPECT_EQ(win.lines, std::vector<std::string>{"COM port lost: the device was removed"});
}

TEST(PortNames, ComNamesAndPaths) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "vextan-port-names-test";
    // A run that stopped halfway may have left the folder behind, and create_symlink throws if its
    // link already exists.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The target need not exist for the link to be made. The name resolves to the link's own path,
    // not to what it points at.
    fs::create_symlink("/dev/pts/7", dir / "com2");
    const PortNames names(dir.string());
    EXPECT_EQ(names.resolve("COM1"), "/dev/ttyS0");
    EXPECT_EQ(names.resolve("COM10"), "/dev/ttyS9");
    // An entry in the folder wins over the number rule, which would have given /dev/ttyS1; COM1
    // has no entry and follows the number.
    EXPECT_EQ(names.resolve("com2"), (dir / "com2").string());
    EXPECT_EQ(names.resolve("/dev/ttyUSB0"), "/dev/ttyUSB0");
    // An empty result means the name stands for no port. Numbers run from 1 to 10 without leading
    // zeros, and a device needs its full path.
    EXPECT_EQ(names.resolve("COM0"), "");
    EXPECT_EQ(names.resolve("COM11"), "");
    EXPECT_EQ(names.resolve("COM01"), "");
    EXPECT_EQ(names.resolve("ttyUSB0"), "");
    fs::remove_all(dir);
}

TEST(PortNames, FolderFollowsXdgConfigHome) {
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    // The variable replaces the whole ".config" part of the path, not just the home folder.
    EXPECT_EQ(PortNames::fromEnvironment().portsDir(), "/tmp/xdg-test/vextan/ports");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/op", 1);
    // With XDG_CONFIG_HOME unset, the folder falls back to ".config" under HOME, the default of
    // the XDG base directory rules.
    EXPECT_EQ(PortNames::fromEnvironment().portsDir(), "/home/op/.config/vextan/ports");
}

}  // namespace
}  // namespace vextan::test
