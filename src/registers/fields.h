#pragma once

#include "link/connection.h"
#include "link/ui.h"

// The fields of the main window that the procedures work with, named after their
// controls. The settings panels are the program's only store of a modem's settings.

namespace vextan {

/// 2.4 GHz panel (GroupBox2).
struct Panel24 {
    Control& GroupBox2;
    Label& Label3;         ///< firmware version
    Label& Label50;        ///< hardware version
    Label& Label4;         ///< serial number
    ListField& ComboBox1;  ///< channel number (text)
    HexField& MaskEdit2;   ///< network ID, 4
    HexField& MaskEdit1;   ///< destination address high, 8
    HexField& MaskEdit3;   ///< destination address low, 8
    HexField& MaskEdit4;   ///< source address, 4
    ListField& ComboBox2;  ///< power level (index)
    ListField& ComboBox3;  ///< interface data rate (index)
    ListField& ComboBox4;  ///< parity (index)
    ListField& ComboBox12; ///< flow control D6/D7 (index)
    ListField& ComboBox8;  ///< AES encryption (index)
    HexField& MaskEdit9;   ///< AES key, 32, written only
    Button& BitBtn2;       ///< broadcast button
};

/// 868 MHz panel (GroupBox4).
struct Panel868 {
    Control& GroupBox4;
    Label& Label33;        ///< firmware version
    Label& Label57;        ///< hardware version
    Label& Label34;        ///< serial number
    Label& Label43;        ///< duty cycle
    Label& Label60;        ///< temperature
    HexField& MaskEdit5;   ///< network ID, 4
    HexField& MaskEdit6;   ///< destination address high, 8
    HexField& MaskEdit7;   ///< destination address low, 8
    ListField& ComboBox5;  ///< power level (index)
    ListField& ComboBox7;  ///< interface data rate (index)
    ListField& ComboBox6;  ///< parity (index)
    ListField& ComboBox13; ///< flow control D6/D7 (index)
    ListField& ComboBox9;  ///< AES encryption (index)
    HexField& MaskEdit8;   ///< AES key, 32, written only
    Button& BitBtn1;       ///< broadcast button
};

/// 920 MHz panel (GroupBox5).
struct Panel920 {
    Control& GroupBox5;
    Label& Label45;        ///< firmware version
    Label& Label64;        ///< hardware version
    Label& Label49;        ///< serial number
    ListField& ComboBox20; ///< hopping channel (text)
    HexField& MaskEdit10;  ///< network ID, 4
    HexField& MaskEdit11;  ///< source/destination address, 4
    ListField& ComboBox14; ///< power level (index)
    ListField& ComboBox10; ///< interface data rate (index), 7 items
    ListField& ComboBox11; ///< parity (index)
    ListField& ComboBox15; ///< flow control CS/RT (index), 4 items
    Button& BitBtn3;       ///< broadcast button
};

struct Fields {
    Label& Label37;  ///< model label in the top bar
    PcSettings pc;
    Panel24 p24;
    Panel868 p868;
    Panel920 p920;
};

}  // namespace vextan
