#pragma once

#include <string>

#include "by_register.h"
#include "core_fixture.h"

// Panels filled as a read of a modem leaves them, for the tests of what is shown,
// saved and compared.

namespace vextan::test {

/// An 868 MHz panel as a read leaves it, its low destination address shown as
/// `destinationLow`.
inline void fillBellith(Panel& f, const std::string& destinationLow) {
    f.core.modemFamily = 868;
    f.form.label("modemModelLabel").setText("Bellith");
    labelOf(f.form, 868, "ATVR").setText("1.7");
    labelOf(f.form, 868, "ATHV").setText("1D05");
    labelOf(f.form, 868, "ATSHSL").setText("13A20040A1B2C3");
    labelOf(f.form, 868, "ATDC").setText("10%");
    labelOf(f.form, 868, "ATTP")
        .setText(
            "25\xB0"
            "C");
    hexOf(f.form, 868, "ATID").setText("0x7FFF");
    hexOf(f.form, 868, "ATDH").setText("0x0");
    hexOf(f.form, 868, "ATDL").setText(destinationLow);
    listOf(f.form, 868, "ATPL").setIndex(4);
    listOf(f.form, 868, "ATBD").setIndex(3);
    listOf(f.form, 868, "ATNB").setIndex(7);  // a reply outside the list: no item
    listOf(f.form, 868, "ATD6D7").setIndex(4);
    listOf(f.form, 868, "ATEE").setIndex(1);
    hexOf(f.form, 868, "ATKY").setText("0x00112233445566778899AABBCCDDEEFF");
}

}  // namespace vextan::test
