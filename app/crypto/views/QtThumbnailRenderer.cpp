/*
 * Reads a file into memory, tells by its leading bytes whether it is a PDF or a picture, and
 * produces a PNG that fits the requested pixel box. Both branches deliver a QImage, null on
 * failure, which renderPNG encodes or turns into nullopt. The PDF branch calls two functions of a
 * shared library that is loaded on first use and then kept for the whole process.
 */
#include "app/crypto/views/QtThumbnailRenderer.hpp"

#include "platform/foundation/Files.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ProgramLibrary.hpp"
#include "platform/pdf/PDFFirstPage.hpp"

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

// The most memory, in mebibytes, that the image reader may allocate for one picture; a picture
// needing more fails to read.
constexpr int allocationLimitMiB = 512;

// The PDF library's two functions, loaded with the first PDF; none when it
// cannot be loaded (said once in the log).
struct PDFFunctions {
    // Both pointers are set or both are null, so testing render alone is enough.
    VelmoraRenderPDFFirstPage render = nullptr;
    VelmoraFreePDFPage free = nullptr;
};

const PDFFunctions& pdfFunctions() {
    // The static is initialized once even when several threads arrive together. A failed load is
    // remembered too and not tried again.
    static const PDFFunctions functions = [] {
        const auto library = ProgramLibrary::programFolder() / "libvelmora_poppler.so";
        std::string failure;
        PDFFunctions found;
        found.render = reinterpret_cast<VelmoraRenderPDFFirstPage>(
            ProgramLibrary::function(library, "velmora_render_pdf_first_page", failure));
        // The second lookup is skipped after a failed first one, so the logged text describes the
        // lookup that failed.
        if (found.render != nullptr) {
            found.free =
                reinterpret_cast<VelmoraFreePDFPage>(ProgramLibrary::function(library, "velmora_free_pdf_page", failure));
        }
        if (found.render == nullptr || found.free == nullptr) {
            Logger("Thumbnails").error("PDF thumbnails are not available: {}", {pub(failure)});
            // A render function without its matching free function is not used, as its pages could
            // not be released.
            return PDFFunctions{};
        }
        return found;
    }();
    return functions;
}

// Only shrinks, never enlarges: 400 x 200 in a 100 x 100 box becomes 100 x 50, while 40 x 20 is
// returned unchanged.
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
    // Compares five bytes because the array also holds a terminating NUL. The marker must be at
    // the very start; anything else goes to the image decoder.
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
    // fromRawData does not copy, so `bytes` must outlive the reader, as it does within this call.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMiB);
    const QSize size = reader.size();
    // The size is known before any pixels are decoded, and a format that cannot tell it is
    // refused. The product is taken in 64 bits because 50,000 x 50,000 would overflow an int.
    if (!size.isValid() || size.isEmpty() ||
        static_cast<std::int64_t>(size.width()) * size.height() > maxSourcePixels) {
        return {};
    }
    // Decode straight to the target size where the format allows it.
    const bool swapsSides = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    // Scaling happens before the rotation, so the box is turned for quarter turns. A stored 4000 x
    // 3000 picture with a 100 x 200 box is decoded into 200 x 100 as 133 x 100 and ends up as 100
    // x 133.
    const QSize box = swapsSides ? QSize(pixelHeight, pixelWidth) : QSize(pixelWidth, pixelHeight);
    if (size.width() > box.width() || size.height() > box.height()) {
        // A very flat picture would lose a side: 10,000 x 10 in a 100 x 100 box scales to 100 x 0
        // and is raised to 100 x 1.
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image;
    if (!reader.read(&image)) return {};
    return fitInto(image, pixelWidth, pixelHeight);
}

QImage QtThumbnailRenderer::renderPDF(const Bytes& bytes, int pixelWidth, int pixelHeight) {
    // The library function takes the length as an int.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const PDFFunctions& pdf = pdfFunctions();
    if (pdf.render == nullptr) return {};
    VelmoraPDFPage page{};
    if (pdf.render(bytes.data(), static_cast<int>(bytes.size()), pixelWidth, pixelHeight, &page) == 0) return {};
    const QImage view(page.pixels, page.width, page.height, page.bytesPerRow, QImage::Format_ARGB32);
    // `view` only borrows the library's pixels. The copy must come before the page is freed, since
    // fitInto may return its argument unscaled, still sharing the same pixels.
    QImage fitted = fitInto(view.copy(), pixelWidth, pixelHeight);
    pdf.free(&page);
    return fitted;
}

} // namespace velmora
