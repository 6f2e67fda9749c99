/*
 * Runs a settings request from JSON text to its effect on a modem model. A test builds the peer
 * and a Rig on it, parses the request and makes the call inside rig.core.run; the full result goes
 * to an outer variable, because run returns only the Outcome. The checks then compare that result
 * with the form, the window's lines and the model's own state.
 */
#include "procedures/apply_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "emulated.h"

// The core's plan and apply, as a front end or a binding calls them: what they return,
// what the fields show afterwards and what the modem heard.

namespace vextan::test {
namespace {

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";

SettingsRequest request(const std::string& text) {
    const Result<SettingsRequest> parsed = parseSettingsRequest(text, "/tmp/line.json");
    EXPECT_TRUE(parsed) << parsed.error();
    return *parsed;
}

// Null when the plan lacks the key. The pointer leads into plan.fields, so it is good only while
// the plan lives unchanged.
const PlannedField* planned(const SettingsPlan& plan, const std::string& key) {
    for (const PlannedField& f : plan.fields) {
        if (f.key == key) return &f;
    }
    return nullptr;
}

TEST(PlanSettings, ComparesEachFieldOfTheFileAndLeavesThePanelAsARead) {
    sim::ModemPeer peer(modemOf(emulator::Family::Band868));
    Rig rig(peer);
    const SettingsRequest line = request(R"({"family": 868, "ATID": "2a51", "ATPL": 4})");
    std::optional<PlanResult> result;
    const Outcome outcome = rig.core.run([&] {
        result = planSettings(rig.core, line);
        return result->outcome;
    });
    ASSERT_TRUE(outcome) << outcome.message();
    const SettingsPlan& plan = result->plan;
    EXPECT_TRUE(plan.fits);
    EXPECT_EQ(plan.family, 868);
    EXPECT_EQ(plan.model, "Bellith");
    ASSERT_EQ(plan.fields.size(), 2U);
    const PlannedField* id = planned(plan, "ATID");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->present, "0x7FFF");
    // The file's "2a51" comes out in the form's spelling, so the present and the wanted value can
    // be compared as text.
    EXPECT_EQ(id->wanted, "0x2A51");
    EXPECT_TRUE(id->changes);
    const PlannedField* power = planned(plan, "ATPL");
    ASSERT_NE(power, nullptr);
    // The modem already has level 4, so the field is listed but not counted: two fields, one
    // change.
    EXPECT_FALSE(power->changes);
    EXPECT_EQ(plan.changes(), 1U);
    // The panel shows the modem, not the file, and nothing was written.
    EXPECT_EQ(rig.form.hex("networkId868Edit").text().substr(0, 6), "0x7FFF");
    EXPECT_EQ(peer.modem().saveCount(), 0U);
    EXPECT_TRUE(rig.pump.port.sentText().ends_with("ATEE\rATCN\r"));
    EXPECT_FALSE(peer.modem().inCommandMode());
}

TEST(ApplySettings, WritesTheKeyMaskedAndLeavesTheKeyFieldAsItWas) {
    sim::ModemPeer peer(modemOf(emulator::Family::Band24));
    Rig rig(peer);
    const SettingsRequest line =
        request(std::string(R"({"family": 24, "ATEE": 1, "ATKY": ")") + kKey + "\"}");
    const Result<std::optional<std::string>> key = resolveKey(line);
    // Two layers are asked: the Result says whether resolving worked, the optional inside it
    // whether there is a key.
    ASSERT_TRUE(key && *key);
    // Starts as cancelled, so a run that never reached the lambda cannot pass for an applied
    // request.
    ApplyResult applied{Outcome::cancelled(), {}, {}, {}, {}};
    const Outcome outcome = rig.core.run([&] {
        applied = applySettings(rig.core, line, *key);
        return applied.outcome;
    });
    ASSERT_TRUE(outcome) << applied.failure;
    EXPECT_EQ(applied.written, (std::vector<std::string>{"ATEE", "ATKY"}));
    EXPECT_TRUE(peer.modem().keyMatches(kKey));
    // "0011" is how kKey begins; where these digits are absent, the whole key is absent too.
    EXPECT_EQ(rig.form.hex("key24Edit").text().find("0011"), std::string::npos)
        << "the key stayed in the panel's key field";
    for (const std::string& shown : rig.win.lines) {
        EXPECT_EQ(shown.find("0011"), std::string::npos) << shown;
    }
    EXPECT_EQ(rig.win.messages.back(), "Settings applied and verified: 2 settings changed.");
}

}  // namespace
}  // namespace vextan::test
