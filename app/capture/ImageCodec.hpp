#pragma once

#include "platform/foundation/Bytes.hpp"

#include <optional>

namespace velmora {

// Decodes and re-encodes copied images. Decoding is bounded by the
// implementation (a cap on the memory one decoded image may take), so a small
// file that claims a huge raster is refused rather than allocated.
class ImageCodec {
public:
    struct PixelSize {
        int width = 0;
        int height = 0;
        bool operator==(const PixelSize&) const = default;
    };

    virtual ~ImageCodec() = default;

    // The raster size of the fully decoded image; nothing when the bytes are
    // not a decodable bitmap.
    virtual std::optional<PixelSize> decodedSize(const Bytes& image) const = 0;
    // The image decoded and encoded as PNG; nothing when either step fails.
    virtual std::optional<Bytes> encodePNG(const Bytes& image) const = 0;
};

} // namespace velmora
