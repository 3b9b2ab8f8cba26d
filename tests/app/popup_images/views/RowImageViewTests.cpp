/*
 * Checks the row image classes against real Qt pictures, files and a real thumbnail renderer.
 * Small test pictures are painted and encoded in memory, then decoded with their size and
 * orientation checked, or written to a temporary folder for the icon cache and the loader to read.
 * Headers that claim huge sizes and a named pipe stand for input that must be refused. The loader
 * tests use two manual executors, one for the main side and one for background work, and run them
 * in turn until both are idle.
 */
#include "app/crypto/thumbnails/FileThumbnailProvider.hpp"
#include "app/crypto/views/QtThumbnailRenderer.hpp"
#include "app/popup/list/PopupImageCaches.hpp"
#include "app/popup/views/PopupRowImageLoader.hpp"
#include "app/popup/views/QtRowThumbnailDecoder.hpp"
#include "app/popup/views/SourceAppIconCache.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QBuffer>
#include <QColor>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// A picture whose left half is red and right half blue.
QImage halvesPicture(int width, int height) {
    // A new `QImage` has undefined contents, so the two rectangles must cover it completely.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    // The right half takes the remainder, so an odd width leaves no unpainted column.
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

Bytes encoded(const QImage& image, const char* format,
              QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // For a JPEG the quarter turn is written as orientation metadata and the stored pixels stay as
    // they are, so it is the reader that has to apply it.
    writer.setTransformation(transformation);
    // A failed write gives empty bytes, which callers can assert on before they blame the decoder.
    if (!writer.write(image)) return {};
    return Bytes(data.begin(), data.end());
}

// A real PNG whose header then claims `width` x `height` pixels (its checksum mended).
Bytes pngClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes png = encoded(halvesPicture(4, 4), "PNG");
    auto put = [&png](std::size_t at, std::uint32_t value) {
        // PNG stores numbers with the highest byte first: 9'000 is 0x2328 and becomes 00 00 23 28.
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    // The header's checksum covers its four-byte type and 13 bytes of data, 17 bytes from offset
    // 12, and stands right after them at 29. Without this step a decoder could refuse the picture
    // for its checksum and the claimed size would go untested.
    put(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

// The limits leave room for the slight colour changes of JPEG compression and scaling.
bool isRedAt(const QImage& image, int x, int y) {
    const QColor color = image.pixelColor(x, y);
    return color.red() > 200 && color.blue() < 60;
}
bool isBlueAt(const QImage& image, int x, int y) {
    const QColor color = image.pixelColor(x, y);
    return color.blue() > 200 && color.red() < 60;
}

class RowImageViewTest : public ::testing::Test {
protected:
    // Qt's pixmaps and icons need an application object, so it is made before the first test of
    // the suite.
    static void SetUpTestSuite() { ensureTestApplication(); }
};

TEST_F(RowImageViewTest, RealPicturesDecodeToAtMost112PixelsWithTheirOrientation) {
    struct Case {
        const char* name;
        Bytes bytes;
        QSize thumbnail;
        QSize pixelSize;
        bool redOnTop; // else red on the left
    };
    // The longer side is brought down to 112 and the other follows: 200 x 112 / 400 = 56. Smaller
    // pictures are not enlarged. The reported pixel size is that of the upright picture before
    // scaling, so the turned 400 x 200 JPEG counts as 200 x 400.
    const std::vector<Case> cases = {
        {"a wide PNG", encoded(halvesPicture(400, 200), "PNG"), {112, 56}, {400, 200}, false},
        {"a small PNG keeps its size", encoded(halvesPicture(40, 20), "PNG"), {40, 20}, {40, 20}, false},
        {"a JPEG turned a quarter by its EXIF orientation",
         encoded(halvesPicture(400, 200), "JPEG", QImageIOHandler::TransformationRotate90), {56, 112}, {200, 400},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const auto decoded = QtRowThumbnailDecoder::decode(c.bytes, 112);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image.size(), c.thumbnail);
        EXPECT_EQ(decoded->pixelSize, c.pixelSize);
        EXPECT_EQ(decoded->image.devicePixelRatio(), 1.0);
        const QImage& image = decoded->image;
        const int w = image.width();
        const int h = image.height();
        if (c.redOnTop) {
            // Samples are taken an eighth of the way in from the edges, far from the middle where
            // scaling blends the two colours.
            EXPECT_TRUE(isRedAt(image, w / 2, h / 8));
            EXPECT_TRUE(isBlueAt(image, w / 2, h - 1 - h / 8));
        } else {
            EXPECT_TRUE(isRedAt(image, w / 8, h / 2));
            EXPECT_TRUE(isBlueAt(image, w - 1 - w / 8, h / 2));
        }
    }
}

TEST_F(RowImageViewTest, BytesThatClaimAHugeRasterOrAreNoPictureAreRefused) {
    const std::string words = "just some words, not a picture";
    // The claimed sizes stand over the data of a 4 x 4 picture. At four bytes a pixel, 9'000 x
    // 9'000 would need 324 MB, so the refusal must not depend on absurdly large numbers alone.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"a PNG claiming 100000 x 100000 pixels", pngClaiming(100'000, 100'000)},
        {"a PNG claiming 9000 x 9000 pixels", pngClaiming(9'000, 9'000)},
        {"text", Bytes(words.begin(), words.end())},
        {"nothing", Bytes()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(QtRowThumbnailDecoder::decode(bytes, 112));
    }
    // The same picture with an honest header decodes.
    EXPECT_TRUE(QtRowThumbnailDecoder::decode(pngClaiming(4, 4), 112));
}

class SourceAppIconTest : public RowImageViewTest {
protected:
    SourceAppIconCache cache(std::vector<DesktopEntryResolver::Entry> entries) {
        // The entries are captured by value because the cache calls this after `cache` has
        // returned. Both functions count or record their calls in the fixture, which therefore has
        // to outlive the cache.
        return SourceAppIconCache(
            [this, entries] {
                ++entryReads;
                return entries;
            },
            [this](const QString& name) {
                themeAsked.push_back(name.toStdString());
                // Only these two names exist in the fake theme; others get a null icon, as from a
                // theme that lacks them.
                if (name == "accessories-text-editor" || name == "firefox") return QIcon(QPixmap::fromImage(halvesPicture(16, 16)));
                return QIcon();
            });
    }

    int entryReads = 0;
    std::vector<std::string> themeAsked;
    TemporaryFolder folder;
};

TEST_F(SourceAppIconTest, AnEntrysThemeIconIsFoundAndEveryAnswerIsRemembered) {
    auto icons = cache({{"org.gnome.TextEditor", "Text Editor", std::nullopt, "accessories-text-editor.svg"},
                        {"no-icon", "No Icon", std::nullopt, std::nullopt}});
    EXPECT_FALSE(icons.icon("org.gnome.TextEditor").isNull());
    EXPECT_FALSE(icons.icon("org.gnome.texteditor").isNull()) << "ids match without regard to case";
    // The suffix ".svg" is removed before the theme is asked. The name appears twice because
    // answers are remembered by the exact spelling of the id, although entries match regardless of
    // case.
    EXPECT_EQ(themeAsked, (std::vector<std::string>{"accessories-text-editor", "accessories-text-editor"}));

    // A miss (no entry, and no theme icon of the identity) is remembered too.
    themeAsked.clear();
    EXPECT_TRUE(icons.icon("unknown.app").isNull());
    EXPECT_TRUE(icons.icon("unknown.app").isNull());
    EXPECT_TRUE(icons.icon("org.gnome.TextEditor").isNull() == false);
    // Three lookups and one question: the repeated miss and the icon found earlier were both
    // answered from memory.
    EXPECT_EQ(themeAsked, (std::vector<std::string>{"unknown.app"}));

    // Without an entry or an Icon key, the theme icon named after the identity (a WM_CLASS).
    themeAsked.clear();
    EXPECT_FALSE(icons.icon("firefox").isNull());
    EXPECT_TRUE(icons.icon("no-icon").isNull());
    EXPECT_EQ(themeAsked, (std::vector<std::string>{"firefox", "no-icon"}));
    // The list of entries was read a single time for all the lookups in this test, misses
    // included.
    EXPECT_EQ(entryReads, 1);
}

TEST_F(SourceAppIconTest, AnAbsoluteIconPathIsReadOnlyWhenItIsASmallRegularPicture) {
    const auto picture = folder / "app.png";
    const Bytes png = encoded(halvesPicture(256, 256), "PNG");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    const auto fifo = folder / "pipe.png";
    // Opening a pipe for reading normally blocks until a writer appears, and none does here. The
    // cache has to see that it is not a regular file first, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = folder / "huge.png";
    const Bytes claiming = pngClaiming(100'000, 100'000);
    std::ofstream(huge, std::ios::binary).write(reinterpret_cast<const char*>(claiming.data()), std::streamsize(claiming.size()));

    auto icons = cache({{"file.app", "File", std::nullopt, picture.string()},
                        {"pipe.app", "Pipe", std::nullopt, fifo.string()},
                        {"huge.app", "Huge", std::nullopt, huge.string()},
                        {"gone.app", "Gone", std::nullopt, (folder / "missing.png").string()}});
    const QIcon fromFile = icons.icon("file.app");
    ASSERT_FALSE(fromFile.isNull());
    // The source is 256 pixels wide; the icon kept from it must fit the cache's own side.
    EXPECT_LE(fromFile.availableSizes().front().width(), SourceAppIconCache::iconPixelSide);
    for (const char* refused : {"pipe.app", "huge.app", "gone.app"}) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(icons.icon(refused).isNull());
    }
    // A refused path falls back to the theme under the app's id. `file.app` is missing from the
    // list because its path gave a picture.
    EXPECT_EQ(themeAsked, (std::vector<std::string>{"pipe.app", "huge.app", "gone.app"}));
}

// The loader over a real file thumbnail renderer, without a clipboard history.
class PopupRowImageLoaderTest : public RowImageViewTest {
protected:
    PopupRowImageLoaderTest() {
        previousSink_ = Logger::setSink(
            [this](LogLevel, const std::string&, const std::string&, const std::string& message) { logs.push_back(message); });
    }
    ~PopupRowImageLoaderTest() override { Logger::setSink(previousSink_); }

    std::unique_ptr<PopupRowImageLoader> makeLoader() {
        // No clipboard history is set, so the loader has no way to read the payload of an image
        // clip.
        PopupRowImageLoader::Services services;
        services.fileThumbnails = &provider;
        services.main = &main;
        services.background = &background;
        services.trimmer = &trimmer;
        return std::make_unique<PopupRowImageLoader>(
            services, std::make_unique<SourceAppIconCache>([] { return std::vector<DesktopEntryResolver::Entry>(); },
                                                           [](const QString&) { return QIcon(); }));
    }
    void runAll() {
        // Work on one executor can queue work on the other, so a single pass may not be enough.
        // Adding the two results runs both sides on each round, where a short-circuiting `||`
        // could skip the second.
        while (main.runUntilIdle() + background.runUntilIdle() > 0) {
        }
    }

    ManualExecutor main;
    ManualExecutor background;
    QtThumbnailRenderer renderer;
    TemporaryFolder folder;
    // Built from the renderer, the background executor and the folder, so it must stay below them
    // in the declarations.
    FileThumbnailProvider provider{renderer, background, folder.path()};
    PopupImageCacheTrimmer trimmer{main};
    std::vector<std::string> logs;

private:
    Logger::Sink previousSink_;
};

TEST_F(PopupRowImageLoaderTest, AFilesThumbnailIsRenderedDecodedAndTellsItsRowAndTheTrimmerEmptiesIt) {
    const auto file = folder / "photo.png";
    const Bytes png = encoded(halvesPicture(300, 150), "PNG");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    auto loader = makeLoader();
    std::vector<QString> changed;
    QObject::connect(loader.get(), &PopupRowImageLoader::imagesChanged,
                     [&changed](const QString& itemID) { changed.push_back(itemID); });

    loader->loadFileThumbnail("clip-1", file.string());
    runAll();
    const QImage thumbnail = loader->fileThumbnail(file.string());
    ASSERT_FALSE(thumbnail.isNull());
    // The 300 x 150 picture shrinks to 56 on its longer side: 150 x 56 / 300 = 28.
    EXPECT_EQ(thumbnail.size(), QSize(56, 28));
    EXPECT_TRUE(loader->imageState("clip-1").hasFileThumbnail);
    EXPECT_EQ(changed, std::vector<QString>{QString("clip-1")});
    EXPECT_EQ(PopupRowImageLoader::cost(thumbnail), 56 * 28 * 4);

    // The test registers no cache itself: the loader did so with the trimmer it was given. The
    // row's state follows the cache, so it stops claiming a thumbnail once the purge has run.
    trimmer.popupDidHide(60s);
    main.advance(60s);
    EXPECT_TRUE(loader->fileThumbnail(file.string()).isNull());
    EXPECT_FALSE(loader->imageState("clip-1").hasFileThumbnail);
}

TEST_F(PopupRowImageLoaderTest, AFolderGetsNoThumbnailAndWithoutAHistoryImageClipsLoadNothing) {
    auto loader = makeLoader();
    std::vector<QString> changed;
    QObject::connect(loader.get(), &PopupRowImageLoader::imagesChanged,
                     [&changed](const QString& itemID) { changed.push_back(itemID); });
    loader->loadFileThumbnail("clip-2", folder.path().string());
    loader->loadThumbnail("clip-3");
    loader->loadThumbnail("clip-3");
    bool hoverCalled = false;
    loader->loadHoverImage("clip-3", [&hoverCalled](QImage, std::optional<QSize>) { hoverCalled = true; });
    runAll();
    EXPECT_TRUE(loader->fileThumbnail(folder.path().string()).isNull());
    EXPECT_TRUE(loader->thumbnail("clip-3").isNull());
    // The row is back in its default state, neither loading nor holding an error, so a missing
    // history does not look like a failed clip.
    EXPECT_EQ(loader->imageState("clip-3"), PopupItemRowState{});
    EXPECT_TRUE(changed.empty());
    // Without a history the hover request is dropped and not answered with an empty picture.
    EXPECT_FALSE(hoverCalled);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& line) { return line.find("no thumbnail") != std::string::npos; }),
              1);
}

TEST(PopupRowImageCostTests, AnImagesCostFollowsItsPixels) {
    ensureTestApplication();
    QImage retina(200, 100, QImage::Format_ARGB32_Premultiplied);
    // The ratio makes this 100 x 50 points, but the cost must come from the 200 x 100 pixels that
    // occupy memory. A null image costs 1 and not 0.
    retina.setDevicePixelRatio(2.0);
    EXPECT_EQ(PopupRowImageLoader::cost(retina), 200 * 100 * 4);
    EXPECT_EQ(PopupRowImageLoader::cost(QImage()), 1);
}

} // namespace
} // namespace velmora::testing
