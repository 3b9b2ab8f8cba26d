#include "platform/qt/QtImageCodec.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace velmora {
namespace {

Bytes encoded(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return Bytes(data.begin(), data.end());
}

QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    }
    return image;
}

TEST(QtImageCodecTest, DecodesAndReencodesCommonFormatsAsPNG) {
    QtImageCodec codec;
    const auto image = gradient(37, 21);
    for (const char* format : {"png", "tiff", "jpeg", "bmp"}) {
        SCOPED_TRACE(format);
        const auto bytes = encoded(image, format);
        EXPECT_EQ(codec.decodedSize(bytes), (ImageCodec::PixelSize{37, 21}));
        const auto png = codec.encodePNG(bytes);
        ASSERT_TRUE(png);
        EXPECT_EQ(Bytes(png->begin(), png->begin() + 8), (Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
        EXPECT_EQ(codec.decodedSize(*png), (ImageCodec::PixelSize{37, 21}));
    }
    const auto tiff = encoded(image, "tiff");
    const auto fromTiff = QImage::fromData(QByteArray(reinterpret_cast<const char*>(codec.encodePNG(tiff)->data()),
                                                      static_cast<qsizetype>(codec.encodePNG(tiff)->size())));
    EXPECT_EQ(fromTiff.convertToFormat(QImage::Format_RGB32), image) << "TIFF to PNG is lossless";
}

TEST(QtImageCodecTest, RefusesGarbageAndRastersOverTheAllocationLimit) {
    QtImageCodec codec;
    EXPECT_EQ(codec.decodedSize(Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}), std::nullopt);
    EXPECT_EQ(codec.encodePNG(Bytes{}), std::nullopt);

    // A small file (a flat PNG compresses well) whose raster needs about 36 MiB.
    const auto large = encoded(QImage(3000, 3000, QImage::Format_RGB32), "png");
    EXPECT_LT(large.size(), 1024u * 1024);
    QtImageCodec bounded(8);
    EXPECT_EQ(bounded.decodedSize(large), std::nullopt);
    EXPECT_EQ(bounded.encodePNG(large), std::nullopt);
    EXPECT_EQ(codec.decodedSize(large), (ImageCodec::PixelSize{3000, 3000}));
}

} // namespace
} // namespace velmora
