#pragma once

#include <string>
#include <vector>

#include "emulator/modem.h"

// The modem model as the tests set it up and read what it heard.

namespace vextan::test {

/// A factory-fresh modem of `family` and `series`.
inline emulator::ModemConfig modemOf(emulator::Family family, int series = 1) {
    emulator::ModemConfig config;
    config.identity = emulator::defaultIdentity(family, series);
    return config;
}

/// The commands the modem heard that carry a value: the setting writes.
inline std::vector<std::string> settingWrites(const emulator::Modem& modem) {
    std::vector<std::string> writes;
    for (const emulator::Exchange& e : modem.exchanges()) {
        if (e.command.size() > 4 && e.command.starts_with("AT")) writes.push_back(e.command);
    }
    return writes;
}

}  // namespace vextan::test
