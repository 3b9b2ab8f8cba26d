/*
 * Drives the thumbnail provider, and the store built on top of it, with a fake renderer and
 * executors that the tests run by hand. Path resolution, cache keys and cache lookups are called
 * directly, while thumbnails and loads are tasks that runAll carries to their result. The renderer
 * keeps a record of its requests, and the tests read it to tell a cached answer from a new render
 * and to see which files never reached rendering.
 */
#include "app/crypto/thumbnails/FileThumbnailPolicy.hpp"
#include "app/crypto/thumbnails/FileThumbnailStore.hpp"
#include "app/storage/StorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

const Bytes pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Records what it is asked to render and answers a fake PNG.
class FakeRenderer : public ThumbnailRenderer {
public:
    std::optional<Bytes> renderPNG(const fs::path& file, int pixelWidth, int pixelHeight) override {
        std::lock_guard lock(mutex);
        calls.push_back({file, pixelWidth, pixelHeight});
        Bytes png = pngSignature;
        // The low byte of the width follows the signature: 56 pixels end in 0x38, while 256 wraps
        // to 0x00.
        png.push_back(static_cast<std::uint8_t>(pixelWidth));
        return png;
    }
    struct Call {
        fs::path file;
        int width;
        int height;
    };
    std::mutex mutex;
    std::vector<Call> calls;
};

class FileThumbnailTests : public ::testing::Test, public StorageFixture {
protected:
    FakeRenderer renderer;
    ManualExecutor concurrent;
    // Must stay below renderer and concurrent, because members are initialised in order of
    // declaration and the provider is built from both. root.path() acts as the home folder, so
    // "~/notes.txt" means root / "notes.txt".
    FileThumbnailProvider provider{renderer, concurrent, root.path()};

    template <typename T>
    T runAll(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        // Work on one executor can queue work on another, so all three are run in turn until a
        // whole round does nothing. The sum evaluates every operand; a short-circuiting || would
        // skip executors.
        while (main.runUntilIdle() + background.runUntilIdle() + concurrent.runUntilIdle() > 0) {
        }
        return handle.result();
    }
};

TEST_F(FileThumbnailTests, CacheKeysCutSizesAndWriteTheScaleAsADecimal) {
    EXPECT_EQ(FileThumbnailPolicy::cacheKey("/a/b.pdf", 28, 28, 2), "/a/b.pdf|28x28@2.0");
    // The size is cut, not rounded: 28.9 becomes 28 and shares the key of an exact 28.
    EXPECT_EQ(FileThumbnailPolicy::cacheKey("/a/b.pdf", 28.9, 28.9, 2), "/a/b.pdf|28x28@2.0");
    EXPECT_EQ(FileThumbnailPolicy::cacheKey("/a/b.pdf", 64, 32, 1.5), "/a/b.pdf|64x32@1.5");
    EXPECT_THROW(FileThumbnailPolicy::cacheKey("/a", std::nan(""), 1, 1), std::invalid_argument);
}

TEST_F(FileThumbnailTests, ContentResolvesToOneExistingAbsoluteOrHomePath) {
    writeText(root / "notes.txt", "n");
    writeText(root / "other.txt", "o");
    EXPECT_EQ(provider.resolve("  ~/notes.txt\n"), root / "notes.txt");
    EXPECT_EQ(provider.resolve((root / "notes.txt").string()), root / "notes.txt");
    // Two existing paths on separate lines give no answer, rather than the first of them.
    EXPECT_EQ(provider.resolve((root / "notes.txt").string() + "\n" + (root / "other.txt").string()), std::nullopt);
    EXPECT_EQ(provider.resolve("notes.txt"), std::nullopt);
    EXPECT_EQ(provider.resolve(""), std::nullopt);
    EXPECT_EQ(provider.resolve("~root/x"), std::nullopt);
    EXPECT_EQ(provider.resolve((root / "missing").string()), std::nullopt);
}

