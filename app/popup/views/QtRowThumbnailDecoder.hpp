#pragma once

#include "platform/foundation/Bytes.hpp"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>

namespace velmora {

// Decodes outside image bytes into a small picture for the popup, bounded:
// the raster size is read from the header first and a picture of more than
// `maxSourcePixels` or over the allocation bound is refused without being
// decoded; the format's reader scales while decoding where it can. The
// image's orientation is applied. Thread-safe (no QPixmap); meant to run off
// the main thread.
class QtRowThumbnailDecoder {
public:
    static constexpr int allocationLimitMiB = 256;
    static constexpr std::int64_t maxSourcePixels = 64'000'000;

    struct Decoded {
        // At most maxPixelSide on its larger side, in a format that draws without conversion.
        QImage image;
        // The picture's full size in pixels, orientation applied.
        QSize pixelSize;
    };

    // None when the bytes are not a readable image or are refused.
    static std::optional<Decoded> decode(const Bytes& bytes, int maxPixelSide);
};

} // namespace velmora
