#include "platform/qt/QtImageDecoding.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <climits>
#include <cstdint>

namespace velmora {

namespace {

// A reader over the caller's bytes, which must outlive it; none when Qt
// cannot take that many bytes.
class BoundedImageReader {
public:
    BoundedImageReader(const Bytes& bytes, int allocationLimitMiB) {
        if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return;
        data_ = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        buffer_.setBuffer(&data_);
        buffer_.open(QIODevice::ReadOnly);
        reader_.setDevice(&buffer_);
        reader_.setAllocationLimit(allocationLimitMiB);
        reader_.setAutoTransform(false);
        usable_ = true;
    }
    BoundedImageReader(const BoundedImageReader&) = delete;
    BoundedImageReader& operator=(const BoundedImageReader&) = delete;

    bool usable() const { return usable_; }
    QImageReader& reader() { return reader_; }

private:
    QByteArray data_;
    QBuffer buffer_;
    QImageReader reader_;
    bool usable_ = false;
};

// Whether a raster of this size stays within the bound as Qt's reader checks
// it before decoding: four bytes a pixel, whatever the format, against the
// bound in whole mebibytes (0 is no bound).
bool rasterWithinLimit(QSize size, int allocationLimitMiB) {
    if (size.width() <= 0 || size.height() <= 0) return false;
    if (allocationLimitMiB <= 0) return true;
    const std::uint64_t bytes = static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) * 4;
    return bytes <= (static_cast<std::uint64_t>(allocationLimitMiB) << 20);
}

} // namespace

std::optional<QImage> decodeImageBounded(const Bytes& bytes, int allocationLimitMiB) {
    BoundedImageReader bounded(bytes, allocationLimitMiB);
    if (!bounded.usable()) return std::nullopt;
    QImage image = bounded.reader().read();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QSize> readImageSizeBounded(const Bytes& bytes, int allocationLimitMiB) {
    BoundedImageReader bounded(bytes, allocationLimitMiB);
    if (!bounded.usable() || !bounded.reader().canRead()) return std::nullopt;
    const QSize declared = bounded.reader().size();
    if (!declared.isValid()) {
        // This format's reader does not tell its size up front.
        const auto decoded = decodeImageBounded(bytes, allocationLimitMiB);
        if (!decoded) return std::nullopt;
        return decoded->size();
    }
    if (!rasterWithinLimit(declared, allocationLimitMiB)) return std::nullopt;
    return declared;
}

} // namespace velmora
