#include "app/capture/ClipTextRecognition.hpp"
#include "tests/app/history/ManagerFixture.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

OCRResult ocr(std::string text, std::vector<std::string> labels = {}) {
    return OCRResult(std::move(text), {}, 0.9f, std::nullopt, Date(0), std::move(labels));
}

class FakeRecognizer : public TextRecognizer {
public:
    Task<std::optional<OCRResult>> recognizeText(Bytes, std::string) override { co_return result; }
    std::optional<OCRResult> result;
};

// Recognition over a real manager, payload store and encryption.
class ClipTextRecognitionTest : public testing::ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        // Over a payload store with an executor of its own, so a test can hold
        // its reads and writes back.
        manager = nullptr;
        parts.reset();
        HistoryComponents::Inputs managerDependencies{main,
                                                      writeQueue,
                                                      clock,
                                                      *settings,
                                                      center,
                                                      encryption,
                                                      payloads,
                                                      opener,
                                                      std::make_unique<HeaderTableIndex>(),
                                                      search,
                                                      companions,
                                                      ledgers,
                                                      folder / "history.json",
                                                      false};
        parts = std::make_unique<HistoryComponents>(std::move(managerDependencies));
        manager = &parts->manager();
        hearHistoryChanges();
        settle();
        manager->setUnloadedHistoryRows({});
        ClipTextRecognition::Dependencies dependencies{.recognizer = recognizer, .store = parts->recognizedText()};
        dependencies.screen = CaptureSecretScreen::live();
        dependencies.indexText = [this](const std::string& text, const std::string& id) { indexed.push_back(id + ": " + text); };
        recognition = std::make_unique<ClipTextRecognition>(std::move(dependencies));
    }

    void storeImageClip(const std::string& id) {
        ClipboardData data;
        data.image = Bytes{1, 2, 3};
        data.imageFormatRaw = "png";
        data.contentTypes = {ClipboardContentType::image};
        const auto json = data.encode();
        const auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        settled(payloads.performDirectWrite(sealed, id));
        VelmoraItem item = testing::clip(id, 10);
        item.contentTypes = {ClipboardContentType::image};
        manager->insertIntoHistory(item);
        settle();
    }
    ClipboardData storedData(const std::string& id) {
        const auto plain = encryption.decrypt(payloads.readStoredPayload(id));
        return ClipboardData::decode(std::string(plain.begin(), plain.end()));
    }
    std::optional<VelmoraItem> held(const std::string& id) const {
        for (const auto& item : manager->clipboardItems()) {
            if (item.id == id) return item;
        }
        return std::nullopt;
    }

    void settle() {
        while (payloadQueue.runUntilIdle() + main.runUntilIdle() + writeQueue.runUntilIdle() + storeQueue.runUntilIdle() +
                   background.runUntilIdle() != 0) {
        }
    }
    template <typename T>
    T settled(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        settle();
        return handle.result();
    }

    ManualExecutor payloadQueue{clock};
    SecureStorageManager payloads{folder / "Payloads", payloadQueue, background};
    FakeRecognizer recognizer;
    std::vector<std::string> indexed;
    std::unique_ptr<ClipTextRecognition> recognition;
};

TEST_F(ClipTextRecognitionTest, WritesTheTextIntoThePayloadPreviewAndIndex) {
    storeImageClip("A");
    recognizer.result = ocr("  Invoice 42", {"document"});
    settled(recognition->recognizeAndStoreText(Bytes{1, 2, 3}, "A"));
    EXPECT_EQ(storedData("A").ocrResult->recognizedText(), "  Invoice 42");
    ASSERT_TRUE(held("A"));
    // The text stands for the picture; the size stays the image's own three bytes.
    EXPECT_EQ(held("A")->preview,
              (ClipboardPreview{"\U0001F4C4   Invoice 42...", false, ClipboardContentType::image, 3}));
    EXPECT_EQ(held("A")->imageLabels, (std::vector<std::string>{"document"}));
    EXPECT_EQ(indexed, (std::vector<std::string>{"A:   Invoice 42\ndocument"}));
    EXPECT_FALSE(historyChangeReasons().empty());
}

