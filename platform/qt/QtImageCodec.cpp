#include "platform/qt/QtImageCodec.hpp"

#include "platform/qt/QtImageDecoding.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

namespace velmora {

QtImageCodec::QtImageCodec(int allocationLimitMiB) : allocationLimitMiB_(allocationLimitMiB) {}

std::optional<ImageCodec::PixelSize> QtImageCodec::pixelSize(const Bytes& image) const {
    const auto size = readImageSizeBounded(image, allocationLimitMiB_);
    if (!size) return std::nullopt;
    return PixelSize{size->width(), size->height()};
}

std::optional<ImageCodec::PNGRecoding> QtImageCodec::recodeAsPNG(const Bytes& image) const {
    auto decoded = decodeImageBounded(image, allocationLimitMiB_);
    if (!decoded) return std::nullopt;
    PNGRecoding recoding{{decoded->width(), decoded->height()}, std::nullopt};
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(*decoded)) return recoding;
    }
    // The raster goes before the PNG is copied out, so the two copies of the
    // PNG never share memory with it.
    decoded.reset();
    recoding.png = Bytes(encoded.begin(), encoded.end());
    return recoding;
}

} // namespace velmora
