#pragma once

#include <cstdint>
#include <span>

namespace velmora {

// Compares two byte strings in time that depends only on their lengths.
// Strings of different lengths are unequal (lengths are not secret).
bool constantTimeEquals(std::span<const std::uint8_t> lhs, std::span<const std::uint8_t> rhs);

} // namespace velmora
