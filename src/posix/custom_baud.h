#pragma once

#include <cstdint>

namespace vextan::posix {

/// Sets a rate that has no Bnnn constant on the open terminal `fd` (termios2 with
/// BOTHER), for both directions. Returns 0, or the errno of the failed call.
int setCustomBaud(int fd, std::int32_t baud);

}  // namespace vextan::posix
