/*
 * Creates symmetric keys of checked size; each constructor ends in the one taking SecureBytes,
 * which holds the size check.
 */
#include "platform/crypto/SymmetricKey.hpp"

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Random.hpp"

namespace velmora {

namespace {

bool isValidKeyByteCount(std::size_t count) { return count == 16 || count == 24 || count == 32; }

} // namespace

SymmetricKey SymmetricKey::random(std::size_t bitCount) {
    // The remainder test matters because division rounds down: 130 bits would otherwise pass as 16
    // bytes.
    if (bitCount % 8 != 0 || !isValidKeyByteCount(bitCount / 8)) throw CryptoError::invalidKeySize();
    SecureBytes bytes(bitCount / 8);
    Random::fill(std::span<std::uint8_t>(bytes));
    return SymmetricKey(std::move(bytes));
}

SymmetricKey::SymmetricKey(std::span<const std::uint8_t> bytes) : SymmetricKey(SecureBytes(bytes)) {}

SymmetricKey::SymmetricKey(SecureBytes bytes) : bytes_(std::move(bytes)) {
    // When this throws, the already moved-in bytes are wiped with bytes_.
    if (!isValidKeyByteCount(bytes_.size())) throw CryptoError::invalidKeySize();
}

} // namespace velmora
