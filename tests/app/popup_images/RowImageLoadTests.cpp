/*
 * Drives the row image loader through scripted payload reads, decodes and file thumbnail steps on
 * a manual clock, and checks what it caches, reports and repeats. A load waits for its turn, reads
 * the payload, decodes it to the side its use needs, stores the picture in the shared caches and
 * announces the change. The fakes record their calls in the fixture's lists, so a test can tell a
 * cached answer from a second load. Cancelling a row drops its load and its remembered outcome,
 * while finished pictures stay in the cache.
 */
#include "app/popup/list/RowThumbnailLoading.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// A decoded picture of the fake decoder: the text it was decoded from and the side it was asked for.
struct FakePicture {
    std::string source;
    // Kept in the picture so that a comparison also proves which size was requested, as 112 for a
    // row.
    int maxSide = 0;
    bool operator==(const FakePicture&) const = default;
};

using FakeLoads = RowImageLoads<FakePicture>;

Bytes fakeBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The data and the message are taken by value because the coroutine outlives the call that started
// it; only the executor is held by reference and must live longer.
Task<ClipboardData> fakePayloadRead(Executor& main, std::chrono::milliseconds delay, std::optional<ClipboardData> data,
                                    std::string failure) {
    // Waiting comes before the failure too, so a missing payload fails after the delay like a real
    // read and not inside the call that starts it.
    co_await sleepFor(main, delay);
    if (!data) throw std::runtime_error(failure);
    co_return *data;
}

// Only bytes that start with "IMG" decode.
Task<std::optional<FakeLoads::Decoded>> fakeDecode(Executor& main, std::chrono::milliseconds delay, Bytes bytes,
                                                   int side) {
    co_await sleepFor(main, delay);
    const std::string text(bytes.begin(), bytes.end());
    // `rfind` with position 0 can match only at the start, which makes this a prefix test.
    // Undecodable bytes end in an empty result and not in an exception, so the loader sees them
    // differently from a failed read.
    if (text.rfind("IMG", 0) != 0) co_return std::nullopt;
    co_return FakeLoads::Decoded{FakePicture{text, side}, PopupImageCacheTrimmer::PixelDimensions{640, 480}};
}

Task<std::optional<Bytes>> fakeThumbnailStep(Executor& main, std::optional<std::string> png) {
    co_await sleepFor(main, 5ms);
    if (!png) co_return std::nullopt;
    co_return fakeBytes(*png);
}

// Loads over scripted payloads (each read takes 10 ms, each decode 5 ms) and
// scripted file thumbnails, recording every call.
class RowImageLoadTest : public ::testing::Test {
protected:
    RowImageLoadTest() {
        // The sink is replaced before the loader is built, so messages from its construction are
        // caught as well.
        previousSink_ = Logger::setSink(
            [this](LogLevel, const std::string&, const std::string&, const std::string& message) { logs.push_back(message); });
        loads = std::make_unique<FakeLoads>(main, seams(), caches);
        loads->setOnChange([this](const std::string& id) { changes.push_back(id); });
    }
    ~RowImageLoadTest() override {
        // The loader goes first, while the lists and maps its seams write to still exist. Work
        // that is already due then runs on the executor, and the previous sink returns last, so
        // late messages still land in `logs`.
        loads.reset();
        main.runUntilIdle();
        Logger::setSink(previousSink_);
    }

    FakeLoads::Seams seams() {
        FakeLoads::Seams s;
        // The payload is looked up and copied when the read starts, so a test can add one after
        // building the loader. An id without a payload yields a read that throws.
        s.readPayload = [this](std::string id) {
            reads.push_back(id);
            const auto found = payloads.find(id);
            std::optional<ClipboardData> data;
            if (found != payloads.end()) data = found->second;
            return fakePayloadRead(main, 10ms, data, "The clip's payload could not be opened.");
        };
        s.decode = [this](Bytes bytes, int side, CancellationToken) {
            decodedSides.push_back(side);
            return fakeDecode(main, 5ms, std::move(bytes), side);
        };
        // This step answers at once, whereas the stored and rendered steps return tasks that take
        // 5 ms each.
        s.cachedFileThumbnail = [this](const std::string& path) -> std::optional<Bytes> {
            steps.push_back("cached " + path);
            if (!cachedPNG) return std::nullopt;
            return fakeBytes(*cachedPNG);
        };
        s.storedFileThumbnail = [this](std::string id) {
            steps.push_back("stored " + id);
            return fakeThumbnailStep(main, storedPNG);
        };
        s.renderFileThumbnail = [this](std::string path) {
            steps.push_back("render " + path);
            return fakeThumbnailStep(main, renderedPNG);
        };
        // The cost is the length of the source text, which makes cache totals easy to predict:
        // "IMG-a" costs 5.
        s.cost = [](const FakePicture& picture) { return std::int64_t(picture.source.size()); };
        return s;
    }

