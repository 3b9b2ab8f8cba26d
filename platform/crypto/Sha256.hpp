#pragma once

#include "platform/crypto/OpenSslHandles.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// SHA-256, in one call or incrementally.
class Sha256 {
public:
    static constexpr std::size_t digestSize = 32;
    using Digest = std::array<std::uint8_t, digestSize>;

    static Digest hash(std::span<const std::uint8_t> data);

    Sha256();
    void update(std::span<const std::uint8_t> data);
    // The digest of everything given since construction or the previous
    // finalize(); the hasher then starts over.
    Digest finalize();

private:
    DigestContextHandle context_;
};

} // namespace velmora
