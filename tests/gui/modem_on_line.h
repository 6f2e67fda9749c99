#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emulated_modem.h"
#include "emulator/modem.h"
#include "fast_line.h"

namespace vextan::test {

/// The modem model answering on the far end of a fast line: each 100 ms tick of the
/// window is 100 ms of the model's time.
class ModemOnLine {
public:
    ModemOnLine(FastLine& line, emulator::ModemConfig config) : m_line(line), m_modem(config) {
        m_modem.hostOpened(m_now, emulator::HostLine{});
        // Well past the guard time before the window's first "+++".
        m_now += 2000 * emulator::kMillis;
        line.onTick = [this] { tick(); };
    }

    emulator::Modem& modem() { return m_modem; }

    /// The commands the modem heard that carry a value: the setting writes.
    [[nodiscard]] std::vector<std::string> settingWrites() const {
        return test::settingWrites(m_modem);
    }

private:
    void tick() {
        m_now += 100 * emulator::kMillis;
        if (m_line.sent.size() > m_heard) {
            m_modem.receive(m_now, std::string_view(m_line.sent).substr(m_heard));
            m_heard = m_line.sent.size();
        }
        std::vector<std::uint8_t> out;
        m_modem.advanceTo(m_now, out);
        if (!out.empty()) m_line.pty.answer(std::string(out.begin(), out.end()));
    }

    FastLine& m_line;
    emulator::Modem m_modem;
    emulator::Micros m_now = 0;
    std::size_t m_heard = 0;
};

}  // namespace vextan::test
