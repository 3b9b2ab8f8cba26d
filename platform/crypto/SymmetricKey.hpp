#pragma once

#include "platform/crypto/SecureBytes.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace velmora {

// A 128, 192 or 256-bit secret key. Its bytes live in wiped-on-release
// storage and are only lent out through withUnsafeBytes.
class SymmetricKey {
public:
    // A fresh key from the secure random source; throws CryptoError::invalidKeySize
    // unless `bitCount` is 128, 192 or 256.
    static SymmetricKey random(std::size_t bitCount = 256);

    // Throws CryptoError::invalidKeySize unless the bytes are 16, 24 or 32 long.
    explicit SymmetricKey(std::span<const std::uint8_t> bytes);
    explicit SymmetricKey(SecureBytes bytes);

    std::size_t bitCount() const { return bytes_.size() * 8; }
    std::size_t byteCount() const { return bytes_.size(); }

    // Calls `body` with the key bytes; the span must not outlive the call.
    template <typename Body>
    decltype(auto) withUnsafeBytes(Body&& body) const {
        return std::forward<Body>(body)(std::span<const std::uint8_t>(bytes_));
    }

    // Constant time for keys of equal size.
    friend bool operator==(const SymmetricKey& lhs, const SymmetricKey& rhs) { return lhs.bytes_ == rhs.bytes_; }

private:
    SecureBytes bytes_;
};

} // namespace velmora
