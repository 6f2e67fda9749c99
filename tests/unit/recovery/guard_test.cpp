/*
 * Proves that a second procedure cannot start while one is running, by running each outer
 * procedure twice on fresh rigs, once alone and once with a click during its first wait, and
 * comparing everything observable. Both the outer run and the click go through the same exchange
 * guard of the core. The last test checks that the guard is released once an exchange has ended.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pressed.h"
#include "procedures/procedures.h"
#include "recovery/recovery.h"
#include "rig.h"

// One exchange at a time: while Read, Write, Restore, a force item or discovery runs,
// a click that would start any of them is refused and changes nothing.

namespace vextan {
namespace {

using test::Rig;

struct Entry {
    const char* name;
    std::function<bool(Core&)> run;
};

// The local static is built on first use, so the list is ready when test registration asks for it.
// It lives until the program ends, which keeps pointers to its entries valid.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> kEntries{
        {"Read", readClicked}, {"Write", writeClicked},       {"Restore", restoreClicked},
        {"Force", forceRs485}, {"Discover", discoverClicked},
    };
    return kEntries;
}

// Two indices into entries(): the procedure that runs and the one clicked meanwhile.
struct Pair {
    std::size_t outer;
    std::size_t inner;
    friend void PrintTo(const Pair& p, std::ostream* os) { *os << p.outer << "/" << p.inner; }
};

struct Outcome {
    bool result = false;
    std::string sent;
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    std::size_t opens = 0;
};

/// Runs `outer` through the exchange guard; when `inner` is given, the operator
/// clicks it 0.5 s later, inside the first guard wait; `innerResult` gets what the
/// guarded click returned.
Outcome run(std::size_t outer, const Entry* inner, std::optional<bool>* innerResult) {
    test::OkPeer peer;
    peer.replies = {{"ATHV\r", "1D01\r"}, {"ATVR\r", "21\r"}, {"ATSH\r", "1\r"},
                    {"ATSL\r", "2\r"},    {"ATDC\r", "64\r"}, {"ATTP\r", "19\r"},
                    {"ATID\r", "7FFF\r"}, {"ATDH\r", "0\r"},  {"ATDL\r", "FFFF\r"},
                    {"ATPL\r", "4\r"},    {"ATBD\r", "3\r"},  {"ATNB\r", "0\r"},
                    {"ATD6\r", "0\r"},    {"ATD7\r", "0\r"},  {"ATEE\r", "0\r"}};
    Rig rig(peer);
    // A fresh Rig starts with family 0 and no panel shown. Both are set directly because no Read
    // comes before the outer procedure.
    rig.core.modemFamily = 868;
    rig.form.control("panel868").setVisible(true);
    if (inner != nullptr) {
        // The click runs from the pump while the outer exchange below is still waiting, so the
        // captured references are alive when it fires.
        rig.pump.schedule(500 * sim::kMs,
                          [&] { *innerResult = rig.core.exchange([&] { inner->run(rig.core); }); });
    }
    Outcome out;
    out.result = rig.core.exchange([&] { return entries()[outer].run(rig.core); });
    out.sent = rig.pump.port.sentText();
    out.lines = rig.win.lines;
    out.messages = rig.win.messages;
    out.opens = rig.pump.port.opens().size();
    return out;
}

class GuardTest : public ::testing::TestWithParam<Pair> {};

TEST_P(GuardTest, ClickDuringAnExchangeIsRefusedAndChangesNothing) {
    const auto [outer, inner] = GetParam();
    // The baseline for the comparison, taken from a run without a click.
    const Outcome alone = run(outer, nullptr, nullptr);
    std::optional<bool> innerResult;
    const Outcome clicked = run(outer, &entries()[inner], &innerResult);

    // An empty optional means that the click never happened, which must not pass for a refusal.
    ASSERT_TRUE(innerResult.has_value());
    EXPECT_FALSE(*innerResult);
    EXPECT_EQ(clicked.sent, alone.sent);
    EXPECT_EQ(clicked.lines, alone.lines);
    EXPECT_EQ(clicked.messages, alone.messages);
    EXPECT_EQ(clicked.opens, alone.opens);
    // The outer procedure itself got through its first wait and beyond.
    EXPECT_GT(alone.sent.size(), 3U);
}

std::vector<Pair> allPairs() {
    std::vector<Pair> pairs;
    for (std::size_t o = 0; o < entries().size(); ++o) {
        // Includes each procedure clicked during itself: 5 * 5 = 25 pairs.
        for (std::size_t i = 0; i < entries().size(); ++i) pairs.push_back({o, i});
    }
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(Entries, GuardTest, ::testing::ValuesIn(allPairs()),
                         [](const ::testing::TestParamInfo<Pair>& p) {
                             // The running procedure is named first and the clicked one last: pair
                             // 0/1 becomes "ReadDuring_Write", where Write is clicked while Read
                             // runs.
                             return std::string(entries()[p.param.outer].name) + "During" + "_" +
                                    entries()[p.param.inner].name;
                         });

TEST(Guard, NextExchangeRunsOnceTheFirstHasEnded) {
    test::OkPeer peer;
    Rig rig(peer);
    EXPECT_TRUE(rig.core.exchange([&] { forceRs485(rig.core); }));
    EXPECT_TRUE(rig.core.exchange([&] { forceRs422(rig.core); }));
    // Both complete sequences follow each other, so the first exchange leaves nothing behind that
    // blocks or shortens the second.
    EXPECT_EQ(rig.pump.port.sentText(), "+++ATD77\rATWR\rATCN\r+++ATD74\rATWR\rATCN\r");
}

}  // namespace
}  // namespace vextan
