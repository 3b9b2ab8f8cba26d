#pragma once

#include "app/history/HistoryOperationSeams.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

// The clipboard's PNG and TIFF fallbacks of a clip's image, made with Qt's
// image readers and writers (TIFF, WebP and HEIF through the image-format
// plugins). Decoding is bounded like QtImageCodec's: an image whose raster
// would take more than `allocationLimitMiB` is refused, as are bytes that do
// not decode. Thread-safe.
class QtPasteboardImageEncoder final : public PasteboardImageEncoder {
public:
    explicit QtPasteboardImageEncoder(int allocationLimitMiB = 512);

    bool decodes(const Bytes& image) override;
    std::optional<Bytes> encode(const Bytes& image, Format format) override;

private:
    int allocationLimitMiB_;
    Logger logger_{"QtPasteboardImageEncoder"};
};

} // namespace velmora
