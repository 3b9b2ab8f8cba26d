/*
 * Wipes memory through OPENSSL_cleanse; a null pointer or zero size does nothing.
 */
#include "platform/crypto/SecureZero.hpp"

#include <openssl/crypto.h>

namespace velmora {

void secureZero(void* data, std::size_t size) noexcept {
    if (data == nullptr || size == 0) return;
    OPENSSL_cleanse(data, size);
}

} // namespace velmora
