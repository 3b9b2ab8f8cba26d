#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::Base62 {

// Digit value = position.
inline constexpr std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Most significant digit first, padded on the left with "0" to `width`; a value
// that needs more digits is not truncated. A width below 1 gives the empty text.
std::string encode(std::uint32_t value, int width);

} // namespace velmora::Base62
