/*
 * Checks the lookup from hardware version text to family and series, the way back through
 * defaultIdentity(), and the rates behind the baud index. The two lookups have to agree: a default
 * text fed to classify() must return the pair it was made for.
 */
#include "emulator/profile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vextan::emulator {
namespace {

struct ClassifyCase {
    const char* hardwareVersion;
    Family family;
    int series;
    // GoogleTest finds this friend by argument-dependent lookup and prints the version text
    // instead of the raw bytes of the struct.
    friend void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.hardwareVersion; }
};

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, ByTheLeadingCode) {
    const auto& c = GetParam();
    const Identity id = classify(c.hardwareVersion);
    EXPECT_EQ(id.family, c.family) << c.hardwareVersion;
    EXPECT_EQ(id.series, c.series) << c.hardwareVersion;
    // The text is handed back unchanged, even when no family is recognised.
    EXPECT_EQ(id.hardwareVersion, c.hardwareVersion);
}

// Matching goes by the start of the text and minds case: "1846" counts by its "18", while "2d45",
// " 4244" with a blank in front and the cut-off "424" are all unknown.
INSTANTIATE_TEST_SUITE_P(
    Codes, Classify,
    ::testing::Values(
        ClassifyCase{"18", Family::Band24, 1}, ClassifyCase{"1846", Family::Band24, 1},
        ClassifyCase{"2D45", Family::Band24, 2}, ClassifyCase{"2E11", Family::Band24, 2},
        ClassifyCase{"4244", Family::Band24, 3}, ClassifyCase{"4245", Family::Band24, 3},
        ClassifyCase{"424B", Family::Band24, 3}, ClassifyCase{"424C", Family::Band24, 3},
        ClassifyCase{"424E", Family::Band24, 3}, ClassifyCase{"4143", Family::Band24, 3},
        ClassifyCase{"4153", Family::Band24, 3}, ClassifyCase{"5242", Family::Band24, 3},
        ClassifyCase{"1D44", Family::Band868, 0}, ClassifyCase{"2345", Family::Band920, 0},
        ClassifyCase{"424D", Family::Unknown, 0}, ClassifyCase{"424", Family::Unknown, 0},
        ClassifyCase{"2d45", Family::Unknown, 0}, ClassifyCase{" 4244", Family::Unknown, 0}));

TEST(Profile, DefaultHardwareVersionsClassifyAsTheirFamily) {
    // Unknown is in the list too, so its default text must not start with a real code.
    for (const auto& [family, series] :
         {std::pair{Family::Band24, 1}, std::pair{Family::Band24, 2}, std::pair{Family::Band24, 3},
          std::pair{Family::Band868, 0}, std::pair{Family::Band920, 0},
          std::pair{Family::Unknown, 0}}) {
        const Identity id = classify(defaultIdentity(family, series).hardwareVersion);
        EXPECT_EQ(id.family, family);
        EXPECT_EQ(id.series, series);
    }
}

TEST(Profile, BaudRatesOfTheDataRateRegister) {
    EXPECT_EQ(baudOfIndex(0), 1200U);
    EXPECT_EQ(baudOfIndex(3), 9600U);
    EXPECT_EQ(baudOfIndex(7), 115200U);
    // Index 8 has no rate, and 0 says so.
    EXPECT_EQ(baudOfIndex(8), 0U);
}

}  // namespace
}  // namespace vextan::emulator
