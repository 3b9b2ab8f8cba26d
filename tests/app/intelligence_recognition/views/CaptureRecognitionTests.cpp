/*
 * Sends a drawn picture through the whole path a copied image takes: pasteboard, ClipboardCapture,
 * text recognition with Tesseract, encrypted storage and the search index. The work is spread over
 * several queues that advance when settle() pumps them, so copyImage() has to return before a test
 * reads anything. The test then looks at the three ends of the path: the stored payload, the
 * preview in the history and the index metadata.
 */
#include "app/capture/CaptureHistory.hpp"
#include "app/capture/ClipboardCapture.hpp"
#include "app/intelligence/recognition/TextRecognitionManager.hpp"
#include "app/capture/TextRecognitionManagerCapture.hpp"
#include "app/intelligence/recognition/VisionTextRecognizer.hpp"
#include "app/search/SearchIndexService.hpp"
#include "app/search/SemanticEmbedder.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "app/intelligence/views/QtImageCodec.hpp"
#include "platform/vision/TesseractTextEngine.hpp"
#include "app/shell/assembly/HistoryPorts.hpp"
#include "tests/app/history/ManagerFixture.hpp"
#include "tests/app/intelligence_recognition/views/RenderedText.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// A copied picture on its way through capture, the recognition queue with the
// real Tesseract engine, the payload and the search index.
class CaptureRecognitionTest : public ManagerFixture {
protected:
    // Qt needs an application object before it can draw text with a font, which renderedTextPNG()
    // does.
    static void SetUpTestSuite() { ensureTestApplication(); }

    // The base fixture is set up first because the following lines use its manager and parts.
    void SetUp() override {
        ManagerFixture::SetUp();
        manager->setUnloadedHistoryRows({});
        captureHistory = HistoryPorts::captureHistory(*parts);
        // captureHistory is dereferenced here, so it has to be built before this struct is filled
        // in.
        ClipboardCapture::Dependencies dependencies{.main = main,
                                                    .concurrent = background,
                                                    .clock = clock,
                                                    .pasteboard = pasteboard,
                                                    .history = *captureHistory,
                                                    .removal = parts->removal(),
                                                    .encryption = encryption,
                                                    .storage = storage,
                                                    .notificationCenter = center,
                                                    .excludedApps = excludedApps,
                                                    .sensitiveApps = sensitiveApps,
                                                    .codec = &codec,
                                                    .settings = *settings,
                                                    .passwordRuleDefaults = *settings,
                                                    .screen = CaptureSecretScreen::live()};
        // Fixed answers, an available key and no account sync, keep the outcome independent of the
        // surroundings.
        dependencies.encryptionKeyAvailable = [] { return true; };
        dependencies.isAccountSyncEnabled = [] { return false; };
        ClipTextRecognition::Dependencies recognitionDependencies{.recognizer = captureRecognizer,
                                                                  .store = parts->recognizedText()};
        recognitionDependencies.screen = CaptureSecretScreen::live();
        recognitionDependencies.codec = &codec;
        // Indexing is spawned on main and may finish after this callback has returned, so the
        // inner lambda keeps its own copy of id. It lets the index ask whether the manager still
        // holds the item.
        recognitionDependencies.indexText = [this](const std::string& text, const std::string& id) {
            spawn(main, searchIndex->indexOCRText(text, id, [this, id] { return manager->holdsCapturedItem(id); }));
        };
        clipRecognition = std::make_unique<ClipTextRecognition>(std::move(recognitionDependencies));
        // This is a plain pointer; clipRecognition keeps ownership and has to outlive capture.
        dependencies.textRecognition = clipRecognition.get();
        capture = std::make_unique<ClipboardCapture>(std::move(dependencies));
    }
    void TearDown() override {
        // capture goes first, then the queues are drained while the members that leftover tasks
        // may refer to still exist.
        capture.reset();
        settle();
    }

    void settle() {
        // A task on one queue can post work to another, so one pass is not enough. Adding the
        // results, instead of joining them with ||, runs all five queues in each pass, and the
        // loop ends after a pass in which they all return zero.
        while (main.runUntilIdle() + background.runUntilIdle() + writeQueue.runUntilIdle() + storeQueue.runUntilIdle() +
                   recognitionQueue.runUntilIdle() != 0) {
        }
    }
    void copyImage(const Bytes& png) {
        pasteboard.simulateExternalCopy({{"image/png", png}}, {});
        // The test reports the change itself, then settles so that recognition and indexing are
        // finished on return.
        spawn(main, capture->processClipboardChange());
        settle();
    }
    // Reads back what was written to storage, so a check on it covers encryption and encoding as
    // well as recognition.
    ClipboardData storedData(const std::string& id) {
        const auto plain = encryption.decrypt(storage.readStoredPayload(id));
        return ClipboardData::decode(std::string(plain.begin(), plain.end()));
    }

    MemoryPasteboard pasteboard;
    QtImageCodec codec;
    ExcludedBundleIDFilter excludedApps{*settings};
    SensitiveAppList sensitiveApps{*settings, MonitoringPolicy::defaultSensitiveApps()};
    ManualExecutor recognitionQueue{clock};
    std::shared_ptr<VisionTextRecognizer> vision =
        std::make_shared<VisionTextRecognizer>(std::make_shared<TesseractTextEngine>(), clock);
    // The lambda holds its own shared pointer, so the recognizer lives as long as the function
    // that calls it.
    TextRecognitionManager recognition{
        [vision = vision](const Bytes& image, OCRCancellation& cancellation) { return vision->recognize(image, cancellation); },
        main, recognitionQueue};
    TextRecognitionManagerCapture captureRecognizer{recognition};
    SemanticEmbedder embedder{nullptr, 3, background};
    std::shared_ptr<SearchIndexService> searchIndex = std::make_shared<SearchIndexService>(embedder, main, background);
    // Declared before capture, because members are destroyed in reverse order and capture was
    // given a pointer to this one.
    std::unique_ptr<ClipTextRecognition> clipRecognition;
    std::unique_ptr<CaptureHistory> captureHistory;
    std::unique_ptr<ClipboardCapture> capture;
};

TEST_F(CaptureRecognitionTest, TheTextOfACopiedPictureIsStoredShownAndIndexed) {
    copyImage(renderedTextPNG(900, 200, {{"Invoice 4821 total due", 30, 60}}));
    ASSERT_EQ(manager->clipboardItems().size(), 1u);
    const auto item = manager->clipboardItems().front();

    const auto data = storedData(item.id);
    ASSERT_TRUE(data.ocrResult) << "the picture's text is in its payload";
    EXPECT_NE(lowercase(data.ocrResult->recognizedText()).find("invoice 4821 total due"), std::string::npos)
        << data.ocrResult->recognizedText();
    // rfind() with position 0 can match only at the start, so this asks whether the preview begins
    // with the page symbol and "Invoice", capital letter included.
    EXPECT_EQ(item.preview.text.rfind("\U0001F4C4 Invoice", 0), 0u) << item.preview.text;

    const auto indexed = searchIndex->getMetadata(item.id);
    ASSERT_TRUE(indexed && indexed->ocrText) << "the recognised text reaches the search index";
    EXPECT_TRUE(indexed->hasOCRData);
    // The number alone is enough here; the full wording was checked on the payload.
    EXPECT_NE(lowercase(*indexed->ocrText).find("4821"), std::string::npos);
}

} // namespace
} // namespace velmora::testing
