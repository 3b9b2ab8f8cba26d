#pragma once

#include "platform/foundation/Bytes.hpp"

namespace velmora {

// A rendered file thumbnail: PNG bytes meant to be shown at width x height points.
struct FileThumbnail {
    Bytes png;
    double width = 0;
    double height = 0;
};

} // namespace velmora
