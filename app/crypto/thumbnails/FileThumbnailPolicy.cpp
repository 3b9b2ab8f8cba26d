/*
 * Builds the text key under which a rendered thumbnail is cached, so that sizes differing only by
 * a fraction of a point share one picture.
 */
#include "app/crypto/thumbnails/FileThumbnailPolicy.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace velmora {

std::string FileThumbnailPolicy::cacheKey(const std::string& path, double width, double height, double scale) {
    if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(scale)) {
        // NaN or an infinity has no long long value, so the casts below would be undefined.
        throw std::invalid_argument("thumbnail sizes must be finite");
    }
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, scale).ptr;
    std::string scaleText(buffer, end);
    // A scale of 2 is printed as "2" and becomes "2.0"; 1.5 stays as it is.
    if (scaleText.find_first_of(".e") == std::string::npos) scaleText += ".0";
    return path + "|" + std::to_string(static_cast<long long>(width)) + "x" +
           std::to_string(static_cast<long long>(height)) + "@" + scaleText;
}

} // namespace velmora
