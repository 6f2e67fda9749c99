#pragma once

#include <cstdint>

namespace vextan::posix {

/// Sets a rate that has no Bnnn constant on the open terminal `fd` (termios2 with
/// BOTHER), for both directions. Returns 0, or the errno of the failed call.
int setCustomBaud(int fd, std::int32_t baud);

/// The output rate that the terminal `fd` is set to, in bits per second, whether it
/// has a Bnnn constant or not; -1 when the terminal cannot tell.
std::int32_t currentBaud(int fd);

}  // namespace vextan::posix
