/*
 * Supplies the data a modem model is built from: an identity and a register table for a family and
 * series. classify() works backwards from a hardware version text, choosing family and series by
 * its leading characters and letting defaultIdentity() fill in the rest. registersOf() builds a
 * new table on each call, and RegisterDef::accepts() tests a value against one entry of it. The
 * functions keep no changing state, so they can be called in any order.
 */
#include "emulator/profile.h"

#include <algorithm>
#include <array>

#include "link/text.h"

namespace vextan::emulator {
namespace {

// Four characters are compared, upper case only: "424C01" matches, while "4246" matches no code
// here and ends as Family::Unknown.
constexpr std::array<std::string_view, 8> kSeries3Codes{"4244", "4245", "424B", "424C",
                                                        "424E", "4143", "4153", "5242"};

RegisterDef setting(std::string name, std::uint32_t factory, std::uint32_t min, std::uint32_t max,
                    std::vector<std::uint32_t> allowed = {}) {
    return {std::move(name), Kind::Setting, factory, min, max, std::move(allowed)};
}

// The range is left at 0 to 0 with no list, so accepts() on such an entry takes only 0; the kind
// has to be looked at first.
RegisterDef of(std::string name, Kind kind) { return {std::move(name), kind, 0, 0, 0, {}}; }

}  // namespace

bool RegisterDef::accepts(std::uint32_t value) const {
    // A list replaces the range altogether: D7 spans 0 to 7 but lists 0, 1, 4 and 7, so 5 is
    // refused.
    if (!allowed.empty()) {
        return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
    }
    return value >= min && value <= max;
}

Identity defaultIdentity(Family family, int series) {
    Identity id;
    id.family = family;
    // Brings the series to a value the version table has a row for: with Band24, 0 becomes 1 and 9
    // becomes 3; other families get 0 whatever was passed.
    id.series = family == Family::Band24 ? std::clamp(series, 1, 3) : 0;
    id.serialHigh = "13A200";
    id.serialLow = "40A1B2C3";
    // The versions of a factory-fresh modem of each family and series.
    struct Versions {
        Family family;
        int series;
        std::string_view hardware;
        std::string_view firmware;
    };
    static constexpr auto kVersions =
        std::to_array<Versions>({{Family::Band24, 1, "1846", "10CD"},
                                 {Family::Band24, 2, "2D45", "1122"},
                                 {Family::Band24, 3, "4244", "2064"},
                                 {Family::Band868, 0, "1D44", "8075"},
                                 {Family::Band920, 0, "2345", "1012"},
                                 {Family::Unknown, 0, "5A5A", "1000"}});
    // A family without a row here would keep both version texts empty, so a new family needs one
    // too.
    for (const Versions& v : kVersions) {
        if (v.family == family && v.series == id.series) {
            id.hardwareVersion = v.hardware;
            id.firmwareVersion = v.firmware;
        }
    }
    return id;
}

Identity classify(std::string_view hv) {
    const auto startsWith = [hv](std::string_view code) {
        // substr() cuts at the end of a short text, so "2" or an empty text just compares unequal.
        return hv.substr(0, code.size()) == code;
    };
    Identity id;
    if (std::any_of(kSeries3Codes.begin(), kSeries3Codes.end(), startsWith)) {
        id = defaultIdentity(Family::Band24, 3);
    } else if (startsWith("2D") || startsWith("2E")) {
        id = defaultIdentity(Family::Band24, 2);
    } else if (startsWith("18")) {
        id = defaultIdentity(Family::Band24, 1);
    } else if (startsWith("1D")) {
        id = defaultIdentity(Family::Band868);
    } else if (startsWith("23")) {
        id = defaultIdentity(Family::Band920);
    } else {
        id = defaultIdentity(Family::Unknown);
    }
    // Replaces the factory hardware version with the text given: "2E12" keeps firmware "1122" and
    // the default serial number, but reports "2E12".
    id.hardwareVersion = std::string(hv);
    return id;
}

std::string_view familyCode(Family family) {
    switch (family) {
        case Family::Band24:
            return "24";
        case Family::Band868:
            return "868";
        case Family::Band920:
            return "920";
        case Family::Unknown:
            break;
    }
    return "unknown";
}

std::vector<RegisterDef> registersOf(Family family, int series) {
    std::vector<RegisterDef> regs{of("VR", Kind::Identity), of("HV", Kind::Identity),
                                  of("SH", Kind::Identity), of("SL", Kind::Identity),
                                  of("CN", Kind::Action),   of("WR", Kind::Action)};
    switch (family) {
        case Family::Band24:
            // Any series other than 3 gets the narrower channel range.
            if (series == 3) {
                regs.push_back(setting("CH", 0x0C, 0x0B, 0x19));
            } else {
                regs.push_back(setting("CH", 0x0C, 0x0C, 0x17));
            }
            regs.push_back(setting("ID", 0x3332, 0, 0xFFFF));
            regs.push_back(setting("DH", 0, 0, 0xFFFFFFFF));
            regs.push_back(setting("DL", 0, 0, 0xFFFFFFFF));
            regs.push_back(setting("MY", 0, 0, 0xFFFF));
            break;
        case Family::Band868:
            regs.push_back(of("DC", Kind::Status));
            regs.push_back(of("TP", Kind::Status));
            regs.push_back(setting("ID", 0x7FFF, 0, 0x7FFF));
            regs.push_back(setting("DH", 0, 0, 0xFFFFFFFF));
            regs.push_back(setting("DL", 0xFFFF, 0, 0xFFFFFFFF));
            break;
        case Family::Band920:
            regs.push_back(setting("HP", 0, 0, 6));
            regs.push_back(setting("ID", 0x3332, 0x10, 0x7FFF));
            regs.push_back(setting("DT", 0, 0, 0xFFFF));
            break;
        case Family::Unknown:
            // An unknown family has just the six common registers, without even the serial
            // settings below.
            return regs;
    }
    regs.push_back(setting("PL", 4, 0, 4));
    regs.push_back(setting("BD", 3, 0, family == Family::Band920 ? 6 : 7));
    regs.push_back(setting("NB", 0, 0, 4));
    if (family == Family::Band920) {
        regs.push_back(setting("CS", 0, 0, 4));
        regs.push_back(setting("RT", 0, 0, 2));
        regs.push_back(setting("RP", 0x28, 0, 0xFF));
    } else {
        regs.push_back(setting("D6", 0, 0, 1));
        regs.push_back(setting("D7", 0, 0, 7, {0, 1, 4, 7}));
        regs.push_back(setting("EE", 0, 0, 1));
        // The key is no Setting because 32 hex digits do not fit the 32-bit value and range
        // fields.
        regs.push_back(of("KY", Kind::Key));
    }
    return regs;
}

std::uint32_t baudOfIndex(std::uint32_t index) {
    // An index past the table gives 0, which callers must rule out before dividing by the rate.
    return index < text::kBaudRates.size() ? text::kBaudRates[index] : 0;
}

}  // namespace vextan::emulator
