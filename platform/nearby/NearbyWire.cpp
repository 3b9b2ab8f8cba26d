/*
 * Packs and unpacks a record's prefix, the two functions being inverses for the length; neither
 * checks the kind or limits the length.
 */
#include "platform/nearby/NearbyWire.hpp"

namespace velmora::NearbyWire {

std::string header(char kind, std::uint32_t bodyLength) {
    std::string bytes(headerSize, '\0');
    bytes[0] = kind;
    // 300 is written as 00 00 01 2C and read back as 256 + 44.
    bytes[1] = static_cast<char>((bodyLength >> 24) & 0xFF);
    bytes[2] = static_cast<char>((bodyLength >> 16) & 0xFF);
    bytes[3] = static_cast<char>((bodyLength >> 8) & 0xFF);
    bytes[4] = static_cast<char>(bodyLength & 0xFF);
    return bytes;
}

std::uint32_t bodyLength(const std::array<std::uint8_t, headerSize>& header) {
    return (std::uint32_t{header[1]} << 24) | (std::uint32_t{header[2]} << 16) | (std::uint32_t{header[3]} << 8) |
           std::uint32_t{header[4]};
}

} // namespace velmora::NearbyWire
