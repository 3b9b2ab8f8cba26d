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

// Recognition over the real payload store and encryption.
class ClipTextRecognitionTest : public testing::ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        ClipTextRecognition::Dependencies dependencies{.main = main, .concurrent = background, .recognizer = recognizer,
                                                       .storage = storage, .encryption = encryption};
        dependencies.holdsCapturedItem = [this](const std::string& id) { return held.count(id) > 0; };
        dependencies.screen = CaptureSecretScreen::live();
        dependencies.applyToItem = [this](const std::string& id, const ClipboardPreview& preview,
                                          const std::vector<std::string>& labels, bool secret) {
            applied.push_back({id, preview, labels, secret});
        };
        dependencies.indexText = [this](const std::string& text, const std::string&) { indexed.push_back(text); };
        recognition = std::make_unique<ClipTextRecognition>(std::move(dependencies));
    }

    void storeImageClip(const std::string& id, std::optional<std::string> note = std::nullopt) {
        ClipboardData data;
        data.image = Bytes{1, 2, 3};
        data.imageFormatRaw = "png";
        data.note = std::move(note);
        data.contentTypes = {ClipboardContentType::image};
        const auto json = data.encode();
        const auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        await(storage.performDirectWrite(sealed, id));
        held.insert(id);
    }
    ClipboardData storedData(const std::string& id) {
        const auto plain = encryption.decrypt(storage.readStoredPayload(id));
        return ClipboardData::decode(std::string(plain.begin(), plain.end()));
    }

    struct Applied {
        std::string id;
        ClipboardPreview preview;
        std::vector<std::string> labels;
        bool secret;
    };
    FakeRecognizer recognizer;
    std::set<std::string> held;
    std::vector<Applied> applied;
    std::vector<std::string> indexed;
    std::unique_ptr<ClipTextRecognition> recognition;
};

TEST_F(ClipTextRecognitionTest, WritesTheTextIntoThePayloadPreviewAndIndex) {
    storeImageClip("A");
    recognizer.result = ocr("  Invoice 42", {"document"});
    await(recognition->recognizeAndStoreText(Bytes{1, 2, 3}, "A"));
    EXPECT_EQ(storedData("A").ocrResult->recognizedText(), "  Invoice 42");
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].preview, (ClipboardPreview{"\U0001F4C4   Invoice 42...", false, ClipboardContentType::image}));
    EXPECT_EQ(applied[0].labels, (std::vector<std::string>{"document"}));
    EXPECT_EQ(indexed, (std::vector<std::string>{"  Invoice 42\ndocument"}));
}

TEST_F(ClipTextRecognitionTest, ASecretInThePictureIsFlaggedAndNeitherShownNorIndexed) {
    storeImageClip("S");
    recognizer.result = ocr("api token ghp_1234567890abcdefghijklmnopqrstuvwxYZ", {"screenshot"});
    await(recognition->recognizeAndStoreText(Bytes{1, 2, 3}, "S"));
    const auto stored = storedData("S");
    EXPECT_EQ(stored.hasSensitiveData, true);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_TRUE(applied[0].secret);
    EXPECT_EQ(applied[0].preview.text.find("ghp_"), std::string::npos);
    EXPECT_EQ(indexed, (std::vector<std::string>{"screenshot"}));
}

TEST_F(ClipTextRecognitionTest, AnEditMadeMeanwhileSurvivesAndAGoneClipGetsNothing) {
    storeImageClip("E");
    auto handle = spawn(main, recognition->updateItemWithOCR("E", ocr("receipt")));
    main.runUntilIdle();       // the rewrite is waiting on the concurrent executor
    background.runUntilIdle(); // ... has read the payload, and waits for the main executor

    // Meanwhile the clip is edited: its payload file is replaced (by a writer off this executor).
    SecureStorageManager editor{folder / "EncryptedData", writeQueue, background};
    ClipboardData edited;
    edited.image = Bytes{1, 2, 3};
    edited.note = "edited note";
    edited.contentTypes = {ClipboardContentType::image};
    const auto json = edited.encode();
    auto write = spawn(writeQueue, editor.performDirectWrite(
                                       encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size())), "E"));
    writeQueue.runUntilIdle();
    ASSERT_TRUE(write.isDone());
    runAll();
    handle.result();
    const auto stored = storedData("E");
    EXPECT_EQ(stored.note, "edited note");
    ASSERT_TRUE(stored.ocrResult);
    EXPECT_EQ(stored.ocrResult->recognizedText(), "receipt");

    storeImageClip("G");
    held.erase("G");
    await(recognition->updateItemWithOCR("G", ocr("gone")));
    EXPECT_FALSE(storedData("G").ocrResult);
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(ClipTextRecognitionTest, PreviewCutsAtOneHundredCharacters) {
    ClipboardData data;
    data.image = Bytes{1};
    data.contentTypes = {ClipboardContentType::image};
    data.ocrResult = ocr(std::string(100, 'x'));
    EXPECT_EQ(ClipTextRecognition::createPreviewWithOCR(data, nullptr),
              (ClipboardPreview{"\U0001F4C4 " + std::string(100, 'x') + "...", false, ClipboardContentType::image}));
    data.ocrResult = ocr(std::string(101, 'x'));
    EXPECT_TRUE(ClipTextRecognition::createPreviewWithOCR(data, nullptr).isTruncated);
    data.ocrResult = ocr("   ", {"cat"});
    EXPECT_EQ(ClipTextRecognition::createPreviewWithOCR(data, nullptr).text, "Image (1 byte)");
    EXPECT_TRUE(ClipTextRecognition::hasRecognizedContent(*data.ocrResult));
}

} // namespace
} // namespace velmora
