#pragma once

#include "platform/foundation/Bytes.hpp"

#include <optional>

namespace velmora {

// Reads and re-encodes copied images. Both are bounded by the implementation
// (a cap on the memory one decoded image may take), so a small file that
// claims a huge raster is refused rather than allocated.
class ImageCodec {
public:
    struct PixelSize {
        int width = 0;
        int height = 0;
        bool operator==(const PixelSize&) const = default;
    };

    // An image decoded once: its raster size, and its PNG encoding when the
    // encoder produced one.
    struct PNGRecoding {
        PixelSize decodedSize;
        std::optional<Bytes> png;
    };

    virtual ~ImageCodec() = default;

    // The raster size the image declares, read from its header without
    // decoding it; nothing when the bytes are not a readable bitmap or its
    // raster would exceed the cap.
    virtual std::optional<PixelSize> pixelSize(const Bytes& image) const = 0;
    // The image decoded (once) and encoded as PNG; nothing when it does not
    // decode, no PNG when only the encoding fails.
    virtual std::optional<PNGRecoding> recodeAsPNG(const Bytes& image) const = 0;
};

} // namespace velmora