    static ClipboardData imagePayload(const std::string& bytes) {
        ClipboardData data;
        data.image = fakeBytes(bytes);
        return data;
    }

    // Declared first and so destroyed last, because the loader and the tasks hold a reference to
    // it.
    ManualExecutor main;
    std::shared_ptr<RowImageCaches<FakePicture>> caches = std::make_shared<RowImageCaches<FakePicture>>();
    std::map<std::string, ClipboardData> payloads;
    std::optional<std::string> cachedPNG;
    std::optional<std::string> storedPNG;
    std::optional<std::string> renderedPNG;
    std::vector<std::string> reads;
    std::vector<int> decodedSides;
    std::vector<std::string> steps;
    std::vector<std::string> changes;
    std::vector<std::string> logs;
    std::unique_ptr<FakeLoads> loads;

private:
    Logger::Sink previousSink_;
};

TEST_F(RowImageLoadTest, AnImageClipLoadsOnceIntoTheSharedCacheAt112Pixels) {
    payloads["a"] = imagePayload("IMG-a");
    loads->loadThumbnail("a");
    // Runs what is due without moving the clock, so the load has begun but its 10 ms read cannot
    // have finished.
    main.runUntilIdle();
    EXPECT_TRUE(loads->state("a").isLoadingThumbnail);
    loads->loadThumbnail("a"); // already loading
    main.advance(10ms);
    EXPECT_FALSE(loads->thumbnail("a"));
    // The read ends at 10 ms and the decode at 15 ms, which is the first moment the picture can
    // exist.
    main.advance(5ms);

    EXPECT_EQ(loads->thumbnail("a"), (FakePicture{"IMG-a", 112}));
    const auto state = loads->state("a");
    EXPECT_TRUE(state.hasThumbnail);
    EXPECT_FALSE(state.isLoadingThumbnail);
    EXPECT_FALSE(state.thumbnailLoadError);
    EXPECT_EQ(reads, (std::vector<std::string>{"a"}));
    EXPECT_EQ(decodedSides, (std::vector<int>{112}));
    // One change for two calls: the second call joined the load under way and did not queue
    // another.
    EXPECT_EQ(changes, (std::vector<std::string>{"a"}));
    EXPECT_EQ(caches->thumbnails.totalCost(), 5u);

    // A row made again for the clip finds the cached picture without reading the payload.
    loads->cancel("a");
    loads->loadThumbnail("a");
    main.advance(1s);
    EXPECT_EQ(reads.size(), 1u);
    EXPECT_TRUE(loads->state("a").hasThumbnail);
}

