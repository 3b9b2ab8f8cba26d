/*
 * Feeds images encoded by Qt itself through the codec, first directly and then through the export
 * and share services, which take the codec as an argument. Each test draws or fills a QImage,
 * encodes it in memory and passes on the bytes, so no picture files are needed. Results are judged
 * by leading signature bytes, by pixel size and, for lossless formats, by decoding again and
 * comparing pixels. The tests share no state: each builds its own codec.
 */
#include "app/intelligence/ImageExportService.hpp"
#include "app/intelligence/ShareItemsService.hpp"
#include "app/intelligence/views/QtImageCodec.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <tuple>
#include <vector>

namespace velmora {
namespace {

// A failed write is recorded with EXPECT because ASSERT cannot be used in a function that returns
// a value; the caller then goes on with whatever bytes were written.
Bytes encoded(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return Bytes(data.begin(), data.end());
}

// Neighbouring pixels differ, so a shifted or damaged picture fails the comparison: at (36, 20)
// the blue value is 720 % 256 = 208. The format matters too, as QImage equality also compares
// formats.
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    }
    return image;
}

TEST(QtImageCodecTest, ReadsSizesAndReencodesCommonFormatsAsPNG) {
    QtImageCodec codec;
    const auto image = gradient(37, 21);
    for (const char* format : {"png", "tiff", "jpeg", "bmp"}) {
        SCOPED_TRACE(format);
        const auto bytes = encoded(image, format);
        EXPECT_EQ(codec.pixelSize(bytes), (ImageCodec::PixelSize{37, 21}));
        const auto recoding = codec.recodeAsPNG(bytes);
        // Both the result and the PNG inside it are optional, so each is asserted before it is
        // dereferenced.
        ASSERT_TRUE(recoding);
        EXPECT_EQ(recoding->decodedSize, (ImageCodec::PixelSize{37, 21}));
        ASSERT_TRUE(recoding->png);
        const Bytes& png = *recoding->png;
        EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
        EXPECT_EQ(codec.pixelSize(png), (ImageCodec::PixelSize{37, 21}));
    }
    // TIFF is the source here because JPEG would change pixel values and rule out an exact
    // comparison.
    const auto png = codec.recodeAsPNG(encoded(image, "tiff"))->png;
    const auto fromTiff = QImage::fromData(QByteArray(reinterpret_cast<const char*>(png->data()), static_cast<qsizetype>(png->size())));
    EXPECT_EQ(fromTiff.convertToFormat(QImage::Format_RGB32), image) << "TIFF to PNG is lossless";
}

TEST(QtImageCodecTest, SizeComesFromTheHeaderWhileRecodingNeedsTheWholeImage) {
    QtImageCodec codec;
    // The encoded file must be longer than 200 bytes for the cut to remove anything. PNG keeps its
    // dimensions within the first 33 bytes, so they survive it.
    const auto whole = encoded(gradient(300, 200), "png");
    // The header and the start of the pixel data, the rest cut off.
    const Bytes cut(whole.begin(), whole.begin() + 200);
    EXPECT_EQ(codec.pixelSize(cut), (ImageCodec::PixelSize{300, 200}));
    EXPECT_EQ(codec.recodeAsPNG(cut), std::nullopt);
}

