#pragma once

#include "platform/foundation/Bytes.hpp"

#include <QImage>
#include <QSize>

#include <optional>

namespace velmora {

// Decodes an image from outside bytes with Qt's readers, refusing any image
// whose decoded raster would take more than `allocationLimitMiB`, and without
// applying orientation metadata. None when the bytes are empty, too long for
// Qt or not a decodable image.
std::optional<QImage> decodeImageBounded(const Bytes& bytes, int allocationLimitMiB);

// The raster size an image's header declares, read without decoding the
// pixels, under the same bound as decodeImageBounded (no orientation applied).
// None when the bytes are empty, too long for Qt, not a readable image, or
// declare a raster over the bound. A format whose reader cannot tell its size
// from the header is decoded to learn it.
std::optional<QSize> readImageSizeBounded(const Bytes& bytes, int allocationLimitMiB);

} // namespace velmora
