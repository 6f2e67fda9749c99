#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fake_window.h"
#include "registers/core.h"
#include "registers/plain_form.h"
#include "registers/registers.h"
#include "sim.h"

namespace vextan::test {

using Operation = std::uint8_t (*)(Core&);
using FieldState = std::map<std::string, std::string>;

/// Every field of the form as the operator would see it, by control name, from the
/// tables: the model label and the PC lists too. Labels as their text, lists as
/// "index:text", hex fields as their text; list items under "<name>.items" joined by
/// "|".
FieldState snapshot(const PlainForm& form);

/// The entries of `after` whose value differs from `before`.
FieldState changed(const FieldState& before, const FieldState& after);

/// Names each instance of a parameterised test after the `name` of its case.
struct CaseName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& param) const {
        return std::string(param.param.name);
    }
};

/// A connected core on virtual time with a scripted modem; the window and the record
/// of sent bytes start empty.
struct RegisterFixture : ::testing::Test {
    sim::Pump pump;
    sim::FakeWindow window;
    PlainForm form;
    sim::ScriptedPeer peer;
    Core core{pump.port, pump, window, form.fields, PortNames("/nonexistent-ports")};

    RegisterFixture() {
        pump.setTickHandler([this] { core.channel.Timer1Timer(); });
        pump.setPeer(&peer);
        core.FormCreate();
        EXPECT_TRUE(core.connection.BitBtn4Click());
        window.lines.clear();
        pump.port.clearSent();
    }

    /// The modem answers `command` with the line `reply` and its CR.
    void answer(const std::string& command, const std::string& reply) {
        peer.replies[command] = reply + "\r";
    }
    [[nodiscard]] std::string sent() const { return pump.port.sentText(); }
};

}  // namespace vextan::test
