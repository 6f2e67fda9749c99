/*
 * Computes SHA-256 digests, HMAC-SHA-256 codes and random bytes with OpenSSL, each returned as
 * text through the one hex helper.
 */
#include "station/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <vector>

namespace vextan::station {

namespace {

// The high half of each byte comes first, so 0x3F gives "3f" and the text is twice as long as the
// data.
std::string hex(const unsigned char* data, std::size_t size) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0xF]);
    }
    return out;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    return hex(digest, size);
}

std::string hmacSha256Hex(std::string_view secret, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &size);
    return hex(digest, size);
}

Result<std::string> randomHex(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    // RAND_bytes reports success with 1 alone; any other result becomes an error, so an unfilled
    // buffer is not passed on as random. A count of 16 gives 32 digits.
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        return fail("the system's random generator failed");
    }
    return hex(bytes.data(), count);
}

}  // namespace vextan::station
