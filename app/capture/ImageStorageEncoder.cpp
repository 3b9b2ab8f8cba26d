/*
 * Picks the bytes to store for a copied image. Formats that are not recodable pass straight
 * through; the others go to the codec, and its PNG is taken only if it was made, reads back at the
 * decoded width and height, and is smaller. Any check that fails hands back the input bytes with
 * their input format, so data and format stay a matching pair.
 */
#include "app/capture/ImageStorageEncoder.hpp"

#include "platform/foundation/Logger.hpp"

namespace velmora {

namespace {

const Logger& imageStorageEncoderLogger() {
    static const Logger instance("ImageStorage");
    return instance;
}

} // namespace

ImageStorageEncoder::Result ImageStorageEncoder::normalizedForStorage(Bytes data, ClipboardImageFormat format,
                                                                       const ImageCodec& codec) {
    if (!isLosslesslyRecodableToPNG(format)) return {std::move(data), format};
    const auto name = std::string(rawValue(format));
    // The image is decoded once; the PNG's size is read from its header.
    auto recoding = codec.recodeAsPNG(data);
    if (!recoding) {
        imageStorageEncoderLogger().debug("image not decodable for re-encode; storing original {}", {pub(name)});
        return {std::move(data), format};
    }
    auto& png = recoding->png;
    if (!png) {
        imageStorageEncoderLogger().debug("PNG encode failed; storing original {}", {pub(name)});
        return {std::move(data), format};
    }
    const auto roundTrip = codec.pixelSize(*png);
    if (!roundTrip || *roundTrip != recoding->decodedSize) {
        imageStorageEncoderLogger().notice("PNG round-trip changed the raster; keeping the original bytes");
        return {std::move(data), format};
    }
    // An equal size also keeps the original. This keeps the division below from meeting a zero
    // too, since no PNG is smaller than an empty input.
    if (png->size() >= data.size()) {
        imageStorageEncoderLogger().debug("PNG was not smaller ({} >= {}); keeping original", {pub(png->size()), pub(data.size())});
        return {std::move(data), format};
    }
    // Whole percent, rounded down: 1000 bytes reduced to 333 gives 667 * 100 / 1000 = 66.
    const auto saving = (data.size() - png->size()) * 100 / data.size();
    imageStorageEncoderLogger().notice("re-encoded TIFF -> PNG: {} -> {} bytes (-{}%)", {pub(data.size()), pub(png->size()), pub(saving)});
    return {std::move(*png), ClipboardImageFormat::png};
}

} // namespace velmora
