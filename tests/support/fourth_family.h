#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/modem.h"
#include "registers/tables.h"

// A family that the program does not ship, described by its record alone: a 433 MHz
// modem ("Tessaly") with a register that no built-in family has (its retries) and a
// must-match register of its own (its hop pattern), and the modem model's profile of
// it. Registered with FamilyRegistration before the front end that should know it.

namespace vextan::test {

inline const std::vector<std::string> kPower433{"MIN", "LOW", "MID", "HIGH", "MAX"};
inline const std::vector<std::string> kRates433{"1200", "2400", "4800", "9600", "19200"};
inline const std::vector<std::string> kHopPatterns433{"A", "B", "C", "D"};

/// A register that no built-in family has.
inline constexpr Register kRetries433{.key = "ATRR",
                                      .kind = ValueKind::Hex,
                                      .caption = "Retries",
                                      .subject = "Retries",
                                      .readProgress = "Reading retries...",
                                      .writeProgress = "Writing retries...",
                                      .noReplyMessage = "Error writing retries!",
                                      .positions = 2};
/// Two such modems hear each other only on the same hop pattern.
inline constexpr Register kHopPattern433{.key = "ATHS",
                                         .kind = ValueKind::ListIndex,
                                         .caption = "Hop Pattern",
                                         .subject = "Hop pattern",
                                         .readProgress = "Reading hop pattern...",
                                         .writeProgress = "Writing hop pattern...",
                                         .mustMatch = true};

inline const Register& builtInRegister(std::string_view key) { return *findRegister(key); }

inline const std::array<FieldRow, 8> kRows433{{
    {.reg = &builtInRegister("ATVR"), .control = "T4Firmware", .initial = "Firmware Version"},
    {.reg = &builtInRegister("ATHV"), .control = "T4Hardware", .initial = "Hardware Version"},
    {.reg = &builtInRegister("ATSHSL"), .control = "T4Serial", .initial = "Serial Number"},
    {.reg = &builtInRegister("ATID"),
     .control = "T4Network",
     .factory = factoryText("0x1111"),
     .broadcast = "0xFFFF"},
    {.reg = &kRetries433, .control = "T4Retries", .factory = factoryText("0x3")},
    {.reg = &kHopPattern433,
     .control = "T4HopPattern",
     .factory = factoryIndex(0),
     .items = &kHopPatterns433,
     .initial = "A"},
    {.reg = &builtInRegister("ATPL"),
     .control = "T4Power",
     .factory = factoryIndex(0),
     .items = &kPower433,
     .initial = "MIN"},
    {.reg = &builtInRegister("ATBD"),
     .control = "T4Rate",
     .factory = factoryIndex(3),
     .items = &kRates433,
     .initial = "9600"},
}};
inline const std::array<const Register*, 7> kReadOrder433{
    &builtInRegister("ATVR"), &builtInRegister("ATSHSL"), &builtInRegister("ATID"), &kRetries433,
    &kHopPattern433,          &builtInRegister("ATPL"),   &builtInRegister("ATBD")};
inline const std::array<const Register*, 5> kWriteOrder433{
    &builtInRegister("ATID"), &kRetries433, &kHopPattern433, &builtInRegister("ATPL"),
    &builtInRegister("ATBD")};
inline constexpr std::array<std::string_view, 1> kCodes433{"77"};
inline constexpr std::array<HardwareType, 1> kTypes433{
    {{.codes = kCodes433, .series = 0, .model = "Tessaly"}}};
inline constexpr std::array<std::string_view, 1> kForce485433{"ATIF1\r"};
inline constexpr std::array<std::string_view, 1> kForce422433{"ATIF2\r"};

/// The record. It names no drawn parts: a window builds its panel, its help page and
/// its force-mode items from it.
inline const Family kFourthFamily{.code = 433,
                                  .name = "433 MHz",
                                  .option = "433",
                                  .hardware = kTypes433,
                                  .panel = "T4GroupBox",
                                  .broadcast = "T4Broadcast",
                                  .helpButton = "T4Help",
                                  .helpArea = "T4HelpArea",
                                  .helpText = "T4HelpText",
                                  .force = {.rs485 = kForce485433,
                                            .rs422 = kForce422433,
                                            .rs485Item = "ForceRS485mode433",
                                            .rs422Item = "ForceRS422mode433"},
                                  .rows = kRows433,
                                  .readOrder = kReadOrder433,
                                  .writeOrder = kWriteOrder433};

/// The modem model's profile of such a modem.
inline emulator::ModemConfig fourthModem() {
    using emulator::Kind;
    emulator::ModemConfig config;
    config.identity = emulator::defaultIdentity(emulator::Family::Unknown);
    config.identity.hardwareVersion = "7701";
    config.identity.firmwareVersion = "3001";
    config.registers = {
        {"VR", Kind::Identity, 0, 0, 0, {}},
        {"HV", Kind::Identity, 0, 0, 0, {}},
        {"SH", Kind::Identity, 0, 0, 0, {}},
        {"SL", Kind::Identity, 0, 0, 0, {}},
        {"CN", Kind::Action, 0, 0, 0, {}},
        {"WR", Kind::Action, 0, 0, 0, {}},
        {"ID", Kind::Setting, 0x1111, 0, 0xFFFF, {}},
        {"RR", Kind::Setting, 3, 0, 0xFF, {}},
        {"HS", Kind::Setting, 0, 0, 3, {}},
        {"PL", Kind::Setting, 0, 0, 4, {}},
        {"BD", Kind::Setting, 3, 0, 4, {}},
        {"IF", Kind::Setting, 1, 1, 2, {}},
    };
    return config;
}

}  // namespace vextan::test