TEST(QtImageCodecTest, RefusesGarbageAndRastersOverTheAllocationLimit) {
    QtImageCodec codec;
    const Bytes garbage{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_EQ(codec.pixelSize(garbage), std::nullopt);
    EXPECT_EQ(codec.recodeAsPNG(garbage), std::nullopt);
    EXPECT_EQ(codec.pixelSize(Bytes{}), std::nullopt);
    EXPECT_EQ(codec.recodeAsPNG(Bytes{}), std::nullopt);

    // Small files (flat images compress well) whose rasters need about 34 MiB:
    // Qt's reader counts four bytes a pixel whatever the format, and the
    // header's size is refused exactly when decoding would be.
    const auto flat = [](int width, int height, QImage::Format format) {
        // A new QImage has uninitialised pixels; filling it makes the content uniform and the file
        // small.
        QImage image(width, height, format);
        image.fill(0);
        return image;
    };
    const auto color = encoded(flat(3000, 3000, QImage::Format_RGB32), "png");
    const auto gray = encoded(flat(3000, 3000, QImage::Format_Grayscale8), "png");
    // With the files under 1 MiB, a refusal at 34 MiB can only come from the raster's size, not
    // the file's length.
    EXPECT_LT(color.size(), 1024u * 1024);
    EXPECT_LT(gray.size(), 1024u * 1024);
    // The limit is in MiB and inclusive. 3000 x 3000 x 4 is 36,000,000 bytes, about 34.3 MiB:
    // accepted at 35, refused at 34. At one byte a pixel the gray image would need only 8.6 MiB,
    // so its refusal shows the four-byte count. 512 x 512 x 4 is exactly 1,048,576 bytes; one more
    // column adds 2,048 and is refused.
    const std::vector<std::tuple<const char*, Bytes, int, bool, ImageCodec::PixelSize>> cases{
        {"color png, default bound", color, 512, true, {3000, 3000}},
        {"color png within 35 MiB", color, 35, true, {3000, 3000}},
        {"color png over 34 MiB", color, 34, false, {}},
        {"gray png within 35 MiB", gray, 35, true, {3000, 3000}},
        {"gray png over 34 MiB", gray, 34, false, {}},
        {"color tiff over 8 MiB", encoded(flat(3000, 3000, QImage::Format_RGB32), "tiff"), 8, false, {}},
        {"exactly 1 MiB", encoded(flat(512, 512, QImage::Format_Grayscale8), "png"), 1, true, {512, 512}},
        {"just over 1 MiB", encoded(flat(513, 512, QImage::Format_Grayscale8), "png"), 1, false, {}},
    };
    for (const auto& [name, bytes, limit, accepted, size] : cases) {
        SCOPED_TRACE(name);
        const QtImageCodec bounded(limit);
        EXPECT_EQ(bounded.recodeAsPNG(bytes).has_value(), accepted);
        // The size in a refused row is left empty because it is never compared.
        EXPECT_EQ(bounded.pixelSize(bytes), accepted ? std::optional(size) : std::nullopt);
    }
}

TEST(QtImageCodecTest, ExportsImagesAsPNGJPEGAndTIFF) {
    QtImageCodec codec;
    const QImage image = gradient(64, 48);
    const auto decode = [](const Bytes& bytes) {
        return QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    };
    using ImageExportService::Format;
    // A JPEG input becomes PNG; a PNG input becomes JPEG and TIFF.
    const Bytes png = ImageExportService::encode(encoded(image, "jpeg"), Format::png, codec);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
    const Bytes jpeg = ImageExportService::encode(encoded(image, "png"), Format::jpeg, codec);
    EXPECT_EQ(Bytes(jpeg.begin(), jpeg.begin() + 3), (Bytes{0xFF, 0xD8, 0xFF}));
    // JPEG is lossy, so only the dimensions are compared.
    EXPECT_EQ(decode(jpeg).size(), image.size());
    // Quality 90 is neither the smallest nor the largest JPEG the writer makes.
    const auto jpegAt = [&](int quality) {
        // The export call takes no quality, so the sizes to compare with come from the codec
        // directly.
        return codec.transcode(encoded(image, "png"), Format::jpeg, quality).data.size();
    };
    EXPECT_LT(jpegAt(50), jpeg.size());
    EXPECT_LT(jpeg.size(), jpegAt(100));
    const Bytes tiff = ImageExportService::encode(encoded(image, "png"), Format::tiff, codec);
    EXPECT_EQ(decode(tiff).convertToFormat(QImage::Format_RGB32), image) << "TIFF is lossless";

    for (Format format : {Format::png, Format::jpeg, Format::tiff}) {
        try {
            ImageExportService::encode(Bytes{'n', 'o', 't'}, format, codec);
            // Reached only when encode returns without throwing.
            ADD_FAILURE() << "bytes that are no image were encoded";
        } catch (const ImageExportService::ExportError& error) {
            EXPECT_EQ(error.kind(), ImageExportService::ExportError::Kind::undecodable);
        }
    }
}

TEST(QtImageCodecTest, ShareItemsPreferAReadableImage) {
    QtImageCodec codec;
    const Bytes png = encoded(gradient(8, 8), "png");
    const ClipboardContentTypeSet imageAndLink{ClipboardContentType::image, ClipboardContentType::url};
    // An image wins over a link only if the codec can read it, and is shared as its original
    // bytes. Three stray bytes fall back to the link; with neither image bytes nor a url type, the
    // text is shared.
    EXPECT_EQ(ShareItemsService::item("https://example.com", imageAndLink, png, codec),
              ShareItemsService::Item(ShareItemsService::ImageItem{png}));
    EXPECT_EQ(ShareItemsService::item("https://example.com", imageAndLink, Bytes{1, 2, 3}, codec),
              ShareItemsService::Item(ShareItemsService::LinkItem{"https://example.com"}));
    EXPECT_EQ(ShareItemsService::item("a picture", {ClipboardContentType::image}, std::nullopt, codec),
              ShareItemsService::Item(ShareItemsService::TextItem{"a picture"}));
}

} // namespace
} // namespace velmora
