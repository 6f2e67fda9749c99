#include <array>
#include <cstdint>
#include <string>

#include "procedures/procedures.h"
#include "procedures/safe_commands.h"
#include "registers/registers.h"

namespace vextan {

namespace {

using Step = std::uint8_t (*)(Core&);

/// A modem that answers the save with an error has not saved the settings just
/// written: like a register write, the save counts only when the reply is "OK", so
/// that such a write never ends in its completion message.
std::uint8_t saveToEeprom(Core& core) {
    return core.channel.SaveToEeprom() == 1 && core.channel.replyLine() == "OK" ? 1 : 0;
}
std::uint8_t exitCommandMode(Core& core) {
    return core.channel.ExitCommandMode() == 1 && core.channel.replyLine() == "OK" ? 1 : 0;
}

constexpr std::array<Step, 13> kWrite24{
    WriteChannel,         WriteNetworkId,  WriteDestinationHigh, WriteDestinationLow,
    WriteSourceAddress,   WritePowerLevel, WriteDataRate,        WriteParity,
    WriteFlowControlD6D7, WriteEncryption, WriteEncryptionKey,   saveToEeprom,
    exitCommandMode};

constexpr std::array<Step, 11> kWrite868{
    WriteNetworkId,     WriteDestinationHigh, WriteDestinationLow,  WritePowerLevel,
    WriteDataRate,      WriteParity,          WriteFlowControlD6D7, WriteEncryption,
    WriteEncryptionKey, saveToEeprom,         exitCommandMode};

constexpr std::array<Step, 10> kWrite920{
    WriteHoppingChannel, WriteNetworkId, WriteDestinationAddress, WritePowerLevel,
    WriteDataRate,       WriteParity,    WriteFlowControlCsRt,    WriteRssiTimer,
    saveToEeprom,        exitCommandMode};

/// Runs the steps in order. The first step's failure gets the procedure's own message,
/// since it usually means the modem is not listening at all; a later failure ends the
/// sequence silently (the register write may have shown its own message) and nothing
/// is undone: the modem keeps what it accepted, unsaved.
template <std::size_t N>
bool runWrite(Core& core, std::uint8_t restore, const std::array<Step, N>& steps) {
    if (steps.front()(core) == 0) {
        core.window.messageBox(restore != 0 ? "Error restoring factory settings!"
                                            : "Error writing settings!");
        return false;
    }
    for (std::size_t i = 1; i < N; ++i) {
        if (steps[i](core) == 0) return false;
    }
    const std::string_view complete =
        restore != 0 ? "Restore factory settings complete!" : "Writing modem settings complete!";
    core.window.appendLine(complete);
    core.window.messageBox(complete);
    return true;
}

bool anyPanelVisible(const Core& core) {
    return core.fields.p24.GroupBox2.isVisible() || core.fields.p868.GroupBox4.isVisible() ||
           core.fields.p920.GroupBox5.isVisible();
}

/// The preconditions of Write and Restore, each with its own message, then the check
/// of the texts that the sequence will send. True when the procedure may go on.
bool mayWrite(Core& core, bool restore) {
    if (!core.connection.Connected()) {
        core.window.messageBox("First connect to COM Port!");
        return false;
    }
    if (!anyPanelVisible(core)) {
        core.window.messageBox("First read settings!");
        return false;
    }
    if (const std::string unsafe = unsafeCommandMessage(core, restore); !unsafe.empty()) {
        core.window.messageBox(unsafe);
        return false;
    }
    return true;
}

void setFactory24(Core& core) {
    Panel24& p = core.fields.p24;
    // Both channel lists show "C" at this index: the series 3 list starts at "B".
    p.ComboBox1.setIndex(core.ModemSeries == 1 || core.ModemSeries == 2 ? 0 : 1);
    p.MaskEdit2.setText("0x3332");
    p.MaskEdit1.setText("0x0");
    p.MaskEdit3.setText("0x0");
    p.MaskEdit4.setText("0x0");
    p.ComboBox2.setIndex(4);
    p.ComboBox3.setIndex(3);
    p.ComboBox4.setIndex(0);
    p.ComboBox8.setIndex(0);
}

void setFactory868(Core& core) {
    Panel868& p = core.fields.p868;
    p.MaskEdit5.setText("0x7FFF");
    p.MaskEdit6.setText("0x0");
    p.MaskEdit7.setText("0xFFFF");
    p.ComboBox5.setIndex(4);
    p.ComboBox7.setIndex(3);
    p.ComboBox6.setIndex(0);
    p.ComboBox9.setIndex(0);
}

void setFactory920(Core& core) {
    Panel920& p = core.fields.p920;
    p.ComboBox20.setIndex(0);
    p.MaskEdit10.setText("0x3332");
    p.MaskEdit11.setText("0x0");
    p.ComboBox14.setIndex(4);
    p.ComboBox10.setIndex(3);
    p.ComboBox11.setIndex(0);
}

}  // namespace

bool WriteSettings24(Core& core, std::uint8_t restore) { return runWrite(core, restore, kWrite24); }
bool WriteSettings868(Core& core, std::uint8_t restore) {
    return runWrite(core, restore, kWrite868);
}
bool WriteSettings920(Core& core, std::uint8_t restore) {
    return runWrite(core, restore, kWrite920);
}

bool BitBtn8Click(Core& core) {
    if (!mayWrite(core, false)) return false;
    core.window.appendLine("Writing modem settings...");
    core.channel.EnterCommandMode(false);
    switch (core.ModemFamily) {
        case 24:
            return WriteSettings24(core, 0);
        case 868:
            return WriteSettings868(core, 0);
        case 920:
            return WriteSettings920(core, 0);
        default:
            return false;
    }
}

bool BitBtn9Click(Core& core) {
    if (!mayWrite(core, true)) return false;
    core.window.appendLine("Restore factory settings...");
    core.channel.EnterCommandMode(false);
    bool complete = false;
    switch (core.ModemFamily) {
        case 24:
            setFactory24(core);
            core.channel.pumpOnce();
            complete = WriteSettings24(core, 1);
            break;
        case 868:
            setFactory868(core);
            core.channel.pumpOnce();
            complete = WriteSettings868(core, 1);
            break;
        case 920:
            setFactory920(core);
            core.channel.pumpOnce();
            complete = WriteSettings920(core, 1);
            break;
        default:
            break;
    }
    // The PC side follows the factory line settings whatever the sequence reported,
    // so that the next attempt meets a restored modem where it now listens.
    PcSettings& pc = core.fields.pc;
    core.connection.BitBtn5Click();
    pc.ComboBox17.setIndex(3);
    pc.ComboBox18.setIndex(0);
    const bool reopened = core.connection.BitBtn4Click();
    return complete && reopened;
}

}  // namespace vextan
