#include "app/history/views/QtPasteboardImageEncoder.hpp"

#include "platform/qt/QtImageDecoding.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

namespace velmora {

namespace {

std::optional<Bytes> write(const QImage& image, const char* format) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) return std::nullopt;
    return Bytes(encoded.begin(), encoded.end());
}

} // namespace

QtPasteboardImageEncoder::QtPasteboardImageEncoder(int allocationLimitMiB) : allocationLimitMiB_(allocationLimitMiB) {}

std::optional<PasteboardImageEncoder::Representations> QtPasteboardImageEncoder::encode(const Bytes& image) {
    const auto decoded = decodeImageBounded(image, allocationLimitMiB_);
    if (!decoded) return std::nullopt;
    auto png = write(*decoded, "png");
    auto tiff = write(*decoded, "tiff");
    if (!png || !tiff) {
        // Without the image-format plugins there is no TIFF writer.
        logger_.error("Could not encode an image as {}", {pub(std::string(!png ? "PNG" : "TIFF"))});
        return std::nullopt;
    }
    return Representations{std::move(*png), std::move(*tiff)};
}

} // namespace velmora
