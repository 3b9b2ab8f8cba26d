#pragma once

#include "platform/crypto/OpenSslHandles.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

class SymmetricKey;

// HMAC with SHA-256. Keys may be of any length.
class HmacSha256 {
public:
    static constexpr std::size_t macSize = 32;
    using Mac = std::array<std::uint8_t, macSize>;

    static Mac authenticationCode(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key);
    static Mac authenticationCode(std::span<const std::uint8_t> data, const SymmetricKey& key);

    // Compares in constant time; a code of any length other than 32 bytes is invalid.
    static bool isValidAuthenticationCode(std::span<const std::uint8_t> mac, std::span<const std::uint8_t> data,
                                          std::span<const std::uint8_t> key);
    static bool isValidAuthenticationCode(std::span<const std::uint8_t> mac, std::span<const std::uint8_t> data,
                                          const SymmetricKey& key);

    explicit HmacSha256(std::span<const std::uint8_t> key);
    explicit HmacSha256(const SymmetricKey& key);
    void update(std::span<const std::uint8_t> data);
    // The code of everything given since construction or the previous
    // finalize(); the computation then starts over with the same key.
    Mac finalize();

private:
    void start(std::span<const std::uint8_t> key);

    MacContextHandle context_;
};

} // namespace velmora
