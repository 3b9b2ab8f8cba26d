#include "platform/qt/QtImageDecoding.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <climits>

namespace velmora {

std::optional<QImage> decodeImageBounded(const Bytes& bytes, int allocationLimitMiB) {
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

} // namespace velmora
