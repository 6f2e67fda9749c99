#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "by_register.h"
#include "pressed.h"
#include "procedures/procedures.h"
#include "rig.h"

// Every step of the 2.4 GHz write sequence meets a silent modem, an "ERROR" reply and
// a dropped line in turn; the operator sees where it stopped and nothing after the
// failing step reaches the modem.

namespace vextan {
namespace {

using test::Rig;

const std::string kKey = "00112233445566778899AABBCCDDEEFF";

struct Step {
    const char* name;
    std::string progress;
    std::vector<std::string> commands;  // as sent; the window shows them unless masked
    std::vector<std::string> logged;    // empty for save and exit, which log no command
    std::string noReplyMessage;
};

/// The 2.4 GHz sequence for the panel that `fillPanel` sets up.
std::vector<Step> steps24() {
    const std::string key = "ATKY" + kKey + "\r";
    return {
        {"Channel", "Writing channel number...", {"ATCH1A\r"}, {"ATCH1A\r"}, ""},
        {"NetworkId",
         "Writing network ID...",
         {"ATID3332\r"},
         {"ATID3332\r"},
         "Error writing network ID!"},
        {"DestinationHigh",
         "Writing destination address high...",
         {"ATDH12345678\r"},
         {"ATDH12345678\r"},
         "Error writing destination address high!"},
        {"DestinationLow",
         "Writing destination address low...",
         {"ATDL9ABCDEF0\r"},
         {"ATDL9ABCDEF0\r"},
         "Error writing destination address low!"},
        {"SourceAddress",
         "Writing source address...",
         {"ATMY1234\r"},
         {"ATMY1234\r"},
         "Error writing source address!"},
        {"PowerLevel", "Writing power level...", {"ATPL2\r"}, {"ATPL2\r"}, ""},
        {"DataRate", "Writing interface data rate...", {"ATBD4\r"}, {"ATBD4\r"}, ""},
        {"Parity", "Writing parity...", {"ATNB1\r"}, {"ATNB1\r"}, ""},
        {"FlowControl",
         "Writing flow control...",
         {"ATD60\r", "ATD77\r"},
         {"ATD60\r", "ATD77\r"},
         ""},
        {"Encryption", "Writing AES encryption...", {"ATEE1\r"}, {"ATEE1\r"}, ""},
        {"EncryptionKey",
         "Writing AES encryption key...",
         {key},
         {"ATKY" + std::string(32, '*') + "\r"},
         "Error writing AES encryption key!"},
        {"Save", "Saving settings to EEPROM...", {"ATWR\r"}, {}, ""},
        {"Exit", "Exiting command mode...", {"ATCN\r"}, {}, ""},
    };
}

/// The 2.4 GHz panel whose writes `steps24` lists, keyed by register.
const test::PanelValues kPanel24{{"ATCH", "1A"},
                                 {"ATID", "0x3332"},
                                 {"ATDH", "0x12345678"},
                                 {"ATDL", "0x9ABCDEF0"},
                                 {"ATMY", "0x1234"},
                                 {"ATPL", 2},
                                 {"ATBD", 4},
                                 {"ATNB", 1},
                                 {"ATD6D7", 4},
                                 {"ATEE", 1},
                                 {"ATKY", "0x" + kKey}};

void fillPanel(PlainPanels& form) {
    form.control("panel24").setVisible(true);
    test::fillPanel(form, 24, kPanel24);
}

enum class Fault { Silent, Error, Drop };

struct FaultAt {
    std::size_t step;
    Fault fault;
    friend void PrintTo(const FaultAt& f, std::ostream* os) { *os << f.step; }
};

std::string faultName(const ::testing::TestParamInfo<FaultAt>& info) {
    static const char* const kFaults[] = {"Silent", "Error", "Drop"};
    return std::string(steps24()[info.param.step].name) +
           kFaults[static_cast<int>(info.param.fault)];
}

class WriteFaultTest : public ::testing::TestWithParam<FaultAt> {};

TEST_P(WriteFaultTest, OperatorSeesWhereItStoppedAndNothingLaterIsSent) {
    const auto [failing, fault] = GetParam();
    const std::vector<Step> steps = steps24();
    test::DroppingPeer peer;
    peer.replies["+++"] = "OK\r";
    for (const Step& step : steps) {
        for (const std::string& c : step.commands) peer.replies[c] = "OK\r";
    }
    const std::string& hit = steps[failing].commands.front();
    switch (fault) {
        case Fault::Silent:
            peer.replies.erase(hit);
            break;
        case Fault::Error:
            peer.replies[hit] = "ERROR\r";
            break;
        case Fault::Drop:
            peer.replies.erase(hit);
            peer.dropOn = hit;
            break;
    }
    Rig rig(peer);
    peer.pump = &rig.pump;
    rig.core.modemFamily = 24;
    rig.core.modemSeries = 1;
    fillPanel(rig.form);

    EXPECT_FALSE(writeClicked(rig.core));

    std::string sent = "+++";
    std::vector<std::string> lines{"Writing modem settings...", "Entering Command Mode...", "OK"};
    for (std::size_t i = 0; i < failing; ++i) {
        lines.push_back(steps[i].progress);
        for (std::size_t k = 0; k < steps[i].commands.size(); ++k) {
            sent += steps[i].commands[k];
            if (!steps[i].logged.empty()) lines.push_back(steps[i].logged[k]);
            lines.emplace_back("OK");
        }
    }
    sent += hit;
    lines.push_back(steps[failing].progress);
    if (!steps[failing].logged.empty()) lines.push_back(steps[failing].logged.front());
    if (fault == Fault::Error) lines.emplace_back("ERROR");
    if (fault == Fault::Drop) lines.emplace_back("COM port lost: the line dropped");
    if (fault == Fault::Error && hit != "ATCN\r") {
        // A modem that refused a setting, or to save, is still listening in command
        // mode: it is sent out of it rather than left there with what it took unsaved.
        sent += "ATCN\r";
        lines.emplace_back("Exiting command mode...");
        lines.emplace_back("OK");
    }

    std::vector<std::string> messages;
    if (fault != Fault::Error && !steps[failing].noReplyMessage.empty()) {
        messages.push_back(steps[failing].noReplyMessage);
    }
    if (failing == 0) messages.emplace_back("Error writing settings!");

    EXPECT_EQ(rig.pump.port.sentText(), sent);
    EXPECT_EQ(rig.win.lines, lines);
    EXPECT_EQ(rig.win.messages, messages);
    EXPECT_TRUE(rig.win.errors.empty());
    // The key goes to the modem only: no line and no message holds it.
    for (const auto& line : rig.win.lines) EXPECT_EQ(line.find(kKey), std::string::npos);
}

std::vector<FaultAt> everyStepAndFault() {
    std::vector<FaultAt> all;
    for (std::size_t s = 0; s < steps24().size(); ++s) {
        for (Fault f : {Fault::Silent, Fault::Error, Fault::Drop}) all.push_back({s, f});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Steps, WriteFaultTest, ::testing::ValuesIn(everyStepAndFault()),
                         faultName);

// The second command of a pair is the failing one: the first went out and was
// accepted, the rest of the sequence does not follow.
TEST(WriteFaultPair, SecondFlowControlCommandRejectedStopsBeforeEncryption) {
    test::DroppingPeer peer;
    peer.replies["+++"] = "OK\r";
    for (const Step& step : steps24()) {
        for (const std::string& c : step.commands) peer.replies[c] = "OK\r";
    }
    peer.replies["ATD77\r"] = "ERROR\r";
    Rig rig(peer);
    rig.core.modemFamily = 24;
    rig.core.modemSeries = 1;
    fillPanel(rig.form);

    EXPECT_FALSE(writeClicked(rig.core));

    const std::string sent = rig.pump.port.sentText();
    EXPECT_EQ(sent.substr(sent.size() - 17), "ATD60\rATD77\rATCN\r");
    EXPECT_EQ(rig.win.lines[rig.win.lines.size() - 3], "ERROR");
    EXPECT_EQ(rig.win.lines.back(), "OK");
    EXPECT_TRUE(rig.win.messages.empty());
}

}  // namespace
}  // namespace vextan
