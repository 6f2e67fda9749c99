/*
 * Checks register writes at two levels: writeRegister, which sends commands and reports in the
 * window, and buildWrite, which only turns the form's fields into command strings with their log
 * texts and messages. The cases edit a field, start the write and compare the bytes sent with the
 * lines and messages shown. A text that cannot be sent has to be refused before any byte leaves.
 * The key gets extra cases, since neither the log nor a reply may show it.
 */
#include "registers/commands.h"

#include <string>
#include <vector>

#include "by_register.h"
#include "fixture.h"
#include "pressed.h"

namespace vextan::test {
namespace {

using vextan::test::hexOf;
using vextan::test::listOf;

TEST_F(RegisterFixture, EmptyChannelIsRefusedWithoutSending) {
    core.modemFamily = 24;
    listOf(form, 24, "ATCH").setText("");
    EXPECT_FALSE(writeRegister(core, "ATCH").isCompleted());
    EXPECT_EQ(sent(), "");
    // A refused write still shows its progress line; only the command is held back.
    EXPECT_EQ(win.lines, std::vector<std::string>{"Writing channel number..."});
    EXPECT_EQ(win.messages, std::vector<std::string>{"Channel number is empty!"});
}

TEST_F(RegisterFixture, EmptyHoppingChannelIsRefusedWithoutSending) {
    listOf(form, 920, "ATHP").setText("");
    EXPECT_FALSE(writeRegister(core, "ATHP").isCompleted());
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(win.messages, std::vector<std::string>{"Hopping channel number is empty!"});
}

TEST_F(RegisterFixture, ChannelTextFillingTheCommandBufferIsSent) {
    // The longest text that is accepted: 4 characters of "ATCH", 94 of text and the carriage
    // return make the 99 bytes checked below.
    const std::string text(94, '1');
    listOf(form, 24, "ATCH").setText(text);
    answer("ATCH" + text + "\r", "OK");
    EXPECT_TRUE(writeRegister(core, "ATCH").isCompleted());
    EXPECT_EQ(sent().size(), 99u);
    EXPECT_EQ(sent(), "ATCH" + text + "\r");
}

TEST_F(RegisterFixture, ChannelTextTooLongForTheCommandIsRefusedWithoutSending) {
    // One character over the limit refuses the whole write; the text is not cut to 94 characters.
    listOf(form, 24, "ATCH").setText(std::string(95, '1'));
    EXPECT_FALSE(writeRegister(core, "ATCH").isCompleted());
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(win.lines, std::vector<std::string>{"Writing channel number..."});
    EXPECT_EQ(win.messages, std::vector<std::string>{
                                "Channel number is too long: at most 94 characters can be sent!"});
}

TEST_F(RegisterFixture, HoppingChannelTextTooLongIsRefused) {
    listOf(form, 920, "ATHP").setText(std::string(200, '3'));
    EXPECT_FALSE(writeRegister(core, "ATHP").isCompleted());
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(win.messages,
              std::vector<std::string>{
                  "Hopping channel number is too long: at most 94 characters can be sent!"});
}

TEST_F(RegisterFixture, BuildWriteSendsNothingAndMasksOnlyTheKey) {
    // "0xA1" loses its prefix and is padded with 30 blanks to the key's 32 positions. The logged
    // form has 32 stars whatever was typed, so it does not tell how many digits were entered.
    hexOf(form, 868, "ATKY").setText("0xA1");
    const auto key = buildWrite(form.fields, 868, "ATKY");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->progress, "Writing AES encryption key...");
    EXPECT_EQ(key->commands, std::vector<std::string>{"ATKYA1" + std::string(30, ' ') + "\r"});
    EXPECT_EQ(key->logged, std::vector<std::string>{"ATKY" + std::string(32, '*') + "\r"});
    EXPECT_EQ(key->noReplyMessage, "Error writing AES encryption key!");
    EXPECT_TRUE(key->refusal.empty());

    // Item 5 of the paired register becomes two commands in a fixed order, D6 = 0 and then D7 = 4.
    // Neither is masked, so the log texts equal the commands.
    listOf(form, 868, "ATD6D7").setIndex(5);
    const auto flow = buildWrite(form.fields, 868, "ATD6D7");
    ASSERT_TRUE(flow.has_value());
    EXPECT_EQ(flow->commands, (std::vector<std::string>{"ATD60\r", "ATD74\r"}));
    EXPECT_EQ(flow->logged, flow->commands);
    EXPECT_TRUE(flow->noReplyMessage.empty());

    // No value comes back for a register the family lacks, nor for family 0, which is the state
    // without an identified modem.
    EXPECT_FALSE(buildWrite(form.fields, 920, "ATKY").has_value());
    EXPECT_FALSE(buildWrite(form.fields, 0, "ATNB").has_value());
    EXPECT_EQ(sent(), "");
    EXPECT_TRUE(win.lines.empty());
}

// A modem that echoes sends the key back in some form: each reply to the key's
// command is shown with the key masked; the replies to other commands as they came.
TEST_F(RegisterFixture, ReplyToTheKeyCommandIsShownWithTheKeyMasked) {
    hexOf(form, 24, "ATKY").setText("0x00112233445566778899AABBCCDDEEFF");
    const auto key = buildWrite(form.fields, 24, "ATKY");
    ASSERT_TRUE(key.has_value());
    const std::string stars(32, '*');
    // Digits are replaced one for one in either case, so a partial echo of 10 digits gives 10
    // stars. The text around them stays readable, even the E of "ERROR", which is a hex digit too.
    const struct {
        std::string reply;
        std::string shown;
    } cases[] = {
        {"OK", "OK"},
        {"ERROR", "ERROR"},
        {"ATKY00112233445566778899AABBCCDDEEFF", "ATKY" + stars},
        {"atky00112233445566778899aabbccddeeff", "atky" + stars},
        {"00112233445566778899AABBCCDDEEFF", stars},
        {"ERROR 00112233445566778899aabbccddeeff OK", "ERROR " + stars + " OK"},
        {"ATKY0011223344", "ATKY**********"},
        {"xATKY", "xATKY"},
    };
    for (const auto& c : cases) EXPECT_EQ(shownReply(*key, 0, c.reply), c.shown) << c.reply;

    // The mask depends on the command that was sent, not on the look of the reply: after ATID even
    // a text starting with "ATKY" is shown unchanged.
    hexOf(form, 24, "ATID").setText("0x3332");
    const auto id = buildWrite(form.fields, 24, "ATID");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(shownReply(*id, 0, "ATKY3332"), "ATKY3332");
}

}  // namespace
}  // namespace vextan::test
