#include "platform/qt/QtImageCodec.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <climits>

namespace velmora {

namespace {

std::optional<QImage> decode(const Bytes& bytes, int allocationLimitMiB) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMiB);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

} // namespace

QtImageCodec::QtImageCodec(int allocationLimitMiB) : allocationLimitMiB_(allocationLimitMiB) {}

std::optional<ImageCodec::PixelSize> QtImageCodec::decodedSize(const Bytes& image) const {
    auto decoded = decode(image, allocationLimitMiB_);
    if (!decoded) return std::nullopt;
    return PixelSize{decoded->width(), decoded->height()};
}

std::optional<Bytes> QtImageCodec::encodePNG(const Bytes& image) const {
    auto decoded = decode(image, allocationLimitMiB_);
    if (!decoded) return std::nullopt;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(*decoded)) return std::nullopt;
    return Bytes(encoded.begin(), encoded.end());
}

} // namespace velmora
