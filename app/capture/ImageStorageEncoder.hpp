#pragma once

#include "app/capture/ClipboardImageFormat.hpp"
#include "app/model/preview/ImageCodec.hpp"
#include "platform/foundation/Bytes.hpp"

namespace velmora {

// Reduces what is stored for a copied image: TIFF is re-encoded as PNG when
// the PNG decodes to the same raster and is strictly smaller; everything else,
// and every failure, keeps the bytes as they arrived.
struct ImageStorageEncoder {
    struct Result {
        Bytes data;
        ClipboardImageFormat format;
    };

    static bool isLosslesslyRecodableToPNG(ClipboardImageFormat format) { return format == ClipboardImageFormat::tiff; }
    static Result normalizedForStorage(Bytes data, ClipboardImageFormat format, const ImageCodec& codec);
};

} // namespace velmora
