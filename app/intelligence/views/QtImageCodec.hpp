#pragma once

#include "app/model/preview/ImageCodec.hpp"
#include "app/intelligence/ImageExportService.hpp"

namespace velmora {

// Images through Qt's image readers and writers (PNG, JPEG, GIF, BMP, and
// TIFF, WebP and HEIF where the image-format plugins are installed). No
// decoded image may take more than `allocationLimitMiB`. Thread-safe.
class QtImageCodec final : public ImageCodec, public ImageExportService::Codec {
public:
    explicit QtImageCodec(int allocationLimitMiB = 512);

    std::optional<PixelSize> pixelSize(const Bytes& image) const override;
    std::optional<PNGRecoding> recodeAsPNG(const Bytes& image) const override;
    Result transcode(const Bytes& image, ImageExportService::Format format, int jpegQuality) const override;
    bool canRead(const Bytes& image) const override;

private:
    int allocationLimitMiB_;
};

} // namespace velmora
