/*
 * Settles unequal and empty spans by length alone, then leaves the bytes to CRYPTO_memcmp, whose
 * timing ignores their content.
 */
#include "platform/crypto/ConstantTime.hpp"

#include <openssl/crypto.h>

namespace velmora {

bool constantTimeEquals(std::span<const std::uint8_t> lhs, std::span<const std::uint8_t> rhs) {
    if (lhs.size() != rhs.size()) return false;
    if (lhs.empty()) return true;
    return CRYPTO_memcmp(lhs.data(), rhs.data(), lhs.size()) == 0;
}

} // namespace velmora
