#include <array>
#include <cstdint>
#include <string_view>

#include "procedures/procedures.h"
#include "registers/registers.h"

namespace vextan {

namespace {

using Step = std::uint8_t (*)(Core&);

constexpr std::string_view kComplete = "Reading modem settings complete!";

std::uint8_t exitCommandMode(Core& core) { return core.channel.ExitCommandMode(); }

constexpr std::array<Step, 13> kRead24{
    ReadFirmwareVersion, ReadSerialNumber,  ReadChannel,    ReadNetworkId, ReadDestinationHigh,
    ReadDestinationLow,  ReadSourceAddress, ReadPowerLevel, ReadDataRate,  ReadParity,
    ReadFlowControlD6D7, ReadEncryption,    exitCommandMode};

constexpr std::array<Step, 13> kRead868{
    ReadFirmwareVersion, ReadSerialNumber,   ReadDutyCycle,  ReadTemperature, ReadNetworkId,
    ReadDestinationHigh, ReadDestinationLow, ReadPowerLevel, ReadDataRate,    ReadParity,
    ReadFlowControlD6D7, ReadEncryption,     exitCommandMode};

constexpr std::array<Step, 10> kRead920{
    ReadFirmwareVersion,    ReadSerialNumber, ReadHoppingChannel, ReadNetworkId,
    ReadDestinationAddress, ReadPowerLevel,   ReadDataRate,       ReadParity,
    ReadFlowControlCsRt,    exitCommandMode};

/// Runs the steps in order and stops silently at the first that fails: the
/// communication window already shows where the exchange ended.
template <std::size_t N>
bool runRead(Core& core, std::int32_t family, const std::array<Step, N>& steps) {
    showPanel(core, family);
    for (Step step : steps) {
        if (step(core) == 0) return false;
    }
    core.window.appendLine(kComplete);
    core.window.messageBox(kComplete);
    return true;
}

}  // namespace

void showPanel(Core& core, std::int32_t family) {
    core.fields.p24.GroupBox2.setVisible(family == 24);
    core.fields.p868.GroupBox4.setVisible(family == 868);
    core.fields.p920.GroupBox5.setVisible(family == 920);
}

bool ReadSettings24(Core& core) { return runRead(core, 24, kRead24); }
bool ReadSettings868(Core& core) { return runRead(core, 868, kRead868); }
bool ReadSettings920(Core& core) { return runRead(core, 920, kRead920); }

bool BitBtn7Click(Core& core) {
    if (!core.connection.Connected()) {
        core.window.messageBox("First connect to COM Port!");
        return false;
    }
    core.window.appendLine("Reading modem settings...");
    core.channel.EnterCommandMode(false);
    if (IdentifyModem(core) == 0) {
        core.window.messageBox("Error reading settings!");
        return false;
    }
    switch (core.ModemFamily) {
        case 24:
            return ReadSettings24(core);
        case 868:
            return ReadSettings868(core);
        case 920:
            return ReadSettings920(core);
        default:
            return false;
    }
}

}  // namespace vextan
