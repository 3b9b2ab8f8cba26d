/*
 * Turns image bytes into a bounded thumbnail, with the cheap checks placed ahead of the decoding.
 * The reader is asked to scale as it decodes, and a second scaling in memory catches a result that
 * is still too large. No state is kept between calls.
 */
#include "app/popup/views/QtRowThumbnailDecoder.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <climits>

namespace velmora {

namespace {

bool rowThumbnailRasterAllowed(QSize size) {
    if (!size.isValid() || size.isEmpty()) return false;
    // Widened before multiplying: 50,000 by 50,000 is 2,500,000,000, more than a 32-bit int holds.
    const std::int64_t pixels = static_cast<std::int64_t>(size.width()) * size.height();
    return pixels <= QtRowThumbnailDecoder::maxSourcePixels &&
           pixels * 4 <= (static_cast<std::int64_t>(QtRowThumbnailDecoder::allocationLimitMiB) << 20);
}

} // namespace

std::optional<QtRowThumbnailDecoder::Decoded> QtRowThumbnailDecoder::decode(const Bytes& bytes, int maxPixelSide) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX) || maxPixelSide < 1) return std::nullopt;
    // `fromRawData` does not copy, so `bytes` must stay unchanged until the read below is done.
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMiB);
    reader.setAutoTransform(true);
    if (!reader.canRead()) return std::nullopt;
    // A reader that cannot tell the size up front still decodes within the allocation bound.
    const QSize stored = reader.size();
    if (stored.isValid() && !rowThumbnailRasterAllowed(stored)) return std::nullopt;

    // This flag bit is also part of the 270-degree and mirrored quarter turns, so it covers each
    // case where width and height swap.
    const bool swapsSides = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize box(maxPixelSide, maxPixelSide);
    if (stored.isValid() && (stored.width() > maxPixelSide || stored.height() > maxPixelSide)) {
        // The scaled size is of the stored raster, before the orientation turns it.
        reader.setScaledSize(stored.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;

    // A raster stored as 4000 by 3000 with a quarter turn is reported as 3000 by 4000.
    QSize full = stored.isValid() ? (swapsSides ? stored.transposed() : stored) : image.size();
    if (!stored.isValid() && !rowThumbnailRasterAllowed(full)) return std::nullopt;
    if (image.width() > maxPixelSide || image.height() > maxPixelSide) {
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    image.setDevicePixelRatio(1.0);
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return Decoded{std::move(image), full};
}

} // namespace velmora
