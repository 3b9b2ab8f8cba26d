#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmora::Crc32 {

// The table of the reflected CRC-32 polynomial 0xEDB88320, built once.
const std::array<std::uint32_t, 256>& table();

// The CRC-32 of ISO 3309 / IEEE 802.3 / zlib; 0 for no bytes.
std::uint32_t checksum(std::span<const std::uint8_t> bytes);
std::uint32_t checksum(std::string_view bytes);

} // namespace velmora::Crc32
