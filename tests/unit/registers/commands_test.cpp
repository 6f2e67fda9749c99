#include "registers/commands.h"

#include <string>
#include <vector>

#include "fixture.h"

namespace vextan::test {
namespace {

TEST_F(RegisterFixture, EmptyChannelIsRefusedWithoutSending) {
    core.ModemFamily = 24;
    form.list("ComboBox1").setText("");
    EXPECT_EQ(WriteChannel(core), 0);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(window.lines, std::vector<std::string>{"Writing channel number..."});
    EXPECT_EQ(window.messages, std::vector<std::string>{"Channel number is empty!"});
}

TEST_F(RegisterFixture, EmptyHoppingChannelIsRefusedWithoutSending) {
    form.list("ComboBox20").setText("");
    EXPECT_EQ(WriteHoppingChannel(core), 0);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(window.messages, std::vector<std::string>{"Hopping channel number is empty!"});
}

TEST_F(RegisterFixture, ChannelTextFillingTheCommandBufferIsSent) {
    const std::string text(94, '1');
    form.list("ComboBox1").setText(text);
    answer("ATCH" + text + "\r", "OK");
    EXPECT_EQ(WriteChannel(core), 1);
    EXPECT_EQ(sent().size(), 99u);
    EXPECT_EQ(sent(), "ATCH" + text + "\r");
}

TEST_F(RegisterFixture, ChannelTextTooLongForTheCommandIsRefusedWithoutSending) {
    form.list("ComboBox1").setText(std::string(95, '1'));
    EXPECT_EQ(WriteChannel(core), 0);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(window.lines, std::vector<std::string>{"Writing channel number..."});
    EXPECT_EQ(
        window.messages,
        std::vector<std::string>{"Channel number is too long: at most 94 characters can be sent!"});
}

TEST_F(RegisterFixture, HoppingChannelTextTooLongIsRefused) {
    form.list("ComboBox20").setText(std::string(200, '3'));
    EXPECT_EQ(WriteHoppingChannel(core), 0);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(window.messages,
              std::vector<std::string>{
                  "Hopping channel number is too long: at most 94 characters can be sent!"});
}

TEST_F(RegisterFixture, BuildWriteSendsNothingAndMasksOnlyTheKey) {
    form.hex("MaskEdit8").setText("0xA1");
    const auto key = buildWrite(form.fields, 868, "ATKY");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->progress, "Writing AES encryption key...");
    EXPECT_EQ(key->commands, std::vector<std::string>{"ATKYA1" + std::string(30, ' ') + "\r"});
    EXPECT_EQ(key->logged, std::vector<std::string>{"ATKY" + std::string(32, '*') + "\r"});
    EXPECT_EQ(key->noReplyMessage, "Error writing AES encryption key!");
    EXPECT_TRUE(key->refusal.empty());

    form.list("ComboBox13").setIndex(5);
    const auto flow = buildWrite(form.fields, 868, "ATD6D7");
    ASSERT_TRUE(flow.has_value());
    EXPECT_EQ(flow->commands, (std::vector<std::string>{"ATD60\r", "ATD74\r"}));
    EXPECT_EQ(flow->logged, flow->commands);
    EXPECT_TRUE(flow->noReplyMessage.empty());

    EXPECT_FALSE(buildWrite(form.fields, 920, "ATKY").has_value());
    EXPECT_FALSE(buildWrite(form.fields, 0, "ATNB").has_value());
    EXPECT_EQ(sent(), "");
    EXPECT_TRUE(window.lines.empty());
}

}  // namespace
}  // namespace vextan::test
