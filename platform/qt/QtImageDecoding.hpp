#pragma once

#include "platform/foundation/Bytes.hpp"

#include <QImage>

#include <optional>

namespace velmora {

// Decodes an image from outside bytes with Qt's readers, refusing any image
// whose decoded raster would take more than `allocationLimitMiB`, and without
// applying orientation metadata. None when the bytes are empty, too long for
// Qt or not a decodable image.
std::optional<QImage> decodeImageBounded(const Bytes& bytes, int allocationLimitMiB);

} // namespace velmora
