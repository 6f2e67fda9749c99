#include "registers/failure_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// The words with which both front ends name a failure of the modem and say what to
// check after it.

namespace vextan {
namespace {

struct FailureCase {
    const char* name;
    Outcome outcome;
    std::string failure;
    /// A text the advice must hold; empty when there is no advice.
    std::string adviceHolds;
};

class FailureText : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureText, NamesTheFailureAndWhatToCheck) {
    const FailureCase& c = GetParam();
    EXPECT_EQ(modemFailure(c.outcome), c.failure);
    const std::string advice = modemFailureAdvice(c.outcome, "Help > Auto Discover");
    if (c.adviceHolds.empty()) {
        EXPECT_TRUE(advice.empty()) << advice;
    } else {
        EXPECT_NE(advice.find(c.adviceHolds), std::string::npos) << advice;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FailureText,
    ::testing::Values(
        FailureCase{"NoReply", Outcome::modemFailed("ATHV\r", std::nullopt),
                    "no reply to ATHV within 2 s",
                    "check the cable and the modem's power, the baud rate and parity (Help > "
                    "Auto Discover finds them), and the port"},
        FailureCase{"Error", Outcome::modemFailed("ATPL9", std::string("ERROR")),
                    "the modem answered \"ERROR\" to ATPL9", "refused this command"},
        FailureCase{"Malformed", Outcome::modemFailed("ATID", std::string("7G#")),
                    "the modem answered \"7G#\" to ATID",
                    "not of the form this command expects: check the baud rate and parity (Help "
                    "> Auto Discover finds them)"},
        // The modem answered on this line: the advice names the type it gave, not
        // the line settings.
        FailureCase{"UnknownModemType", Outcome::modemFailed("ATHV", std::string("9901")),
                    "the modem answered \"9901\" to ATHV",
                    "the hardware version \"9901\" names no modem type this program knows"},
        FailureCase{"DiscoveryFoundNothing", Outcome::modemFailed("+++", std::nullopt),
                    "no \"OK\" to +++ at any baud rate and parity",
                    "check the cable, the modem's power and the port"},
        FailureCase{"Completed", Outcome::completed(), "", ""},
        FailureCase{"Refused", Outcome::refused("networkId24Edit", "First read settings!"), "", ""},
        FailureCase{"PortFailed", Outcome::portFailed("gone"), "", ""},
        FailureCase{"Cancelled", Outcome::cancelled(), "", ""}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vextan
