#pragma once

#include <string>

namespace velmora {

// The key of a rendered thumbnail in the memory cache.
class FileThumbnailPolicy {
public:
    // "<path>|<width>x<height>@<scale>": width and height cut to whole points,
    // the scale with at least one fractional digit ("2.0"). Sizes must be finite.
    static std::string cacheKey(const std::string& path, double width, double height, double scale);
};

} // namespace velmora
