/*
 * Takes base-62 digits off the low end by repeated division, pads, then reverses: 125 at width 3
 * collects "12", becomes "120" and returns "021".
 */
#include "app/security/secrets/Base62.hpp"

#include <algorithm>

namespace velmora::Base62 {

std::string encode(std::uint32_t value, int width) {
    if (width < 1) return {};
    std::string digits;
    do {
        digits.push_back(alphabet[value % 62]);
        value /= 62;
    } while (value != 0);
    while (digits.size() < static_cast<std::size_t>(width)) digits.push_back('0');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

} // namespace velmora::Base62
