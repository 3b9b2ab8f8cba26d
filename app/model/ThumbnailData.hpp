#pragma once

#include "platform/foundation/Bytes.hpp"

namespace velmora {

// A small rendered image of a clip with its size class and encoding. In memory only.
struct ThumbnailData {
    enum class ThumbnailSize { small, medium, large };
    enum class ImageFormat { png, jpeg, tiff, heic, webp, gif };

    ThumbnailSize size = ThumbnailSize::small;
    Bytes imageData;
    ImageFormat format = ImageFormat::png;
};

} // namespace velmora
