/*
 * Writes small image, PDF and other files into a temporary folder, has the renderer turn them into
 * PNG bytes, and decodes those again to check their size. The accepted inputs show scaling into
 * the box, stored orientation and PDF pages. The rest must give an empty result without blocking
 * on a special file or decoding an oversized picture. The tests share one Qt application, while
 * the folder and the renderer are new for each test.
 */
#include "app/crypto/views/QtThumbnailRenderer.hpp"
#include "support/TemporaryFolder.hpp"

#include <sys/stat.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

class QtThumbnailRendererTests : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt allows one application object per process, so an existing one is reused.
        if (QGuiApplication::instance() == nullptr) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
            // The application keeps references to argc and argv, so they must live as long as it
            // does. Static storage gives them that.
            static int argc = 1;
            static char name[] = "velmora-tests";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
    }

    TemporaryFolder folder;
    QtThumbnailRenderer renderer;

    // No result becomes a null image, so a test's isNull() check covers both a refused file and
    // bytes that are not a PNG.
    static QImage decoded(const std::optional<Bytes>& png) {
        if (!png) return {};
        return QImage::fromData(png->data(), static_cast<int>(png->size()), "PNG");
    }
    fs::path writeImage(const std::string& name, int width, int height, const char* format,
                        QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::red);
        const fs::path path = folder / name;
        QImageWriter writer(QString::fromStdString(path.string()), format);
        // Stores the orientation along with the picture. The pixels are still written with the
        // width and height given.
        writer.setTransformation(transformation);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return path;
    }
};

TEST_F(QtThumbnailRendererTests, ImagesShrinkIntoTheBoxKeepingTheirShape) {
    // The tighter side decides: 100/400 is less than 100/200, so both sides are scaled by a
    // quarter, giving 100 x 50.
    const QImage big = decoded(renderer.renderPNG(writeImage("wide.png", 400, 200, "png"), 100, 100));
    ASSERT_FALSE(big.isNull());
    EXPECT_EQ(big.size(), QSize(100, 50));
    const QImage small = decoded(renderer.renderPNG(writeImage("small.png", 20, 10, "png"), 100, 100));
    EXPECT_EQ(small.size(), QSize(20, 10)); // never enlarged
}

TEST_F(QtThumbnailRendererTests, TheStoredOrientationIsApplied) {
    const fs::path path = writeImage("rotated.jpg", 80, 40, "jpeg", QImageIOHandler::TransformationRotate90);
    const QImage image = decoded(renderer.renderPNG(path, 256, 256));
    ASSERT_FALSE(image.isNull());
    // A quarter turn swaps the sides. Both fit in the 256 box, so no scaling hides a missed
    // rotation.
    EXPECT_EQ(image.size(), QSize(40, 80));
}

TEST_F(QtThumbnailRendererTests, TheFirstPageOfAPdfIsRendered) {
    const fs::path path = folder / "doc.pdf";
    {
        // The inner scope ends the painter and then the writer, so the PDF is complete on disk
        // before it is read.
        QPdfWriter writer(QString::fromStdString(path.string()));
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 2000, 2000), Qt::blue);
    }
    const QImage image = decoded(renderer.renderPNG(path, 128, 128));
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(image.width(), 128);
    EXPECT_LE(image.height(), 128);
    EXPECT_GT(image.height(), image.width()); // portrait
    // An A4 page is 210 x 297 mm, so at a height of 128 it is about 90 wide. The lower bound
    // checks that the page fills the box instead of coming out tiny.
    EXPECT_GE(image.height(), 120);
}

TEST_F(QtThumbnailRendererTests, WhatIsNotAPictureOrNotARegularFileGivesNothing) {
    std::ofstream(folder / "text.txt") << "just some words";
    // Opening a pipe for reading normally blocks until a writer appears, so a renderer that did
    // not look at the file type first would hang here.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::ofstream(folder / "broken.pdf") << "%PDF-1.4 not really";
    EXPECT_FALSE(renderer.renderPNG(folder / "text.txt", 64, 64));
    EXPECT_FALSE(renderer.renderPNG(folder / "pipe", 64, 64)); // returns at once, no writer needed
    EXPECT_FALSE(renderer.renderPNG(folder / "broken.pdf", 64, 64));
    // A device that never reaches its end, so reading it whole would not finish.
    EXPECT_FALSE(renderer.renderPNG("/dev/zero", 64, 64));
    EXPECT_FALSE(renderer.renderPNG(folder.path(), 64, 64));
    EXPECT_FALSE(renderer.renderPNG(folder / "missing.png", 64, 64));

    // This picture is a valid PNG. It is the limit given to the constructor that has it refused.
    QtThumbnailRenderer capped(100);
    EXPECT_FALSE(capped.renderPNG(writeImage("big.png", 400, 400, "png"), 64, 64));
}

TEST_F(QtThumbnailRendererTests, PicturesWithTooManyPixelsAreNotDecoded) {
    // A header claiming 20000 x 20000 pixels (1.2 GB decoded), with almost no data behind it.
    std::ofstream(folder / "bomb.ppm", std::ios::binary) << "P6\n20000 20000\n255\nabc";
    EXPECT_FALSE(renderer.renderPNG(folder / "bomb.ppm", 64, 64));
}

} // namespace
} // namespace velmora::testing
