/*
 * Reads image sizes and turns encoded images into PNG or an export format through Qt, passing the
 * same allocation limit to each read. Conversions decode to a raster first, then write into an
 * in-memory buffer and copy the bytes out. Failures come back as empty optionals or as outcomes,
 * not as exceptions of its own.
 */
#include "app/intelligence/views/QtImageCodec.hpp"

#include "platform/qt/QtImageDecoding.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

namespace velmora {

QtImageCodec::QtImageCodec(int allocationLimitMiB) : allocationLimitMiB_(allocationLimitMiB) {}

// Does not decode the raster through decodeImageBounded, so getting a size here does not prove
// that recodeAsPNG or canRead will succeed.
std::optional<ImageCodec::PixelSize> QtImageCodec::pixelSize(const Bytes& image) const {
    const auto size = readImageSizeBounded(image, allocationLimitMiB_);
    if (!size) return std::nullopt;
    return PixelSize{size->width(), size->height()};
}

std::optional<ImageCodec::PNGRecoding> QtImageCodec::recodeAsPNG(const Bytes& image) const {
    auto decoded = decodeImageBounded(image, allocationLimitMiB_);
    if (!decoded) return std::nullopt;
    // The size is filled in before encoding, so a failed write still returns the dimensions with
    // `png` empty; nullopt is kept for images that cannot be decoded.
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

ImageExportService::Codec::Result QtImageCodec::transcode(const Bytes& image, ImageExportService::Format format,
                                                         int jpegQuality) const {
    const auto decoded = decodeImageBounded(image, allocationLimitMiB_);
    if (!decoded) return {Outcome::undecodable, {}};
    QByteArray encoded;
    {
        // The scope ends the writer and the buffer before `encoded` is read.
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        const std::string_view name = ImageExportService::rawValue(format);
        QImageWriter writer(&buffer, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        // Other formats ignore `jpegQuality`.
        if (format == ImageExportService::Format::jpeg) writer.setQuality(jpegQuality);
        if (!writer.write(*decoded)) return {Outcome::encodingFailed, {}};
    }
    if (encoded.isEmpty()) return {Outcome::encodingFailed, {}};
    return {Outcome::encoded, Bytes(encoded.begin(), encoded.end())};
}

bool QtImageCodec::canRead(const Bytes& image) const { return decodeImageBounded(image, allocationLimitMiB_).has_value(); }

} // namespace velmora
