/*
 * Fills buffers from OpenSSL's generator. Callers have no error to check, since a failed draw ends
 * the process.
 */
#include "platform/crypto/Random.hpp"

#include "platform/foundation/Logger.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace velmora {

Bytes Random::bytes(std::size_t count) {
    Bytes result(count);
    fill(result);
    return result;
}

void Random::fill(std::span<std::uint8_t> buffer) {
    while (!buffer.empty()) {
        // RAND_bytes takes an int count, so large buffers are filled in pieces: 3000000000 bytes
        // become 2147483647 and then 852516353.
        const std::size_t chunk = std::min<std::size_t>(buffer.size(), INT_MAX);
        if (RAND_bytes(buffer.data(), static_cast<int>(chunk)) != 1) {
            const unsigned long error = ERR_get_error();
            char text[256];
            ERR_error_string_n(error, text, sizeof text);
            Logger("Random").fault("Secure random source failed: {}", {pub(std::string(text))});
            std::abort();
        }
        buffer = buffer.subspan(chunk);
    }
}

} // namespace velmora
