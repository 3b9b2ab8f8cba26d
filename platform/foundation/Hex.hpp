#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velmora {

// Two lower-case hexadecimal digits per byte, most significant nibble first.
std::string lowerHex(std::span<const std::uint8_t> data);

} // namespace velmora
