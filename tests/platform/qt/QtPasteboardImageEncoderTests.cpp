/*
 * Checks an image encoder by round trip: pictures in several formats go in as bytes, and the PNG
 * and TIFF that come out are decoded by Qt and compared. The two outputs are compared with each
 * other for each source, and with the original picture only for a PNG source, since a lossy format
 * has already changed the pixels. A second test hands over input that must be refused: empty, not
 * an image, cut short, or too large once decoded.
 */
#include "app/history/views/QtPasteboardImageEncoder.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <vector>

namespace velmora {
namespace {

Bytes encoded(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value. A format Qt
    // cannot write is reported by name and the test goes on.
    EXPECT_TRUE(writer.write(image)) << format;
    return Bytes(data.begin(), data.end());
}

// Bytes that do not decode give a null image, whose size is 0 by 0, so the callers' size checks
// catch it.
QImage decoded(const Bytes& bytes, const char* format) {
    return QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                            format);
}

// Each channel varies differently, so shifted or swapped pixels show. In the 37 by 21 picture the
// last pixel (36, 20) is red 252, green 220 and blue 720 % 256 = 208.
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, (x * y) % 256));
    }
    return image;
}

// A 1x1 GIF87a (Qt reads GIF but does not write it).
const Bytes onePixelGIF = {0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x2c, 0x00, 0x00, 0x00, 0x00,
                           0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

TEST(QtPasteboardImageEncoderTest, EveryCapturedFormatGetsPNGAndTIFFFallbacks) {
    QtPasteboardImageEncoder encoder;
    const QImage gradientImage = gradient(37, 21);
    struct Case {
        const char* format;
        Bytes bytes;
        QSize size;
    };
    // Checked first, so that a missing Qt plugin is not taken for a failure of the encoder.
    ASSERT_FALSE(decoded(onePixelGIF, "gif").isNull()) << "the GIF reader is missing";
    std::vector<Case> cases{{"gif", onePixelGIF, QSize(1, 1)}};
    for (const char* format : {"jpeg", "webp", "png", "tiff", "bmp"}) {
        cases.push_back({format, encoded(gradientImage, format), gradientImage.size()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_TRUE(encoder.decodes(c.bytes));
        const auto pngBytes = encoder.encode(c.bytes, PasteboardImageEncoder::Format::png);
        const auto tiffBytes = encoder.encode(c.bytes, PasteboardImageEncoder::Format::tiff);
        ASSERT_TRUE(pngBytes.has_value());
        ASSERT_TRUE(tiffBytes.has_value());
        // The size is asserted before the signature is copied, as begin() + 8 on a shorter result
        // would run past its end.
        ASSERT_GE(pngBytes->size(), 8u);
        EXPECT_EQ(Bytes(pngBytes->begin(), pngBytes->begin() + 8), (Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
        ASSERT_GE(tiffBytes->size(), 4u);
        const Bytes tiffMagic(tiffBytes->begin(), tiffBytes->begin() + 4);
        // TIFF allows both byte orders: after II the number 42 is stored low byte first, after MM
        // high byte first.
        EXPECT_TRUE(tiffMagic == (Bytes{'I', 'I', 42, 0}) || tiffMagic == (Bytes{'M', 'M', 0, 42}));
        const QImage png = decoded(*pngBytes, "png");
        const QImage tiff = decoded(*tiffBytes, "tiff");
        EXPECT_EQ(png.size(), c.size);
        EXPECT_EQ(tiff.size(), c.size);
        // Both fallbacks carry the decoded picture itself, without loss between them.
        EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), tiff.convertToFormat(QImage::Format_RGB32));
    }
    // Lossless sources come back pixel for pixel.
    const auto fromPNG = encoder.encode(encoded(gradientImage, "png"), PasteboardImageEncoder::Format::tiff);
    ASSERT_TRUE(fromPNG.has_value());
    // The decoder may choose another pixel format, so the result is converted to the gradient's
    // own before comparing.
    EXPECT_EQ(decoded(*fromPNG, "tiff").convertToFormat(QImage::Format_RGB32), gradientImage);
}

TEST(QtPasteboardImageEncoderTest, RefusesWhatDoesNotDecodeAndRastersOverTheLimit) {
    QtPasteboardImageEncoder encoder;
    constexpr auto tiff = PasteboardImageEncoder::Format::tiff;
    const Bytes text{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_FALSE(encoder.decodes(Bytes{}));
    EXPECT_FALSE(encoder.decodes(text));
    EXPECT_EQ(encoder.encode(Bytes{}, tiff), std::nullopt);
    EXPECT_EQ(encoder.encode(text, tiff), std::nullopt);
    // A truncated JPEG: the header alone.
    const Bytes jpeg = encoded(gradient(37, 21), "jpeg");
    EXPECT_EQ(encoder.encode(Bytes(jpeg.begin(), jpeg.begin() + 20), tiff), std::nullopt);

    // A small file (a flat PNG compresses well) whose raster needs about 36 MiB.
    const auto large = encoded(QImage(3000, 3000, QImage::Format_RGB32), "png");
    EXPECT_LT(large.size(), 1024u * 1024);
    // The limit concerns the decoded raster, here 3000 * 3000 * 4 = 36,000,000 bytes. Both calls
    // below must agree, so that decodes never accepts what encode then refuses.
    QtPasteboardImageEncoder bounded(8);
    EXPECT_FALSE(bounded.decodes(large));
    EXPECT_EQ(bounded.encode(large, tiff), std::nullopt);
}

} // namespace
} // namespace velmora