// A failed read leaves its message as the row's error. Bytes that do not decode, a clip without an
// image and an empty image leave none, and the last two never reach the decoder. In all four cases
// the loader remembers that it tried.
TEST_F(RowImageLoadTest, LoadsThatEndWithoutAPictureLeaveTheRightStateAndAreNotRepeatedUntilTheRowStartsAfresh) {
    ClipboardData textOnly;
    textOnly.text = "plain words";
    payloads["undecodable"] = imagePayload("not a picture");
    payloads["text"] = textOnly;
    payloads["empty image"] = imagePayload("");
    struct Case {
        std::string id;
        std::optional<std::string> error;
        std::vector<int> decodes;
    };
    const std::vector<Case> cases = {
        {"missing", "The clip's payload could not be opened.", {}},
        {"undecodable", std::nullopt, {112}},
        {"text", std::nullopt, {}},
        {"empty image", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        reads.clear();
        decodedSides.clear();
        loads->loadThumbnail(c.id);
        main.advance(1s);
        const auto state = loads->state(c.id);
        EXPECT_FALSE(state.hasThumbnail);
        EXPECT_FALSE(state.isLoadingThumbnail);
        EXPECT_EQ(state.thumbnailLoadError, c.error);
        EXPECT_EQ(decodedSides, c.decodes);
        EXPECT_EQ(reads.size(), 1u);

        // Rows may ask again while they stay on screen, and without the remembered attempt each
        // request would read the payload anew.
        loads->loadThumbnail(c.id);
        main.advance(1s);
        EXPECT_EQ(reads.size(), 1u) << "retried while the row stays";

        // Cancelling forgets the attempt along with its error, which is what allows the second
        // read below.
        loads->cancel(c.id);
        EXPECT_FALSE(loads->state(c.id).thumbnailLoadError);
        loads->loadThumbnail(c.id);
        main.advance(1s);
        EXPECT_EQ(reads.size(), 2u) << "not retried once the row started afresh";
    }
    EXPECT_EQ(caches->thumbnails.count(), 0u);
}

TEST_F(RowImageLoadTest, ACancelledLoadDropsItsPictureWhetherCancelledDuringTheReadOrTheDecode) {
    // The read covers 0 to 10 ms and the decode 10 to 15 ms, so 5 ms interrupts the first and 12
    // ms the second.
    for (const auto cancelAfter : {5ms, 12ms}) {
        SCOPED_TRACE(cancelAfter.count());
        const std::string id = "c" + std::to_string(cancelAfter.count());
        payloads[id] = imagePayload("IMG-" + id);
        loads->loadThumbnail(id);
        main.advance(cancelAfter);
        loads->cancel(id);
        EXPECT_FALSE(loads->state(id).isLoadingThumbnail);
        // The interrupted step would have ended within this second, so a late result had its
        // chance to reach the cache.
        main.advance(1s);
        EXPECT_FALSE(loads->thumbnail(id));
        EXPECT_FALSE(caches->thumbnails.contains(id));
        EXPECT_EQ(loads->state(id), PopupItemRowState{});
    }
    EXPECT_TRUE(changes.empty());

    // A new load after the cancel runs in full, and the old one does not interfere.
    payloads["again"] = imagePayload("IMG-again");
    loads->loadThumbnail("again");
    // The first load is still reading at 3 ms when it is replaced. Its result must not be taken
    // for that of the new load under the same id, which would show as a second change.
    main.advance(3ms);
    loads->cancel("again");
    loads->loadThumbnail("again");
    main.advance(1s);
    EXPECT_EQ(loads->thumbnail("again"), (FakePicture{"IMG-again", 112}));
    EXPECT_EQ(changes, (std::vector<std::string>{"again"}));
}

TEST_F(RowImageLoadTest, ThePayloadsFirstFileNamesTheImage) {
    struct Case {
        std::vector<std::string> urls;
        std::optional<std::string> name;
    };
    // Only the first URL counts. Its last path component is percent-decoded as UTF-8, so the bytes
    // C3 A9 become one accented letter, and a trailing slash is ignored, so a folder gives its own
    // name. Without files there is no name, yet the image still loads.
    const std::vector<Case> cases = {
        {{"file:///home/ana/Pictures/Beach%20Day.png", "file:///tmp/other.png"}, "Beach Day.png"},
        {{"file:///home/ana/Pictures/"}, "Pictures"},
        {{"file:///home/ana/caf%C3%A9.jpg"}, "caf\u00e9.jpg"},
        {{}, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string id = "f" + std::to_string(i);
        ClipboardData data = imagePayload("IMG-" + id);
        data.fileURLs = cases[i].urls;
        payloads[id] = data;
        loads->loadThumbnail(id);
        main.advance(1s);
        EXPECT_EQ(loads->state(id).resolvedFileName, cases[i].name);
        EXPECT_TRUE(loads->state(id).hasThumbnail);
    }
    ClipboardData none;
    EXPECT_FALSE(rowThumbnailResolvedFileName(none));
}

// The order is memory cache, then the copy stored with the clip, then rendering, and a step runs
// only if the ones before it had nothing. A step that returns bytes ends the search even when they
// do not decode: "broken" from the memory cache leads to no picture, and the later steps are not
// asked.
TEST_F(RowImageLoadTest, AFileThumbnailComesFromTheFirstStepThatHasOne) {
    struct Case {
        const char* name;
        std::optional<std::string> cached, stored, rendered;
        std::vector<std::string> steps;
        std::optional<std::string> picture;
    };
    const std::vector<Case> cases = {
        {"memory cache", "IMG-cached", "IMG-stored", "IMG-rendered", {"cached /p"}, "IMG-cached"},
        {"stored with the clip", std::nullopt, "IMG-stored", "IMG-rendered", {"cached /p", "stored f"}, "IMG-stored"},
        {"rendered", std::nullopt, std::nullopt, "IMG-rendered", {"cached /p", "stored f", "render /p"}, "IMG-rendered"},
        {"none", std::nullopt, std::nullopt, std::nullopt, {"cached /p", "stored f", "render /p"}, std::nullopt},
        {"undecodable", "broken", std::nullopt, std::nullopt, {"cached /p"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one id and one path, so both the cached picture and the row's remembered
        // attempt must go, or a later case would be answered by an earlier one.
        caches->removeAll();
        loads->cancel("f");
        steps.clear();
        decodedSides.clear();
        cachedPNG = c.cached;
        storedPNG = c.stored;
        renderedPNG = c.rendered;
        loads->loadFileThumbnail("f", "/p");
        main.advance(1s);
        EXPECT_EQ(steps, c.steps);
        const auto picture = loads->fileThumbnail("/p");
        EXPECT_EQ(picture ? std::optional(picture->source) : std::nullopt, c.picture);
        EXPECT_EQ(loads->state("f").hasFileThumbnail, c.picture.has_value());
        if (c.picture) {
            // File thumbnails are decoded to 56 pixels, half the side of an image clip's
            // thumbnail.
            EXPECT_EQ(decodedSides, (std::vector<int>{56}));
        }
        // A repeated request adds no steps whether the first found a picture or not.
        loads->loadFileThumbnail("f", "/p");
        main.advance(1s);
        EXPECT_EQ(steps, c.steps) << "asked again";
    }
}

TEST_F(RowImageLoadTest, ANewPathForTheRowReplacesTheLoadOfTheOldOne) {
    renderedPNG = "IMG-rendered";
    loads->loadFileThumbnail("f", "/old");
    // At 2 ms the old path is still in its 5 ms stored step. Pictures are kept by path and the
    // load belongs to the row, so the new path ends the old load before it stores anything.
    main.advance(2ms);
    loads->loadFileThumbnail("f", "/new");
    main.advance(1s);
    EXPECT_FALSE(loads->fileThumbnail("/old"));
    ASSERT_TRUE(loads->fileThumbnail("/new"));
    EXPECT_TRUE(loads->state("f").hasFileThumbnail);
}

TEST_F(RowImageLoadTest, AHoverPictureIsDecodedAt600PixelsWithItsSizeAndThenServedFromTheCache) {
    payloads["h"] = imagePayload("IMG-h");
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> delivered;
    // The width comes from the fake decoder's fixed 640 x 480, which shows that the size of the
    // source is passed on and not the 600 pixels asked for.
    auto record = [&delivered](FakePicture picture, std::optional<PopupImageCacheTrimmer::PixelDimensions> size) {
        delivered.emplace_back(picture.source, size ? std::optional(size->width) : std::nullopt);
    };
    loads->loadHoverImage("h", record);
    EXPECT_TRUE(delivered.empty());
    main.advance(1s);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], (std::pair<std::string, std::optional<std::int64_t>>{"IMG-h", 640}));
    EXPECT_EQ(decodedSides, (std::vector<int>{600}));

    loads->loadHoverImage("h", record); // cached: at once
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(reads.size(), 1u);

    // A failed hover load still calls back, with an empty picture and no size, so the caller
    // learns that it ended.
    loads->loadHoverImage("missing", record);
    main.advance(1s);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[2], (std::pair<std::string, std::optional<std::int64_t>>{"", std::nullopt}));

    payloads["gone"] = imagePayload("IMG-gone");
    loads->loadHoverImage("gone", record);
    main.advance(3ms);
    // A cancelled hover load, unlike a failed one, does not call back at all.
    loads->cancel("gone");
    main.advance(1s);
    EXPECT_EQ(delivered.size(), 3u);
    EXPECT_FALSE(caches->hoverPreviews.contains("gone"));
}

// Loads share a single turn. A hover request does not interrupt the load that is running, but it
// goes before the thumbnails that have not started.
TEST_F(RowImageLoadTest, PicturesLoadOneAtATimeWithAHoverPreviewAheadOfTheWaitingThumbnails) {
    std::vector<std::string> ids;
    for (int i = 0; i < 10; ++i) {
        ids.push_back("p" + std::to_string(i));
        payloads[ids.back()] = imagePayload("IMG-" + ids.back());
        loads->loadThumbnail(ids.back());
    }
    std::vector<std::string> hovered;
    std::size_t mostAtOnce = 0;
    // A load is under way from its payload read to its end (a thumbnail's change, a hover's delivery).
    auto step = [&](int milliseconds) {
        for (int i = 0; i < milliseconds; ++i) {
            main.advance(1ms);
            // Reads started minus loads ended gives the loads under way. It is sampled every
            // millisecond because a brief overlap would be missed by larger steps. A load
            // cancelled while it waits adds to neither side.
            mostAtOnce = std::max(mostAtOnce, reads.size() - changes.size() - hovered.size());
        }
    };
    // One load takes 15 ms, so at 20 ms `p0` is done and `p1` is in its read, with eight more
    // waiting.
    step(20);
    EXPECT_EQ(reads, (std::vector<std::string>{"p0", "p1"}));
    EXPECT_TRUE(loads->state("p9").isLoadingThumbnail) << "a waiting load shows as loading";

    payloads["h"] = imagePayload("IMG-h");
    loads->loadHoverImage("h", [&hovered](FakePicture picture, auto) { hovered.push_back(picture.source); });
    loads->cancel("p5"); // cancelled while it waits: never read
    // Ten loads of 15 ms, counting the hover and leaving out `p5`, need about 150 ms, so 400 ms is
    // ample for the queue to drain.
    step(400);

    EXPECT_EQ(mostAtOnce, 1u);
    EXPECT_EQ(reads, (std::vector<std::string>{"p0", "p1", "h", "p2", "p3", "p4", "p6", "p7", "p8", "p9"}));
    EXPECT_EQ(hovered, (std::vector<std::string>{"IMG-h"}));
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(loads->thumbnail(id).has_value(), id != "p5");
    }
}

