#include "platform/qt/QtImageCodec.hpp"

#include "platform/qt/QtImageDecoding.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

namespace velmora {

QtImageCodec::QtImageCodec(int allocationLimitMiB) : allocationLimitMiB_(allocationLimitMiB) {}

std::optional<ImageCodec::PixelSize> QtImageCodec::decodedSize(const Bytes& image) const {
    auto decoded = decodeImageBounded(image, allocationLimitMiB_);
    if (!decoded) return std::nullopt;
    return PixelSize{decoded->width(), decoded->height()};
}

std::optional<Bytes> QtImageCodec::encodePNG(const Bytes& image) const {
    auto decoded = decodeImageBounded(image, allocationLimitMiB_);
    if (!decoded) return std::nullopt;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(*decoded)) return std::nullopt;
    return Bytes(encoded.begin(), encoded.end());
}

} // namespace velmora
