#include "app/history/views/QtPasteboardImageEncoder.hpp"

#include "platform/qt/QtImageDecoding.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

namespace velmora {

namespace {

// The decoded picture is let go before the written one is copied out, so that the two largest
// buffers are never held together with a third.
std::optional<Bytes> write(std::optional<QImage>& image, const char* format) {
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        const bool written = writer.write(*image);
        image.reset();
        if (!written) return std::nullopt;
    }
    return Bytes(encoded.begin(), encoded.end());
}

} // namespace

QtPasteboardImageEncoder::QtPasteboardImageEncoder(int allocationLimitMiB) : allocationLimitMiB_(allocationLimitMiB) {}

bool QtPasteboardImageEncoder::decodes(const Bytes& image) {
    return readImageSizeBounded(image, allocationLimitMiB_).has_value();
}

std::optional<Bytes> QtPasteboardImageEncoder::encode(const Bytes& image, Format format) {
    auto decoded = decodeImageBounded(image, allocationLimitMiB_);
    if (!decoded) return std::nullopt;
    const char* name = format == Format::png ? "png" : "tiff";
    auto written = write(decoded, name);
    if (!written) {
        // Without the image-format plugins there is no TIFF writer.
        logger_.error("Could not encode an image as {}", {pub(std::string(format == Format::png ? "PNG" : "TIFF"))});
    }
    return written;
}

} // namespace velmora
