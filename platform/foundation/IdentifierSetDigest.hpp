#pragma once

#include "platform/foundation/MixedBits.hpp"

#include <compare>
#include <cstdint>
#include <string_view>

namespace velmora {

// A set of identifiers told by their count and two digests, whatever order they are added in: two
// sets digested alike hold the same identifiers (short of a collision of both 64-bit sums). The
// digests are kept in records on disk, so the hash stays as it is.
class IdentifierSetDigest {
public:
    void add(std::string_view identifier) {
        ++count_;
        digest_ += hashOf(identifier, 0xcbf29ce484222325ULL);
        secondDigest_ ^= hashOf(identifier, 0x84222325cbf29ce4ULL);
    }
    std::uint64_t rows() const { return count_; }
    std::uint64_t digest() const { return digest_; }
    std::uint64_t secondDigest() const { return secondDigest_; }
    bool operator==(const IdentifierSetDigest&) const = default;

private:
    // FNV-1a over the identifier, then a mixing step so that sums of many stay spread.
    static std::uint64_t hashOf(std::string_view identifier, std::uint64_t basis) {
        std::uint64_t hash = basis;
        for (const char c : identifier) {
            hash ^= static_cast<std::uint8_t>(c);
            hash *= 0x100000001b3ULL;
        }
        return mixedBits(hash);
    }

    std::uint64_t count_ = 0;
    std::uint64_t digest_ = 0;
    std::uint64_t secondDigest_ = 0;
};

} // namespace velmora