TEST_F(ClipTextRecognitionTest, ASecretInThePictureIsFlaggedAndNeitherShownNorIndexed) {
    storeImageClip("S");
    recognizer.result = ocr("api token ghp_1234567890abcdefghijklmnopqrstuvwxYZ", {"screenshot"});
    settled(recognition->recognizeAndStoreText(Bytes{1, 2, 3}, "S"));
    EXPECT_EQ(storedData("S").hasSensitiveData, true);
    ASSERT_TRUE(held("S"));
    EXPECT_EQ(held("S")->preview.text.find("ghp_"), std::string::npos);
    EXPECT_EQ(held("S")->imageLabels, (std::vector<std::string>{"screenshot"}));
    EXPECT_EQ(indexed, (std::vector<std::string>{"S: screenshot"}));
}

TEST_F(ClipTextRecognitionTest, ATitleEditRacingTheResultLosesNeither) {
    // Either may start first; each waits for the other's payload write.
    for (const bool titleFirst : {true, false}) {
        SCOPED_TRACE(titleFirst ? "title first" : "recognition first");
        const std::string id = titleFirst ? "T1" : "T2";
        storeImageClip(id);
        auto title = titleFirst ? spawn(main, parts->annotations().retitleItem(id, std::string("Receipt")))
                                : JoinHandle<VelmoraItem>{};
        auto stored = spawn(main, recognition->updateItemWithOCR(id, ocr("total 12.50")));
        if (!titleFirst) title = spawn(main, parts->annotations().retitleItem(id, std::string("Receipt")));
        settle();
        ASSERT_TRUE(title.isDone() && stored.isDone());
        (void)title.result();
        const auto data = storedData(id);
        EXPECT_EQ(data.title, std::optional<std::string>("Receipt"));
        ASSERT_TRUE(data.ocrResult);
        EXPECT_EQ(data.ocrResult->recognizedText(), "total 12.50");
        EXPECT_EQ(held(id)->title, std::optional<std::string>("Receipt"));
        EXPECT_EQ(held(id)->preview.text, "\U0001F4C4 total 12.50...");
    }
}

TEST_F(ClipTextRecognitionTest, AClipThatHasGoneGetsNothing) {
    // Deleted before the result arrives, and deleted while the result waits
    // behind the clip's title edit.
    for (const bool whileWaiting : {false, true}) {
        SCOPED_TRACE(whileWaiting ? "deleted while waiting" : "deleted before");
        const std::string id = whileWaiting ? "G2" : "G1";
        storeImageClip(id);
        const VelmoraItem item = *held(id);
        JoinHandle<VelmoraItem> title;
        if (whileWaiting) {
            payloads.evictFromCaches(id); // the title edit reads the payload file off the main executor
            title = spawn(main, parts->annotations().retitleItem(id, std::string("Gone soon")));
        }
        if (!whileWaiting) (void)settled(parts->removal().deleteClip(item));
        auto stored = spawn(main, recognition->updateItemWithOCR(id, ocr("gone", {"label"})));
        if (whileWaiting) {
            main.runUntilIdle(); // the title edit is reading; the result waits for it
            ASSERT_FALSE(stored.isDone());
            spawn(main, parts->removal().deleteClip(item));
            main.runUntilIdle();
            ASSERT_FALSE(held(id));
        }
        settle();
        ASSERT_TRUE(stored.isDone());
        stored.result();
        EXPECT_FALSE(held(id));
        if (payloads.payloadIsStored(id)) {
            EXPECT_FALSE(storedData(id).ocrResult) << "a copy kept after deletion is left as it was";
        }
    }
    EXPECT_TRUE(indexed.empty());
}

// As the application does, payload files are written on a queue of their own: the rewrite of a
// picture's payload with its text is sealed there, after the writes asked before it, and the
// row shows the text once it has landed.
class ClipTextRecognitionOnAWriteQueueTest : public ClipTextRecognitionTest {
protected:
    void SetUp() override {
        ClipTextRecognitionTest::SetUp();
        payloads.setPayloadWriteExecutor(payloadWrites);
    }
    // Runs every executor but the payload write queue until none has work left.
    void settleHoldingTheWrites() {
        while (payloadQueue.runUntilIdle() + main.runUntilIdle() + writeQueue.runUntilIdle() +
                   storeQueue.runUntilIdle() + background.runUntilIdle() != 0) {
        }
    }
    void settleAll() {
        do {
            settle();
        } while (payloadWrites.runUntilIdle() != 0);
    }

