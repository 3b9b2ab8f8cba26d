/*
 * Runs the rewrites of a clip (title, note, category, edit, new snippet) with payload writes held
 * on a manual executor, and checks where each payload is encoded, which bytes end up stored, in
 * what order writes land and what a failed rewrite leaves behind. Encodings are seen through a
 * static observer on ClipboardData, so it has to be removed before a test encodes anything for its
 * own comparisons. Expected payloads are built by hand and compared with the decrypted file byte
 * for byte.
 */
#include "app/crypto/EncryptionError.hpp"
#include "app/history/ClipAuthoringLimits.hpp"
#include "tests/app/history_operations/OperationsFixture.hpp"

#include <functional>
#include <random>

namespace velmora {
namespace {

using testing::OperationsFixture;

// As the application does, payload files are written on a queue of their own, and payloads are
// measured on the background executor: a rewrite of a clip's payload (a title, a note, a category,
// an edit, a new snippet) encodes it there, never on the main executor.
class RewriteEncodingTest : public OperationsFixture {
protected:
    // The base set-up comes first, then storage is pointed at payloadWrites. From there on
    // runAll() alone leaves a payload write pending; settleAll() or awaitAll() is needed to finish
    // it.
    void SetUp() override {
        OperationsFixture::SetUp();
        storage.setPayloadWriteExecutor(payloadWrites);
    }
    // The observer is static and may hold a reference to a local of the test. Clearing it here
    // covers a test that an exception took out of encodingsDuring() before its own clean-up.
    void TearDown() override {
        ClipboardData::setEncodingObserverForTesting(nullptr);
        OperationsFixture::TearDown();
    }

    void settleAll() {
        // A finished write can post its continuation back to the fixture's executors, and that
        // work can ask for another write. The loop therefore ends only after a pass in which
        // payloadWrites had nothing to run.
        do {
            runAll();
        } while (payloadWrites.runUntilIdle() != 0);
    }
    // An exception from the task leaves through this call, which the catch blocks of the failure
    // test rely on.
    template <typename T>
    T awaitAll(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        settleAll();
        return handle.result();
    }

    // A picture large enough for its Base64 to be written in pieces, holding bytes that Base64
    // writes as '/' (escaped in the payload's text).
    static ClipboardData pictureData(std::size_t bytes) {
        ClipboardData data;
        Bytes image(bytes);
        // The fixed seed gives the same bytes on every run, so encoded sizes are repeatable. Each
        // draw is cut to its low byte.
        std::mt19937 random(7);
        for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
        data.image = std::move(image);
        data.imageFormatRaw = "png";
        data.contentTypes = {ClipboardContentType::image};
        return data;
    }
    // Stores the payload before inserting the row that refers to it, then settles, so no work of
    // the set-up is mixed into the encodings or write order a test goes on to record.
    void addClip(const std::string& id, const ClipboardData& data) {
        VelmoraItem item = testing::clip(id, 10);
        item.contentTypes = data.contentTypes;
        if (data.text) item.content = *data.text;
        storeData(id, data);
        manager->insertIntoHistory(item);
        settleAll();
    }
    // The plaintext of the clip's payload file as stored.
    std::string storedText(const std::string& id) {
        // The text is decrypted but not decoded, so a comparison with encode() also notices a
        // difference in layout that decoding would hide.
        const Bytes plain = encryption.decrypt(storage.readStoredPayload(id));
        return std::string(plain.begin(), plain.end());
    }
    // Where each payload encoding runs while `work` runs.
    std::vector<Executor*> encodingsDuring(const std::function<void()>& work) {
        std::vector<Executor*> encodedOn;
        ClipboardData::setEncodingObserverForTesting([&encodedOn] { encodedOn.push_back(Executor::current()); });
        work();
        // Removed before returning because the lambda refers to the local vector, and so that
        // encode() calls the test makes afterwards are not recorded.
        ClipboardData::setEncodingObserverForTesting(nullptr);
        return encodedOn;
    }

