/*
 * Turns a file into PNG bytes that fit a given pixel box. renderPNG() reads the file, picks the
 * PDF or the image path by its first bytes, and encodes the raster that comes back. Both paths
 * report failure as a null QImage, which becomes nullopt. PDF rendering is serialised across the
 * process by one mutex; image decoding takes no lock.
 */
#include "platform/qt/QtThumbnailRenderer.hpp"

#include "platform/foundation/Files.hpp"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

namespace velmora {

namespace {

constexpr int allocationLimitMiB = 512;

// poppler keeps process-wide state (fonts, error callback); one document at a time.
std::mutex& popplerMutex() {
    static std::mutex mutex;
    return mutex;
}

void ignorePopplerMessage(const std::string&, void*) {}

// Shrinks only: in a 256x256 box a 100x50 image comes back as it is, while a 1024x512 one becomes
// 256x128.
QImage fitInto(const QImage& image, int pixelWidth, int pixelHeight) {
    if (image.isNull() || (image.width() <= pixelWidth && image.height() <= pixelHeight)) return image;
    return image.scaled(pixelWidth, pixelHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QtThumbnailRenderer::QtThumbnailRenderer(std::uint64_t maxFileBytes) : maxFileBytes_(maxFileBytes) {}

std::optional<Bytes> QtThumbnailRenderer::renderPNG(const std::filesystem::path& file, int pixelWidth,
                                                    int pixelHeight) {
    if (pixelWidth < 1 || pixelHeight < 1) return std::nullopt;
    Bytes bytes;
    try {
        // Regular files only (a FIFO or device is refused without blocking), within the cap.
        bytes = Files::readFile(file, maxFileBytes_, Files::FollowSymlinks::yes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    static constexpr char pdfMagic[] = "%PDF-";
    // The length is tested first so that memcmp never reads past a short file; the count of 5
    // leaves out the literal's closing NUL.
    const bool isPDF = bytes.size() >= 5 && std::memcmp(bytes.data(), pdfMagic, 5) == 0;
    const QImage image = isPDF ? renderPDF(bytes, pixelWidth, pixelHeight) : decodeImage(bytes, pixelWidth, pixelHeight);
    if (image.isNull()) return std::nullopt;

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return Bytes(png.begin(), png.end());
}

QImage QtThumbnailRenderer::decodeImage(const Bytes& bytes, int pixelWidth, int pixelHeight) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMiB);
    // Asked before the pixels are decoded, so an oversized picture is refused early; the product
    // is 64-bit because two int sides can overflow an int.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() ||
        static_cast<std::int64_t>(size.width()) * size.height() > maxSourcePixels) {
        return {};
    }
    // Decode straight to the target size where the format allows it.
    const bool swapsSides = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    // Scaling happens before the rotation, so the box is turned instead: for a 200x100 box and a
    // 4000x3000 raster to be rotated by 90 degrees, the box is 100x200, decoding gives 100x75 and
    // the rotation 75x100.
    const QSize box = swapsSides ? QSize(pixelHeight, pixelWidth) : QSize(pixelWidth, pixelHeight);
    if (size.width() > box.width() || size.height() > box.height()) {
        // A thin strip would lose a side to rounding: 10000x10 in a 100x100 box scales to 100x0,
        // which is raised to 100x1.
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image;
    if (!reader.read(&image)) return {};
    return fitInto(image, pixelWidth, pixelHeight);
}

QImage QtThumbnailRenderer::renderPDF(const Bytes& bytes, int pixelWidth, int pixelHeight) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return {};
    // Taken before the document and page exist, so they are also destroyed under the lock.
    std::lock_guard lock(popplerMutex());
    poppler::set_debug_error_function(ignorePopplerMessage, nullptr);
    // poppler reads these bytes in place, so they must outlive the document.
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    if (!document || document->is_locked() || document->pages() < 1) return {};
    std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page) return {};
    const poppler::rectf rect = page->page_rect();
    const double side = std::max(rect.width(), rect.height());
    // Written as a negation so that a NaN side is refused too.
    if (!(side > 0)) return {};
    // Points are 1/72 inch: this resolution makes the longer side fill the box.
    const double dpi = 72.0 * std::min(pixelWidth, pixelHeight) / side;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image rendered = renderer.render_page(page.get(), dpi, dpi);
    if (!rendered.is_valid() || rendered.format() != poppler::image::format_argb32) return {};
    // The view borrows the memory of `rendered`, which is gone on return, so a deep copy is handed
    // back.
    const QImage view(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(), rendered.height(),
                      rendered.bytes_per_row(), QImage::Format_ARGB32);
    return fitInto(view.copy(), pixelWidth, pixelHeight);
}

} // namespace velmora
