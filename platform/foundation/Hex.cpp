/*
 * Turns bytes into hexadecimal text through a digit table.
 */
#include "platform/foundation/Hex.hpp"

namespace velmora {

std::string lowerHex(std::span<const std::uint8_t> data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    for (const std::uint8_t byte : data) {
        // 0xaf gives 'a' (10), then 'f' (15).
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

} // namespace velmora