    // Runs only when a test drives it, which lets a write be held in the queue while the state
    // before it is examined.
    ManualExecutor payloadWrites{clock};
};

TEST_F(RewriteEncodingTest, EachRewriteEncodesOffTheMainExecutorAndStoresTheEncodingOfThePayload) {
    const ClipboardData picture = pictureData(96 * 1024);
    struct Case {
        const char* name;
        ClipboardData original;
        std::function<void(const std::string& id)> rewrite;
        // The payload the rewrite stores, from the original and the clip as it now stands.
        std::function<void(ClipboardData&, const VelmoraItem&)> change;
    };
    const std::vector<Case> cases = {
        {"title", picture,
         [this](const std::string& id) {
             (void)awaitAll(parts->annotations().retitleItem(id, std::string("Holiday")));
         },
         [](ClipboardData& data, const VelmoraItem& clip) {
             data.title = "Holiday";
             // The rewrite picks this time itself, so the expected payload copies it from the row;
             // the byte comparison then also proves that row and payload carry the same stamp.
             data.contentModifiedAt = clip.contentModifiedAt;
         }},
        {"note", picture,
         [this](const std::string& id) {
             (void)awaitAll(parts->annotations().annotateItem(id, std::string("from the beach")));
         },
         [](ClipboardData& data, const VelmoraItem& clip) {
             data.note = "from the beach";
             data.contentModifiedAt = clip.contentModifiedAt;
         }},
        {"category", picture,
         [this](const std::string& id) {
             awaitAll(parts->annotations().rewriteContentRuleCategory(id, std::string("Photos")));
         },
         [](ClipboardData& data, const VelmoraItem&) {
             // No modification time is set here, unlike in the other cases: a category rewrite
             // that stamped the payload would fail the comparison.
             data.contentRuleCategory = std::optional<std::string>("Photos");
         }},
        {"edit", textData("before"),
         [this](const std::string& id) {
             (void)awaitAll(parts->snippets().updateItemContent(
                 id, "after", std::nullopt, HistorySnippets::CategoryEdit::keepCurrent(), false, std::nullopt));
         },
         [](ClipboardData& data, const VelmoraItem& clip) {
             data.text = "after";
             data.capturedAt = clip.timestamp;
             data.contentModifiedAt = clip.edit->editedAt;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("clip-") + c.name;
        addClip(id, c.original);
        const auto encodedOn = encodingsDuring([&] { c.rewrite(id); });
        // Without this the loop below would pass for a rewrite that was never seen encoding.
        ASSERT_FALSE(encodedOn.empty());
        for (Executor* executor : encodedOn) EXPECT_NE(executor, &main) << "encoded on the main executor";
        ASSERT_NE(loaded(id), nullptr);
        ClipboardData expected = c.original;
        c.change(expected, *loaded(id));
        EXPECT_EQ(storedText(id), expected.encode()) << "the stored payload is not its ordinary encoding";
        // The line above checks the stored bytes; this one reads the payload back and encodes it
        // again, so it also covers decoding.
        EXPECT_EQ(payload(id).encode(), expected.encode());
    }

    VelmoraItem snippet;
    const auto encodedOn = encodingsDuring([&] {
        snippet = awaitAll(parts->snippets().createAuthoredItem("body", std::string("Name"), std::nullopt, false));
    });
    ASSERT_FALSE(encodedOn.empty());
    for (Executor* executor : encodedOn) EXPECT_NE(executor, &main) << "the new snippet was encoded on the main executor";
    ClipboardData expected = textData("body");
    expected.title = "Name";
    expected.capturedAt = snippet.timestamp;
    EXPECT_EQ(storedText(snippet.id), expected.encode());
    // The row's size counts the whole encoded payload, not the four characters of "body".
    EXPECT_EQ(snippet.size, static_cast<std::int64_t>(expected.encode().size()));
}

TEST_F(RewriteEncodingTest, AnEditsSaveLimitIsCheckedWithoutEncodingATextTooLongToFit) {
    const VelmoraItem item = testing::clip("T", 10);
    struct Case {
        std::size_t length;
        bool fits;
        bool encodes;
    };
    const auto limit = static_cast<std::size_t>(HistorySnippets::authoringSaveLimit);
    // Each 'x' takes at least one byte, so limit + 1 characters are too many before any other
    // field is counted and the answer needs no encoding. Half the limit may fit, and only encoding
    // tells the exact size.
    for (const Case& c : {Case{limit / 2, true, true}, Case{limit + 1, false, false}, Case{4 * limit, false, false}}) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        // Starts as the wrong answer, so the check fails unless the call really sets it.
        bool fits = !c.fits;
        const auto encodedOn = encodingsDuring([&] { fits = HistorySnippets::editFitsSaveLimit(text, item); });
        EXPECT_EQ(fits, c.fits);
        EXPECT_EQ(!encodedOn.empty(), c.encodes) << "a text longer than the limit was encoded to measure it";
    }
}

TEST_F(RewriteEncodingTest, ARewriteLandsAfterTheWritesAskedBeforeItAndShowsOnceWritten) {
    const ClipboardData picture = pictureData(64 * 1024);
    addClip("A", picture);
    // A capture's payload write, still on the write queue when the title is given.
    std::vector<std::string> order;
    ClipboardData captured = pictureData(32 * 1024);
    const std::string capturedText = captured.encode();
    // The seal runs later, on the write queue, and uses order and capturedText by reference; both
    // must live until settleAll() below. The text was encoded above, so this write never triggers
    // the observer.
    auto capture = spawn(main, storage.sealWriteAndCache(
                                   [&] {
                                       order.push_back("capture");
                                       return encryption.encrypt(std::span(
                                           reinterpret_cast<const std::uint8_t*>(capturedText.data()),
                                           capturedText.size()));
                                   },
                                   "B"));
    auto title = spawn(main, parts->annotations().retitleItem("A", std::string("Holiday")));
    runAll();
    // runAll() does not drive payloadWrites, so the title must still be waiting behind the
    // capture.
    ASSERT_FALSE(title.isDone());
    EXPECT_FALSE(loaded("A")->title.has_value()) << "the row shows a title not yet written";
    ClipboardData::setEncodingObserverForTesting([&order] {
        // Several encodings in a row count as one "rewrite". One made before the capture's seal
        // would put "rewrite" first and fail the order check.
        if (order.empty() || order.back() != "rewrite") order.push_back("rewrite");
    });
    settleAll();
    ClipboardData::setEncodingObserverForTesting(nullptr);
    ASSERT_TRUE(capture.isDone() && title.isDone());
    capture.result();
    EXPECT_EQ(title.result().title, std::optional<std::string>("Holiday"));
    EXPECT_EQ(order, (std::vector<std::string>{"capture", "rewrite"}));
    EXPECT_EQ(storedText("B"), capturedText);
    EXPECT_EQ(payload("A").title, std::optional<std::string>("Holiday"));
}

TEST_F(RewriteEncodingTest, FailuresReadAsBeforeAndLeaveTheClipAsItWas) {
    // Over the save limit: refused with the size of the payload's encoding, measured off the main executor.
    const ClipboardData large = pictureData(800 * 1024);
    addClip("L", large);
    ClipboardData titled = large;
    titled.title = "Holiday";
    // The stamp is part of the encoding, so the exact byte count compared below needs the time the
    // rewrite will read from this same clock.
    titled.contentModifiedAt = Date::fromTimePoint(clock.wallNow());
    const auto bytes = static_cast<std::int64_t>(titled.encode().size());
    ASSERT_GT(bytes, ClipAuthoringLimits::saveLimit);
    const std::string before = storedText("L");
    std::optional<std::string> refusal;
    const auto measuredOn = encodingsDuring([&] {
        // Caught inside the lambda so that encodingsDuring() still removes its observer and
        // returns the list.
        try {
            (void)awaitAll(parts->annotations().retitleItem("L", std::string("Holiday")));
        } catch (const ClipboardAuthoringError& error) {
            EXPECT_EQ(error.code(), ClipboardAuthoringError::Code::contentTooLarge);
            EXPECT_EQ(error.bytes(), bytes);
            EXPECT_EQ(error.limit(), ClipAuthoringLimits::saveLimit);
            refusal = error.what();
        }
    });
    ASSERT_TRUE(refusal.has_value()) << "a title past the save limit was saved";
    EXPECT_EQ(*refusal, ClipboardAuthoringError::contentTooLarge(bytes, ClipAuthoringLimits::saveLimit).what());
    for (Executor* executor : measuredOn) EXPECT_NE(executor, &main) << "measured on the main executor";
    EXPECT_FALSE(loaded("L")->title.has_value());
    EXPECT_EQ(storedText("L"), before);

    // A seal that fails on the write queue is the rewrite's failure, as it was on the main executor.
    addClip("K", textData("text"));
    const std::string unsealed = storedText("K");
    const auto revision = loaded("K")->syncRevision;
    // The payload reads; only its seal fails.
    keys.onSeal = [] { throw EncryptionError(EncryptionError::Code::keyNotAvailable); };
    struct Rewrite {
        const char* name;
        std::function<Task<void>()> run;
    };
    // The coroutine lambdas reach this through their closure, not their frame, so the closures
    // must outlive the tasks. They do: the vector holds them and awaitAll() finishes each task
    // within the loop. The wrappers drop the results so that all three share the type Task<void>.
    const std::vector<Rewrite> rewrites = {
        {"note",
         [this]() -> Task<void> {
             auto annotate = parts->annotations().annotateItem("K", std::string("note"));
             (void)co_await std::move(annotate);
         }},
        {"category", [this] { return parts->annotations().rewriteContentRuleCategory("K", std::string("Code")); }},
        {"edit",
         [this]() -> Task<void> {
             auto edit = parts->snippets().updateItemContent("K", "edited", std::nullopt,
                                                             HistorySnippets::CategoryEdit::keepCurrent(), false,
                                                             std::nullopt);
             (void)co_await std::move(edit);
         }},
    };
    for (const Rewrite& rewrite : rewrites) {
        SCOPED_TRACE(rewrite.name);
        try {
            awaitAll(rewrite.run());
            ADD_FAILURE() << "a rewrite without a key was saved";
        } catch (const EncryptionError& error) {
            EXPECT_EQ(error.code(), EncryptionError::Code::keyNotAvailable);
            EXPECT_STREQ(error.what(), EncryptionError(EncryptionError::Code::keyNotAvailable).what());
        }
        EXPECT_EQ(loaded("K")->content, "text");
        EXPECT_FALSE(loaded("K")->note.has_value());
        // All three rewrites work on the same clip, so a change left by one would also show in the
        // next round.
        EXPECT_EQ(loaded("K")->syncRevision, revision);
    }
    keys.onSeal = nullptr;
    EXPECT_EQ(storedText("K"), unsealed);
}

} // namespace
} // namespace velmora