TEST_F(RowImageLoadTest, LoadsInFlightWhenTheLoaderGoesAwayEndQuietly) {
    payloads["a"] = imagePayload("IMG-a");
    loads->loadThumbnail("a");
    loads->loadFileThumbnail("a", "/p");
    bool called = false;
    loads->loadHoverImage("a", [&called](FakePicture, auto) { called = true; });
    // A read and a decode need 15 ms together, so at 12 ms no picture has been delivered yet.
    main.advance(12ms);
    loads.reset();
    // The suspended tasks wake up here after their loader is gone; they must neither touch it nor
    // store, announce or deliver a result.
    main.advance(1s);
    EXPECT_FALSE(called);
    EXPECT_FALSE(caches->thumbnails.contains("a"));
    EXPECT_TRUE(changes.empty());
}

TEST_F(RowImageLoadTest, WithoutAPayloadReaderNothingLoadsAndTheLogSaysSoOnce) {
    FakeLoads::Seams partial = seams();
    partial.readPayload = nullptr;
    partial.storedFileThumbnail = nullptr;
    partial.cachedFileThumbnail = nullptr;
    partial.renderFileThumbnail = nullptr;
    // This loader also gets no shared caches, and asking it for a thumbnail must still work. The
    // sink is global, so its messages reach the fixture's `logs`.
    FakeLoads bare(main, partial, nullptr);
    payloads["a"] = imagePayload("IMG-a");
    for (int i = 0; i < 3; ++i) {
        bare.loadThumbnail("a");
        bare.loadFileThumbnail("a", "/p");
    }
    main.advance(1s);
    EXPECT_FALSE(bare.thumbnail("a"));
    EXPECT_FALSE(bare.state("a").isLoadingThumbnail);
    EXPECT_TRUE(reads.empty());
    // Three rounds of two requests give two messages, one for each kind of image, because a
    // message per request would flood the log while rows are drawn.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_NE(logs[0].find("no thumbnail"), std::string::npos);
    EXPECT_NE(logs[1].find("file thumbnails"), std::string::npos);
}

} // namespace
} // namespace velmora::testing
