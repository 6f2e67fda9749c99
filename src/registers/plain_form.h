/*
 * Builds a complete set of in-memory fields and binds them into one Fields object, through which
 * register code reads and changes them. The individual members own the state; `fields` only refers
 * to them, grouped into the PC settings and one panel for each of the three modem families. A
 * change made through `fields` is therefore seen in the member itself, and the form must outlive
 * every user of `fields`.
 */
#pragma once

#include "link/plain_fields.h"
#include "registers/fields.h"
#include "registers/panel_items.h"

namespace vextan {

/// Every field of the main window as a plain object, with the items and initial
/// texts that the window starts with. Used by the tests and the command-line front
/// end in place of the widgets.
struct PlainForm {
    PlainLabel Label37{"MODEM", false};

    PlainList ComboBox16{items::kPcPorts, "COM1"};
    PlainList ComboBox17{items::kPcBaud, "9600"};
    PlainList ComboBox18{items::kPcParity, "NONE"};
    PlainList ComboBox19{items::kPcFlow, "NONE"};
    PlainControl BitBtn4{true};
    PlainControl BitBtn5{false};

    PlainControl GroupBox2{false};
    PlainLabel Label3{"Firmware Version"};
    PlainLabel Label50{"Hardware Version"};
    PlainLabel Label4{"Serial Number"};
    // Starts with the twelve-item list, whose first item is "C"; channels B, 18 and 19 are only in
    // kChannelSeries3.
    PlainList ComboBox1{items::kChannelSeries12, "C"};
    PlainHex MaskEdit2{4};
    PlainHex MaskEdit1{8};
    PlainHex MaskEdit3{8};
    PlainHex MaskEdit4{4};
    PlainList ComboBox2{items::kPower24, "LOWEST"};
    PlainList ComboBox3{items::kDataRate, "9600"};
    PlainList ComboBox4{items::kModemParity, "NONE"};
    PlainList ComboBox12{items::kFlowD6D7, "NONE"};
    // Starts at OFF, while its counterpart in the 868 panel, ComboBox9, starts at ON.
    PlainList ComboBox8{items::kOnOff, "OFF"};
    PlainHex MaskEdit9{32};
    PlainButton BitBtn2;

    PlainControl GroupBox4{false};
    PlainLabel Label33{"Firmware Version"};
    PlainLabel Label57{"Hardware Version"};
    PlainLabel Label34{"Serial Number"};
    PlainLabel Label43{"Duty"};
    PlainLabel Label60{"Temperature"};
    PlainHex MaskEdit5{4};
    PlainHex MaskEdit6{8};
    PlainHex MaskEdit7{8};
    // The initial text repeats the whole item, figures included, because the bare "LOWEST" is an
    // item of kPower24 only.
    PlainList ComboBox5{items::kPower868, "LOWEST (1mW:0dBm)"};
    PlainList ComboBox7{items::kDataRate, "9600"};
    PlainList ComboBox6{items::kModemParity, "NONE"};
    PlainList ComboBox13{items::kFlowD6D7, "NONE"};
    PlainList ComboBox9{items::kOnOff, "ON"};
    PlainHex MaskEdit8{32};
    PlainButton BitBtn1;

    PlainControl GroupBox5{false};
    PlainLabel Label45{"Firmware Version"};
    PlainLabel Label64{"Hardware Version"};
    PlainLabel Label49{"Serial Number"};
    PlainList ComboBox20{items::kHopping, "0"};
    PlainHex MaskEdit10{4};
    PlainHex MaskEdit11{4};
    PlainList ComboBox14{items::kPower920, "LOWEST (5mW:7dBm)"};
    // Uses the 920 list, which ends at 57600; the other two panels offer 115200 as well.
    PlainList ComboBox10{items::kDataRate920, "9600"};
    PlainList ComboBox11{items::kModemParity, "NONE"};
    PlainList ComboBox15{items::kFlowCsRt, "NONE"};
    PlainButton BitBtn3;

    // Must stay the last member: members are constructed in declaration order, so everything bound
    // here already exists, and is destroyed only after `fields`. The arguments are matched by
    // position, and swapping two of the same type still compiles. The control numbers are no guide
    // to the order: Panel868 takes ComboBox7, the data rate, before ComboBox6, the parity.
    Fields fields{
        Label37,
        PcSettings{ComboBox16, ComboBox17, ComboBox18, ComboBox19, BitBtn4, BitBtn5},
        Panel24{GroupBox2, Label3, Label50, Label4, ComboBox1, MaskEdit2, MaskEdit1, MaskEdit3,
                MaskEdit4, ComboBox2, ComboBox3, ComboBox4, ComboBox12, ComboBox8, MaskEdit9,
                BitBtn2},
        Panel868{GroupBox4, Label33, Label57, Label34, Label43, Label60, MaskEdit5, MaskEdit6,
                 MaskEdit7, ComboBox5, ComboBox7, ComboBox6, ComboBox13, ComboBox9, MaskEdit8,
                 BitBtn1},
        Panel920{GroupBox5, Label45, Label64, Label49, ComboBox20, MaskEdit10, MaskEdit11,
                 ComboBox14, ComboBox10, ComboBox11, ComboBox15, BitBtn3}};

    // Has to be declared, since declaring the copy constructor suppresses the implicit default
    // one.
    PlainForm() = default;
    // A copy's `fields` would still refer to the controls of the source form. Deleting the copy
    // operations also leaves the form without move operations.
    PlainForm(const PlainForm&) = delete;
    PlainForm& operator=(const PlainForm&) = delete;
};

}  // namespace vextan
