#include <filesystem>
#include <string>
#include <vector>

#include "core_fixture.h"

namespace vextan::test {
namespace {

TEST_F(ChannelFixture, ConnectAppliesTheSelectedItems) {
    const struct {
        int port, baud, parity, flow;
        LineSettings expected;
        std::vector<std::string> lines;
    } cases[] = {
        {0, 3, 0, 0, {"/dev/ttyS0", 9600, Parity::None, FlowControl::None}, {"RTS+", "DTR+"}},
        {9, 7, 2, 1, {"/dev/ttyS9", 115200, Parity::Even, FlowControl::Hardware}, {"DTR+"}},
        {4, 0, 1, 0, {"/dev/ttyS4", 1200, Parity::Odd, FlowControl::None}, {"RTS+", "DTR+"}},
    };
    for (const auto& c : cases) {
        sim::Pump p;
        sim::FakeWindow w;
        PlainPanels f;
        Core k(p.port, p, w, f.fields, PortNames("/nonexistent-ports"));
        f.list("pcPortList").setIndex(c.port);
        f.list("pcBaudList").setIndex(c.baud);
        f.list("pcParityList").setIndex(c.parity);
        f.list("pcFlowList").setIndex(c.flow);
        ASSERT_TRUE(k.connection.open());
        ASSERT_EQ(p.port.opens().size(), 1u);
        EXPECT_EQ(p.port.opens()[0], c.expected);
        EXPECT_EQ(p.port.lineLog(), c.lines);
        EXPECT_FALSE(f.control("connectButton").isVisible());
        EXPECT_TRUE(f.control("disconnectButton").isVisible());
        EXPECT_TRUE(w.messages.empty());
        EXPECT_TRUE(w.lines.empty());
    }
}

TEST_F(ChannelFixture, TypedTextsCountAsTheirItemOrAreRefused) {
    const struct {
        int list;  // 16..19
        std::string typed;
        std::string message;  // empty: opens
    } cases[] = {
        {17, " 19200 ", ""},
        {18, "even", ""},
        {19, "Hardware", ""},
        {16, "com3", ""},
        {16, "/dev/ttyUSB0", ""},
        {17, "19k2", "Invalid baud rate: 19k2"},
        {18, "MARK", "Invalid parity: MARK"},
        {19, "XON", "Invalid flow control: XON"},
        {16, "COM11", "Invalid COM port: COM11"},
        {16, "", "Invalid COM port: "},
    };
    for (const auto& c : cases) {
        sim::Pump p;
        sim::FakeWindow w;
        PlainPanels f;
        Core k(p.port, p, w, f.fields, PortNames("/nonexistent-ports"));
        k.startUp();
        ListField* lists[] = {&f.list("pcPortList"), &f.list("pcBaudList"), &f.list("pcParityList"),
                              &f.list("pcFlowList")};
        lists[c.list - 16]->setText(c.typed);
        const bool open = k.connection.open();
        SCOPED_TRACE(c.typed);
        if (c.message.empty()) {
            EXPECT_TRUE(open);
            EXPECT_TRUE(w.messages.empty());
        } else {
            EXPECT_FALSE(open);
            EXPECT_EQ(w.messages, std::vector<std::string>{c.message});
            EXPECT_TRUE(p.port.opens().empty());
            EXPECT_TRUE(f.control("connectButton").isVisible());
        }
    }
}

TEST_F(ChannelFixture, TypedTextsGiveTheirSettings) {
    form.list("pcPortList").setText("/dev/ttyUSB0");
    form.list("pcBaudList").setText("19200 ");
    form.list("pcParityList").setText("odd");
    form.list("pcFlowList").setText("hardware");
    connect();
    EXPECT_EQ(pump.port.opens().at(0),
              (LineSettings{"/dev/ttyUSB0", 19200, Parity::Odd, FlowControl::Hardware}));
}

TEST_F(ChannelFixture, ConnectWhileOpenChangesNothing) {
    connect();
    form.list("pcBaudList").setIndex(7);
    EXPECT_TRUE(core.connection.open());
    EXPECT_EQ(pump.port.opens().size(), 1u);
    EXPECT_EQ(pump.port.opens()[0].baudRate, 9600);
}

TEST_F(ChannelFixture, DisconnectClosesAndSwapsOnlyWhenOpen) {
    core.connection.close();
    EXPECT_TRUE(form.control("connectButton").isVisible());
    EXPECT_FALSE(form.control("disconnectButton").isVisible());
    EXPECT_EQ(pump.port.closeCount(), 0);
    connect();
    core.connection.close();
    EXPECT_FALSE(pump.port.isOpen());
    EXPECT_EQ(pump.port.closeCount(), 1);
    EXPECT_TRUE(form.control("connectButton").isVisible());
    EXPECT_FALSE(form.control("disconnectButton").isVisible());
}

TEST_F(ChannelFixture, FailedOpenLeavesConnectVisibleAndShowsTheErrorOnce) {
    pump.port.failNextOpen(
        "Unable to open com port (/dev/ttyS0: No such file or directory, errno 2)");
    EXPECT_FALSE(core.guarded([&] { core.connection.open(); }));
    EXPECT_EQ(win.errors,
              std::vector<std::string>{"Unable to open com port (/dev/ttyS0: No such file or "
                                       "directory, errno 2)"});
    EXPECT_TRUE(form.control("connectButton").isVisible());
    EXPECT_FALSE(form.control("disconnectButton").isVisible());
}

TEST_F(ChannelFixture, LostPortSwapsTheButtonsAndSaysWhy) {
    connect();
    pump.port.lose("the device was removed");
    EXPECT_FALSE(core.connection.Connected());
    EXPECT_TRUE(form.control("connectButton").isVisible());
    EXPECT_FALSE(form.control("disconnectButton").isVisible());
    EXPECT_EQ(win.lines, std::vector<std::string>{"COM port lost: the device was removed"});
}

TEST(PortNames, ComNamesAndPaths) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "vextan-port-names-test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_symlink("/dev/pts/7", dir / "com2");
    const PortNames names(dir.string());
    EXPECT_EQ(names.resolve("COM1"), "/dev/ttyS0");
    EXPECT_EQ(names.resolve("COM10"), "/dev/ttyS9");
    EXPECT_EQ(names.resolve("com2"), (dir / "com2").string());
    EXPECT_EQ(names.resolve("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(names.resolve("COM0"), "");
    EXPECT_EQ(names.resolve("COM11"), "");
    EXPECT_EQ(names.resolve("COM01"), "");
    EXPECT_EQ(names.resolve("ttyUSB0"), "");
    fs::remove_all(dir);
}

TEST(PortNames, FolderFollowsXdgConfigHome) {
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(PortNames::fromEnvironment().portsDir(), "/tmp/xdg-test/vextan/ports");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/op", 1);
    EXPECT_EQ(PortNames::fromEnvironment().portsDir(), "/home/op/.config/vextan/ports");
}

}  // namespace
}  // namespace vextan::test
