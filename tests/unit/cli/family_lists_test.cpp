#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "emulator/profile.h"
#include "registers/tables.h"

// The texts that list the families outside the program's code, and the modem model,
// held against the family records: a family added to the records and forgotten in
// one of them fails here.

namespace vextan {
namespace {

std::string fileText(const std::string& relative) {
    std::ifstream in(std::string(VEXTAN_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The families' command-line values joined by `separator`.
std::string options(const std::string& separator) {
    std::string out;
    for (const Family& family : families()) {
        if (!out.empty()) out += separator;
        out += family.option;
    }
    return out;
}

TEST(FamilyLists, CompletionOffersEveryFamily) {
    const std::string completion = fileText("data/completion/vextan-cli");
    ASSERT_FALSE(completion.empty());
    EXPECT_NE(completion.find("compgen -W '" + options(" ") + "'"), std::string::npos);
}

TEST(FamilyLists, ManPageNamesEveryFamily) {
    const std::string page = fileText("data/man/vextan-cli.1");
    ASSERT_FALSE(page.empty());
    // The man page sets each value in bold between roman bars: 24\fR|\fB868...
    EXPECT_NE(page.find("\\-\\-family " + options("\\fR|\\fB")), std::string::npos);
    EXPECT_NE(page.find(".BR \\-\\-family \" \" " + options(" | ")), std::string::npos);
}

TEST(FamilyLists, TheModemModelKnowsEveryHardwareCodeAsTheSameFamily) {
    for (const Family& family : families()) {
        for (const HardwareType& type : family.hardware) {
            for (const std::string_view code : type.codes) {
                const emulator::Identity id = emulator::classify(std::string(code) + "00");
                EXPECT_EQ(emulator::familyCode(id.family), family.option) << code;
                if (type.series != 0) {
                    EXPECT_EQ(id.series, type.series) << code;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vextan