TEST_F(FileThumbnailTests, RendersOffTheMainThreadOnceAndCachesPerSizeAndScale) {
    writeText(root / "notes.txt", "n");
    EXPECT_FALSE(provider.cached("~/notes.txt", 28, 28, 2));
    const auto first = runAll(provider.thumbnail("~/notes.txt", 28, 28, 2));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->width, 28);
    ASSERT_EQ(renderer.calls.size(), 1u);
    // Pixels are the asked size times the scale, 28 * 2 = 56, while the returned thumbnail still
    // reports 28.
    EXPECT_EQ(renderer.calls[0].width, 56);
    EXPECT_EQ(renderer.calls[0].file, root / "notes.txt");

    // Cut to 28, this finds the entry made above, and the absolute path below finds it too, so the
    // renderer is not called again.
    EXPECT_TRUE(runAll(provider.thumbnail("~/notes.txt", 28.9, 28.9, 2)).has_value());
    EXPECT_TRUE(provider.cached((root / "notes.txt").string(), 28, 28, 2).has_value());
    EXPECT_EQ(renderer.calls.size(), 1u);
    // The scale is part of the key, so the same size at scale 1 is a new entry and a second
    // render.
    EXPECT_TRUE(runAll(provider.thumbnail("~/notes.txt", 28, 28, 1)).has_value());
    EXPECT_EQ(renderer.calls.size(), 2u);
}

TEST_F(FileThumbnailTests, OnlyRegularFilesWithinTheCapAreRendered) {
    // Opening a pipe that has no writer blocks by default, so a provider that opened it before
    // checking its kind could hang here.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    fs::create_directory(root / "folder");
    EXPECT_FALSE(runAll(provider.thumbnail((root / "pipe").string(), 28, 28, 2)).has_value());
    EXPECT_FALSE(runAll(provider.thumbnail((root / "folder").string(), 28, 28, 2)).has_value());
    EXPECT_FALSE(runAll(provider.thumbnail("/dev/zero", 28, 28, 2)).has_value());
    {
        std::ofstream big(root / "big.bin", std::ios::binary);
        // Seeking to the cap and putting one byte there makes the file maxFileBytes + 1 long
        // without writing the bytes before it.
        big.seekp(static_cast<std::streamoff>(FileThumbnailProvider::maxFileBytes));
        big.put('x');
    }
    EXPECT_FALSE(runAll(provider.thumbnail((root / "big.bin").string(), 28, 28, 2)).has_value());
    EXPECT_TRUE(renderer.calls.empty());
}

TEST_F(FileThumbnailTests, StoredThumbnailsLoadOnlyWhenTheyOpenAsPictures) {
    Bytes png = pngSignature;
    png.push_back(7);
    const auto sealedAs = [](const Bytes& plaintext) {
        EncryptedData record = sampleRecord();
        record.ciphertext = plaintext; // the fake opener below reads the plaintext back from here
        return record;
    };
    // This opener throws for a key other than "key-1"; load is expected to turn that into an empty
    // result instead of passing the exception on.
    FileThumbnailStore thumbnails(provider, store, [](const EncryptedData& record) {
        if (record.metadata.keyId != "key-1") throw std::runtime_error("key not available");
        return record.ciphertext;
    }, concurrent);
    EXPECT_EQ(FileThumbnailStore::identifier("clip"), "clip#thumb");

    EXPECT_EQ(runAll(thumbnails.load("clip")), std::nullopt);
    run(store.performDirectWrite(sealedAs(png), "clip#thumb"));
    EXPECT_EQ(runAll(thumbnails.load("clip")), png);
    // The thumbnail is stored by now, yet it is not listed as a clip of its own.
    EXPECT_EQ(store.storedClipIdentifiersIfListed(), std::vector<std::string>{});

    // This record opens without an error, but the three bytes inside are no picture, so load gives
    // nothing.
    run(store.performDirectWrite(sealedAs(Bytes{1, 2, 3}), "text#thumb"));
    EXPECT_EQ(runAll(thumbnails.load("text")), std::nullopt);
    EncryptedData otherKey = sealedAs(png);
    otherKey.metadata.keyId = "key-gone";
    run(store.performDirectWrite(otherKey, "locked#thumb"));
    EXPECT_EQ(runAll(thumbnails.load("locked")), std::nullopt);

    writeText(root / "doc.pdf", "%PDF-1.4");
    const auto rendered = runAll(thumbnails.renderPNG(root / "doc.pdf", 128, 128, 2));
    ASSERT_TRUE(rendered.has_value());
    EXPECT_EQ(renderer.calls.back().width, 256);
}

} // namespace
} // namespace velmora::testing
