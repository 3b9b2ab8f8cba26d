/*
 * Computes CRC-32 one byte at a time through a lookup table that the first call builds and later
 * calls share.
 */
#include "app/security/secrets/Crc32.hpp"

namespace velmora::Crc32 {

const std::array<std::uint32_t, 256>& table() {
    static const std::array<std::uint32_t, 256> entries = [] {
        std::array<std::uint32_t, 256> result{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t value = i;
            // Each round shifts out one bit and folds in the polynomial if that bit was 1: entry
            // 128 shifts down to 1 in seven rounds and ends as 0xEDB88320.
            for (int round = 0; round < 8; ++round) value = (value & 1U) ? (value >> 1) ^ 0xEDB88320U : value >> 1;
            result[i] = value;
        }
        return result;
    }();
    return entries;
}

std::uint32_t checksum(std::span<const std::uint8_t> bytes) {
    const auto& entries = table();
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::uint8_t b : bytes) crc = (crc >> 8) ^ entries[(crc ^ b) & 0xFFU];
    // The final inversion undoes the starting value when there are no bytes, giving 0.
    return crc ^ 0xFFFFFFFFU;
}

std::uint32_t checksum(std::string_view bytes) {
    return checksum(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace velmora::Crc32