    ManualExecutor payloadWrites{clock};
};

TEST_F(ClipTextRecognitionOnAWriteQueueTest, TheRewrittenPayloadIsSealedOnTheWriteQueueAndShownOnceWritten) {
    storeImageClip("W");
    // The seals before the payload's file is replaced are the payload's own (the row's follow).
    bool placed = false;
    payloads.setBeforeReplaceHookForTesting([&placed] { placed = true; });
    std::vector<Executor*> sealedOn;
    keys.onSeal = [&] {
        if (!placed) sealedOn.push_back(Executor::current());
    };
    // The payload is measured and encoded there too: the main executor encodes none of it.
    std::vector<Executor*> encodedOn;
    ClipboardData::setEncodingObserverForTesting([&encodedOn] { encodedOn.push_back(Executor::current()); });
    recognizer.result = ocr("Invoice 42", {"document"});
    auto stored = spawn(main, recognition->recognizeAndStoreText(Bytes{1, 2, 3}, "W"));
    settleHoldingTheWrites();
    ASSERT_FALSE(stored.isDone());
    EXPECT_TRUE(sealedOn.empty()) << "the payload was sealed before its write ran";
    EXPECT_EQ(held("W")->preview.text.find("Invoice"), std::string::npos) << "the row shows text not yet written";
    settleAll();
    ClipboardData::setEncodingObserverForTesting(nullptr);
    keys.onSeal = nullptr;
    payloads.setBeforeReplaceHookForTesting({});
    ASSERT_FALSE(encodedOn.empty());
    for (Executor* executor : encodedOn) EXPECT_NE(executor, &main) << "encoded on the main executor";
    ASSERT_TRUE(placed);
    ASSERT_TRUE(stored.isDone());
    stored.result();
    ASSERT_FALSE(sealedOn.empty());
    for (Executor* executor : sealedOn) EXPECT_EQ(executor, &payloadWrites) << "sealed off the payload write queue";
    EXPECT_EQ(storedData("W").ocrResult->recognizedText(), "Invoice 42");
    EXPECT_EQ(held("W")->preview.text, "\U0001F4C4 Invoice 42...");
    EXPECT_EQ(indexed, (std::vector<std::string>{"W: Invoice 42\ndocument"}));
}

TEST_F(ClipTextRecognitionOnAWriteQueueTest, AClipDeletedWhileItsRewriteWaitsToBeWrittenStaysGone) {
    storeImageClip("D");
    const VelmoraItem item = *held("D");
    recognizer.result = ocr("gone", {"label"});
    auto stored = spawn(main, recognition->recognizeAndStoreText(Bytes{1, 2, 3}, "D"));
    settleHoldingTheWrites();
    ASSERT_FALSE(stored.isDone());
    ASSERT_GT(payloadWrites.pendingCount(), 0U);
    auto removal = spawn(main, parts->removal().deleteClip(item));
    settleHoldingTheWrites();
    ASSERT_FALSE(held("D"));
    settleAll();
    ASSERT_TRUE(stored.isDone() && removal.isDone());
    stored.result();
    (void)removal.result();
    EXPECT_FALSE(held("D"));
    EXPECT_FALSE(payloads.payloadIsStored("D")) << "the rewrite put the deleted clip's payload back";
    EXPECT_TRUE(indexed.empty());
}

TEST_F(ClipTextRecognitionTest, PreviewCutsAtOneHundredCharacters) {
    ClipboardData data;
    data.image = Bytes{1};
    data.contentTypes = {ClipboardContentType::image};
    data.ocrResult = ocr(std::string(100, 'x'));
    EXPECT_EQ(ClipTextRecognition::createPreviewWithOCR(data, nullptr),
              (ClipboardPreview{"\U0001F4C4 " + std::string(100, 'x') + "...", false, ClipboardContentType::image, 1}));
    data.ocrResult = ocr(std::string(101, 'x'));
    EXPECT_TRUE(ClipTextRecognition::createPreviewWithOCR(data, nullptr).isTruncated);
    data.ocrResult = ocr("   ", {"cat"});
    EXPECT_EQ(ClipTextRecognition::createPreviewWithOCR(data, nullptr).text, "Image (1 byte)");
    EXPECT_TRUE(ClipTextRecognition::hasRecognizedContent(*data.ocrResult));
}

} // namespace
} // namespace velmora
