#pragma once

#include "platform/foundation/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace velmora {

// One-shot raw DEFLATE (RFC 1951): a single stream with no zlib header or
// checksum and no gzip header or trailer.
class RawDeflate {
public:
    // Absent when zlib reports a failure.
    static std::optional<Bytes> compress(std::span<const std::uint8_t> bytes);
    // Absent for a stream that is damaged, cut short, followed by stray bytes,
    // or that would inflate beyond `maxOutput` bytes.
    static std::optional<Bytes> decompress(std::span<const std::uint8_t> bytes, std::uint64_t maxOutput);
};

} // namespace velmora
