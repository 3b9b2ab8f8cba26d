#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velmora {

// Two lower-case hexadecimal digits per byte, most significant nibble first.
std::string lowerHex(std::span<const std::uint8_t> data);

// The value of one hexadecimal digit of either case, or -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace velmora
