#pragma once

#include <string>
#include <string_view>

#include "link/result.h"

// Digests for the record, from OpenSSL's libcrypto.

namespace vextan::station {

/// The SHA-256 of the bytes, as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

/// HMAC-SHA-256 of `data` under `secret`, as 64 lower-case hex digits.
std::string hmacSha256Hex(std::string_view secret, std::string_view data);

/// `count` random bytes from the system's cryptographic generator, as hex digits.
Result<std::string> randomHex(std::size_t count);

}  // namespace vextan::station
