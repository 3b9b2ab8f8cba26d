#pragma once

#include "app/crypto/thumbnails/ThumbnailRenderer.hpp"

#include <cstdint>

class QImage;

namespace velmora {

// Thumbnails with Qt's image reader (orientation applied, size-checked before
// decoding, bounded allocation) and, for PDF files, poppler's first page.
// Reads only regular files of at most maxFileBytes; a FIFO or device is
// refused without blocking. Safe to call from several threads (no QPixmap).
class QtThumbnailRenderer final : public ThumbnailRenderer {
public:
    static constexpr std::uint64_t defaultMaxFileBytes = 256ULL * 1024 * 1024;
    // Pictures of more pixels than this are not decoded at all.
    static constexpr std::int64_t maxSourcePixels = 100'000'000;

    explicit QtThumbnailRenderer(std::uint64_t maxFileBytes = defaultMaxFileBytes);

    std::optional<Bytes> renderPNG(const std::filesystem::path& file, int pixelWidth, int pixelHeight) override;

    // The first page of the PDF in `bytes`, its longer side filling the shorter of the two sides
    // asked for, by the PDF library loaded with the first PDF; a null image when the library is
    // missing or the document cannot be read. The key screens print their PDFs' page through it.
    static QImage renderPDF(const Bytes& bytes, int pixelWidth, int pixelHeight);

private:
    static QImage decodeImage(const Bytes& bytes, int pixelWidth, int pixelHeight);

    std::uint64_t maxFileBytes_;
};

} // namespace velmora
