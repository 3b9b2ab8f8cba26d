#include "app/model/preview/ClipPreviewMaker.hpp"
#include "app/capture/CaptureDropPolicy.hpp"
#include "app/capture/CaptureHistory.hpp"
#include "app/capture/CapturePassPasteboard.hpp"
#include "app/capture/ClipboardCapture.hpp"
#include "app/history/CopyPayloadJournal.hpp"
#include "app/crypto/thumbnails/FileThumbnailStore.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/RecentlyDeletedBin.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "app/shell/assembly/HistoryPorts.hpp"
#include "tests/app/history/ManagerFixture.hpp"
#include "tests/support/LogCapture.hpp"
#include "CaptureTestBytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace velmora {
namespace {

// Renders every regular file as the same small "PNG".
class FakeRenderer : public ThumbnailRenderer {
public:
    std::optional<Bytes> renderPNG(const std::filesystem::path&, int, int) override {
        ++renders;
        return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
    }
    int renders = 0;
};

class FixedRecognizer : public TextRecognizer {
public:
    Task<std::optional<OCRResult>> recognizeText(Bytes image, std::string) override {
        images.push_back(std::move(image));
        if (!recognizes) co_return std::nullopt;
        co_return OCRResult("Quarterly chart", {}, 0.9f, std::nullopt, Date(0), {});
    }
    bool recognizes = true;
    // The pictures handed over, in order.
    std::vector<Bytes> images;
};

class FixedSizeCodec : public ImageCodec {
public:
    std::optional<PixelSize> pixelSize(const Bytes& image) const override {
        if (image.size() >= 3 && image[0] == 'P') return PixelSize{640, 480};
        return std::nullopt;
    }
    std::optional<PNGRecoding> recodeAsPNG(const Bytes& image) const override {
        const auto size = pixelSize(image);
        if (!size) return std::nullopt;
        return PNGRecoding{*size, std::nullopt};
    }
};

// The clipboard of these tests: `duringRead` runs once as the next read of a type begins,
// as another program copying while the pass reads.
class ClipboardUnderTest final : public Pasteboard {
public:
    std::int64_t changeCount() const override { return memory_.changeCount(); }
    // The owner is asked for its types once per copy, as the X clipboard asks for TARGETS once per owner.
    std::vector<std::string> types() const override {
        if (typesAskedAt_ != memory_.changeCount()) {
            typesAskedAt_ = memory_.changeCount();
            if (onOwnerAskedForTypes) onOwnerAskedForTypes();
        }
        return memory_.types();
    }
    AskedTypes typesAskedPatiently() const override {
        if (typesGoUnanswered) return {{}, true};
        return {types(), false};
    }
    std::optional<Bytes> data(std::string_view type) const override {
        if (auto changeUnderTheRead = std::exchange(duringRead, nullptr)) changeUnderTheRead();
        if (onRead) onRead(type);
        if (unreadable.contains(std::string(type))) return std::nullopt;
        return memory_.data(type);
    }
    std::int64_t clearContents() override { return memory_.clearContents(); }
    std::int64_t write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options = {}) override {
        return memory_.write(flavors, options);
    }
    bool contentIsFromThisProgram() const override { return memory_.contentIsFromThisProgram(); }
    bool setChangeListener(std::function<void()> listener) const override {
        return memory_.setChangeListener(std::move(listener));
    }
    std::int64_t simulateExternalCopy(const std::vector<PasteboardFlavor>& flavors,
                                      PasteboardWriteOptions options = {}) {
        return memory_.simulateExternalCopy(flavors, options);
    }
    mutable std::function<void()> duringRead;
    // Told of each read, by type.
    mutable std::function<void(std::string_view)> onRead;
    // Told as the owner is asked for the types of its copy.
    mutable std::function<void()> onOwnerAskedForTypes;
    // Types offered that cannot be read, as from an owner that sends them too slowly.
    std::set<std::string> unreadable;
    // An owner that never says what it offers (it hangs, or stands still answering another reader).
    bool typesGoUnanswered = false;

private:
    MemoryPasteboard memory_;
    mutable std::int64_t typesAskedAt_ = -1;
};

// The capture pass over a real clipboard manager, payload store and history database.
class ClipboardCaptureTest : public testing::ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        manager->setUnloadedHistoryRows({});
        captureHistory = HistoryPorts::captureHistory(*parts);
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
                                                    .screen = CaptureSecretScreen::live(),
                                                    .audit = &audit};
        dependencies.encryptionKeyAvailable = [this] { return keyAvailable; };
        dependencies.attemptAutomaticKeyRecovery = [this]() -> Task<bool> {
            ++recoveries;
            if (auto during = std::exchange(duringRecovery, nullptr)) during();
            co_return true; // reports success; the key stays unavailable unless the test makes it so
        };
        dependencies.frontmostApp = [this] { return front; };
        dependencies.ownApplicationID = "velmora";
        dependencies.contentValidation = [this](const ClipboardData&) -> Task<bool> {
            if (duringPreparation) co_await duringPreparation();
            co_return true;
        };
        dependencies.isAccountSyncEnabled = [] { return false; };
        dependencies.thumbnails = &thumbnails;
        ClipTextRecognition::Dependencies recognitionDependencies{.recognizer = recognizer,
                                                                  .store = parts->recognizedText()};
        recognition = std::make_unique<ClipTextRecognition>(std::move(recognitionDependencies));
        dependencies.textRecognition = recognition.get();
        dependencies.categoryRules = [this] { return CategoryRuleEngine::evaluableRules(categoryRules); };
        capture = std::make_unique<ClipboardCapture>(std::move(dependencies));
    }
    void TearDown() override {
        capture.reset();
        runAll();
    }

    // One copy by another application and the pass it starts.
    void copy(std::vector<PasteboardFlavor> flavors, PasteboardWriteOptions options = {}) {
        pasteboard.simulateExternalCopy(flavors, options);
        await(capture->processClipboardChange());
    }
    void copyText(std::string text) { copy({{"text/plain;charset=utf-8", bytesOf(text)}}); }
    std::string lastOutcome() const {
        const auto record = parts->copyOutcomes().lastCopyOutcome.get();
        return record ? record->outcome.description() : "none";
    }
    // What the history holds, by content.
    std::set<std::string> heldContents() const {
        std::set<std::string> held;
        for (const auto& item : manager->clipboardItems()) held.insert(item.content);
        return held;
    }
    // A script's copies `apart` from each other, each seen as it comes; the last one's text.
    std::string flood(int round, int copies, std::chrono::milliseconds apart) {
        std::string last;
        for (int i = 0; i < copies; ++i) {
            last = "round " + std::to_string(round) + ", flood copy " + std::to_string(i + 1);
            pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf(last)}});
            main.advance(apart);
            runAll();
        }
        return last;
    }

    class RecordingAudit : public SecurityAuditSink {
    public:
        void logSecurityEvent(const SecurityAuditEvent& event) override { events.push_back(event); }
        std::vector<SecurityAuditEvent> events;
    } audit;
    ClipboardUnderTest pasteboard;
    FixedSizeCodec codec;
    ExcludedBundleIDFilter excludedApps{*settings};
    SensitiveAppList sensitiveApps{*settings, MonitoringPolicy::defaultSensitiveApps()};
    bool keyAvailable = true;
    std::function<Task<void>()> duringPreparation;
    // A copy made while the one before it is prepared, once (see duringPreparation).
    std::function<void()> copyWhilePrepared;
    int recoveries = 0;
    // Run once, inside the next key recovery (what happens while the keyring is asked).
    std::function<void()> duringRecovery;
    std::optional<ActiveApplication> front;
    FakeRenderer renderer;
    FileThumbnailProvider provider{renderer, background, folder.path()};
    FileThumbnailStore thumbnails{provider, storage, [this](const EncryptedData& record) { return encryption.decrypt(record); },
                                  background};
    FixedRecognizer recognizer;
    std::unique_ptr<ClipTextRecognition> recognition;
    std::vector<CategoryRule> categoryRules;
    std::unique_ptr<CaptureHistory> captureHistory;
    std::unique_ptr<ClipboardCapture> capture;

    // Runs what the main executor holds with `onMain` set meanwhile, so a fake can tell where it was called.
    void runMainMarkingIt(bool& onMain) {
        onMain = true;
        main.runUntilIdle();
        onMain = false;
    }
    // Runs every executor until none has work left, `onMain` set while the main executor runs.
    void runAllMarkingTheMainExecutor(bool& onMain) {
        for (;;) {
            onMain = true;
            std::size_t ran = main.runUntilIdle();
            onMain = false;
            ran += background.runUntilIdle() + writeQueue.runUntilIdle() + storeQueue.runUntilIdle();
            if (ran == 0) break;
        }
    }
};

TEST_F(ClipboardCaptureTest, TheGatesInTheirOrder) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::vector<PasteboardFlavor> flavors;
        PasteboardWriteOptions options;
        std::string outcome;
        bool stored;
    };
    const std::string token = "ghp_1234567890abcdefghijklmnopqrstuvwxYZ";
    std::vector<Case> cases{
        {"paused", [&] { capture->pauseMonitoring({PauseReason::Kind::privacy, {}}); capture->ignoreNextCopyOnce(); },
         {{"text/plain;charset=utf-8", bytesOf("a paused copy")}}, {}, "skipped(paused)", false},
        {"ignore next copy", [&] { capture->resumeMonitoring(); },
         {{"text/plain;charset=utf-8", bytesOf("ignored once")}}, {}, "skipped(ignoreNextCopy)", false},
        {"captured after the ignored one", [] {}, {{"text/plain;charset=utf-8", bytesOf("kept copy")}}, {}, "saved(promoted: false)", true},
        {"key unavailable", [&] { keyAvailable = false; }, {{"text/plain;charset=utf-8", bytesOf("no key")}}, {},
         "failed(encryptionKeyUnavailable)", false},
        {"excluded application", [&] { keyAvailable = true; front = ActiveApplication{"KeePassXC", "org.keepassxc.KeePassXC", 7}; },
         {{"text/plain;charset=utf-8", bytesOf("vault")}}, {}, "skipped(dontSaveList)", false},
        {"sensitive application name", [&] { front = ActiveApplication{"My Banking App", "org.example.bank", 8}; },
         {{"text/plain;charset=utf-8", bytesOf("iban")}}, {}, "skipped(dontSaveList)", false},
        {"marked concealed", [&] { front.reset(); }, {{"text/plain;charset=utf-8", bytesOf("hidden")}},
         PasteboardWriteOptions{.concealed = true}, "skipped(markedBySourceApp)", false},
        {"browser password", [&] { front = ActiveApplication{"Firefox", "firefox", 9}; },
         {{"text/plain;charset=utf-8", bytesOf("Xy7$kL9!qRw2")}}, {}, "skipped(password)", false},
        {"labelled credential", [&] { front.reset(); }, {{"text/plain;charset=utf-8", bytesOf("password: Hunter2-Secret!")}}, {},
         "skipped(password)", false},
        {"secret under do-not-store", [&] { settings->set("secretRedactionPolicy", "doNotStore"); },
         {{"text/plain;charset=utf-8", bytesOf("token " + token)}}, {}, "skipped(secret)", false},
        {"short selection", [&] { settings->set("secretRedactionPolicy", "redactPreview"); },
         {{"text/plain;charset=utf-8", bytesOf("ab")}}, {}, "skipped(shortSelection)", false},
        {"duplicate", [] {}, {{"text/plain;charset=utf-8", bytesOf("kept copy")}}, {}, "saved(promoted: true)", false},
        {"image alone over the cap", [&] { settings->set("MaxImageSize", 1); },
         {{"image/png", Bytes(2 * 1024 * 1024, 'P')}}, {}, "failed(unreadable)", false},
        {"rapid copy", [&] { settings->set("ignoreRapidChanges", true); },
         {{"text/plain;charset=utf-8", bytesOf("too soon")}}, {}, "skipped(rapidCopy)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto before = manager->clipboardItems().size();
        copy(c.flavors, c.options);
        EXPECT_EQ(lastOutcome(), c.outcome);
        EXPECT_EQ(manager->clipboardItems().size(), before + (c.stored ? 1 : 0));
    }
    EXPECT_EQ(recoveries, 1);
    const auto& attempts = capture->captureAttempts();
    EXPECT_EQ(std::count_if(attempts.begin(), attempts.end(), [](const auto& a) { return a.dropped; }), 3)
        << "short, unreadable and rapid copies drop silently; the others are explained";
}

// A picture whose every form was left out unread is no copy kept, whatever handles and protocol
// targets its owner offers beside it (an X program's PIXMAP names a resource of its own connection,
// and would paste nothing): told as not saved, with no row; beside a text, only the text is kept.
TEST_F(ClipboardCaptureTest, ACopyWhosePictureWasLeftOutIsToldAsNotSavedAndMakesNoRow) {
    struct Case {
        std::string name;
        std::vector<PasteboardFlavor> beside;
        std::string outcome;
        std::optional<std::set<std::string>> keptTypes;
    };
    const std::vector<PasteboardFlavor> handles{{"PIXMAP", Bytes{0x2a, 0x00, 0x60, 0x01}},
                                                {"BITMAP", Bytes{0x2b, 0x00, 0x60, 0x01}},
                                                {"DRAWABLE", Bytes{0x2c, 0x00, 0x60, 0x01}},
                                                {"COLORMAP", Bytes{0x20, 0x00, 0x00, 0x00}},
                                                {"TIMESTAMP", Bytes{0x01, 0x02, 0x03, 0x04}},
                                                {"SAVE_TARGETS", Bytes{0x01}}};
    auto withText = handles;
    withText.push_back({"text/plain;charset=utf-8", bytesOf("the caption beside the photo")});
    const std::vector<Case> cases{
        {"handles only", handles, "failed(unreadable)", std::nullopt},
        {"handles and a text", withText, "saved(promoted: false)", std::set<std::string>{}},
    };
    pasteboard.unreadable = {"image/png", "image/bmp"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto flavors = c.beside;
        flavors.push_back({"image/png", Bytes(4096, 'P')});
        flavors.push_back({"image/bmp", Bytes(4096, 'B')});
        const auto before = manager->clipboardItems().size();
        copy(flavors);
        EXPECT_EQ(lastOutcome(), c.outcome);
        ASSERT_EQ(manager->clipboardItems().size(), before + (c.keptTypes ? 1 : 0));
        if (!c.keptTypes) continue;
        const auto& item = manager->clipboardItems().front();
        EXPECT_EQ(item.content, "the caption beside the photo");
        const auto payload = encryption.decrypt(await(storage.retrieve(item.id)));
        const auto stored = ClipboardData::decode(std::string(payload.begin(), payload.end()));
        std::set<std::string> custom;
        for (const auto& [type, bytes] : stored.customData) custom.insert(type);
        EXPECT_EQ(custom, *c.keptTypes) << "a handle or protocol target was kept as content";
        EXPECT_FALSE(stored.image) << "a picture that was not read is no picture";
    }
}

// A copy made while the encryption key is recovered for the copy before it: the earlier copy is
// told as not saved (the clipboard no longer holds it), and the newer one is read and kept once.
TEST_F(ClipboardCaptureTest, ACopyReplacedWhileTheKeyIsRecoveredIsToldAndTheNewerOneKept) {
    capture->startMonitoring();
    runAll();
    keyAvailable = false;
    duringRecovery = [this] {
        pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf("copied while the key came back")}});
        keyAvailable = true;
    };
    const auto before = manager->clipboardItems().size();
    std::vector<std::string> told;
    const auto telling = parts->copyOutcomes().lastCopyOutcome.subscribe(
        main, [&told](const std::optional<CopyOutcomeRecord>& record) {
            if (record) told.push_back(record->outcome.description());
        });
    copyText("copied while the key was away");
    runAll();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].starts_with("failed(")) << told[0];
    EXPECT_EQ(told[1], "saved(promoted: false)");
    ASSERT_EQ(manager->clipboardItems().size(), before + 1);
    EXPECT_EQ(manager->clipboardItems().front().content, "copied while the key came back");
}

// A copy whose owner never said what it offers was not read: it is told as not saved and makes no
// row; the next copy of a responsive owner is kept as ever.
TEST_F(ClipboardCaptureTest, ACopyWhoseOwnerNeverSaidWhatItOffersIsToldAsNotSaved) {
    pasteboard.typesGoUnanswered = true;
    const auto before = manager->clipboardItems().size();
    copy({{"image/png", Bytes(4096, 'P')}});
    EXPECT_EQ(lastOutcome(), "failed(unreadable)");
    EXPECT_EQ(manager->clipboardItems().size(), before);

    pasteboard.typesGoUnanswered = false;
    copy({{"text/plain;charset=utf-8", bytesOf("an answering owner's text")}});
    EXPECT_EQ(lastOutcome(), "saved(promoted: false)");
    ASSERT_EQ(manager->clipboardItems().size(), before + 1);
    EXPECT_EQ(manager->clipboardItems().front().content, "an answering owner's text");
}

// A picture's owner may take seconds to send it: the picture is read on the concurrent executor,
// never on the main one, and kept whole; the copy's text beside it is read as ever.
TEST_F(ClipboardCaptureTest, APictureIsReadAndSealedOffTheMainExecutorAndKeptWhole) {
    bool mainRunning = false;
    std::vector<std::pair<std::string, bool>> reads;
    pasteboard.onRead = [&](std::string_view type) { reads.emplace_back(std::string(type), mainRunning); };
    // As the application does: payload files are written on a serial queue of their own.
    storage.setPayloadWriteExecutor(writeQueue);
    // The seals before the payload's file is placed are the payload's own.
    bool placed = false;
    storage.setBeforeReplaceHookForTesting([&placed] { placed = true; });
    std::vector<bool> sealedOnMain;
    keys.onSeal = [&] {
        if (!placed) sealedOnMain.push_back(mainRunning);
    };
    const auto picture = bytesOf("\x89PNG a picture that takes its owner seconds to send");
    pasteboard.simulateExternalCopy({{"image/png", picture}, {"image/bmp", bytesOf("BM the same picture")}});
    auto pass = spawn(main, capture->processClipboardChange());
    runAllMarkingTheMainExecutor(mainRunning);
    pass.result();
    keys.onSeal = nullptr;
    storage.setBeforeReplaceHookForTesting({});
    ASSERT_TRUE(placed);
    ASSERT_FALSE(sealedOnMain.empty());
    EXPECT_EQ(std::count(sealedOnMain.begin(), sealedOnMain.end(), true), 0) << "the payload was sealed on the main executor";
    const auto picturesRead = std::count_if(reads.begin(), reads.end(), [](const auto& read) { return read.first == "image/png"; });
    EXPECT_EQ(picturesRead, 1) << "the picture was read more than once";
    for (const auto& [type, onMain] : reads) {
        if (type.starts_with("image/")) {
            EXPECT_FALSE(onMain) << type << " was read on the main executor";
        }
    }
    ASSERT_EQ(lastOutcome(), "saved(promoted: false)");
    const auto& item = manager->clipboardItems().front();
    const auto payload = encryption.decrypt(await(storage.retrieve(item.id)));
    EXPECT_EQ(ClipboardData::decode(std::string(payload.begin(), payload.end())).image, picture);
}

// An owner slow to tell what it offers (an X program answers TARGETS when it gets to it) is asked
// off the main executor, which goes on turning while the answer is pending; the copy is then
// read and kept as before.
TEST_F(ClipboardCaptureTest, AnOwnerSlowToTellItsTypesIsAskedOffTheMainExecutorWhichGoesOnMeanwhile) {
    bool mainRunning = false;
    std::vector<bool> askedOnMain;
    pasteboard.onOwnerAskedForTypes = [&] { askedOnMain.push_back(mainRunning); };
    const auto picture = bytesOf("\x89PNG a picture whose owner is busy");
    pasteboard.simulateExternalCopy({{"image/png", picture}, {"text/plain;charset=utf-8", bytesOf("a caption")}});
    auto pass = spawn(main, capture->processClipboardChange());
    bool turned = false;
    main.post([&turned] { turned = true; });
    runMainMarkingIt(mainRunning);
    EXPECT_TRUE(turned) << "the main executor turned while the owner's answer was pending";
    EXPECT_FALSE(pass.isDone());
    EXPECT_TRUE(manager->clipboardItems().empty());
    runAllMarkingTheMainExecutor(mainRunning);
    pass.result();
    ASSERT_FALSE(askedOnMain.empty());
    EXPECT_EQ(std::count(askedOnMain.begin(), askedOnMain.end(), true), 0) << "the owner was asked on the main executor";
    ASSERT_EQ(lastOutcome(), "saved(promoted: false)");
    const auto& item = manager->clipboardItems().front();
    const auto opened = encryption.decrypt(await(storage.retrieve(item.id)));
    const auto payload = ClipboardData::decode(std::string(opened.begin(), opened.end()));
    EXPECT_EQ(payload.image, picture);
    EXPECT_EQ(payload.text, "a caption");
}

// An owner slow to send its text (a busy program, one that hangs until its read times out) is read
// off the main executor, all of its copy: the text, the markup, its other formats and what tells
// whether it is concealed. The main executor goes on turning meanwhile, and the copy is then kept
// from what was read.
TEST_F(ClipboardCaptureTest, AnOwnerSlowToSendItsTextIsReadOffTheMainExecutorWhichGoesOnMeanwhile) {
    bool mainRunning = false;
    std::vector<std::pair<std::string, bool>> reads;
    pasteboard.onRead = [&](std::string_view type) { reads.emplace_back(std::string(type), mainRunning); };
    pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf("minutes of the meeting")},
                                     {"text/html", bytesOf("<p>minutes of the meeting</p>")},
                                     {"application/x-office-sheet", bytesOf("sheet")},
                                     {"x-kde-passwordManagerHint", bytesOf("public")}});
    auto pass = spawn(main, capture->processClipboardChange());
    bool turned = false;
    main.post([&turned] { turned = true; });
    runMainMarkingIt(mainRunning);
    EXPECT_TRUE(turned) << "the main executor turned while the owner's text was pending";
    EXPECT_FALSE(pass.isDone());
    EXPECT_TRUE(manager->clipboardItems().empty());
    runAllMarkingTheMainExecutor(mainRunning);
    pass.result();
    std::set<std::string> readTypes;
    for (const auto& [type, onMain] : reads) {
        readTypes.insert(type);
        EXPECT_FALSE(onMain) << type << " was read on the main executor";
    }
    EXPECT_TRUE(readTypes.contains("text/plain;charset=utf-8"));
    EXPECT_TRUE(readTypes.contains("x-kde-passwordManagerHint")) << "the concealment hint was not asked for";
    ASSERT_EQ(lastOutcome(), "saved(promoted: false)");
    const auto& item = manager->clipboardItems().front();
    const auto opened = encryption.decrypt(await(storage.retrieve(item.id)));
    const auto payload = ClipboardData::decode(std::string(opened.begin(), opened.end()));
    EXPECT_EQ(payload.text, "minutes of the meeting");
    EXPECT_EQ(payload.html, bytesOf("<p>minutes of the meeting</p>"));
    EXPECT_EQ(payload.customData.count("application/x-office-sheet"), 1u);
}

// A pass that ends after a newer one began (it was superseded while it wrote) lets go only of
// its own reading: the newer pass goes on reading from what it read.
TEST(CapturePassPasteboardTest, APassEndingAfterANewerOneLeavesTheNewerReadingHeld) {
    MemoryPasteboard clipboard;
    clipboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf("now")}});
    CapturePassPasteboard pass(clipboard);
    const auto older = pass.hold({{"image/png"}, false, false, {{"image/png", bytesOf("older")}}});
    const auto newer = pass.hold({{"text/html"}, false, false, {{"text/html", bytesOf("<b>newer</b>")}}});
    pass.release(older);
    EXPECT_EQ(pass.types(), (std::vector<std::string>{"text/html"}));
    EXPECT_EQ(pass.data("text/html"), bytesOf("<b>newer</b>"));
    EXPECT_EQ(pass.data("text/html"), std::nullopt) << "handed over, not held a second time";
    EXPECT_EQ(pass.data("image/png"), std::nullopt);
    pass.release(newer);
    EXPECT_EQ(pass.types(), clipboard.types()) << "with no pass under way the clipboard is asked";
    EXPECT_EQ(pass.data("text/plain;charset=utf-8"), bytesOf("now"));
    EXPECT_THROW(pass.write({{"text/plain", bytesOf("x")}}), PasteboardUnavailableError);
    EXPECT_EQ(clipboard.string("text/plain;charset=utf-8"), "now");
}

// A text another clipboard manager puts back offers the manager's own marker types beside it,
// with an owner mark that differs at every put-back: the clip it came from is promoted, as when
// a program copies the same text again, and no new row is saved.
TEST_F(ClipboardCaptureTest, ATextAnotherClipboardManagerPutsBackPromotesItsClip) {
    copyText("meeting notes for Tuesday");
    ASSERT_EQ(lastOutcome(), "saved(promoted: false)");
    ASSERT_EQ(manager->clipboardItems().size(), 1u);
    const std::string id = manager->clipboardItems().front().id;
    const std::int64_t uses = manager->clipboardItems().front().accessCount;
    copyText("another text");
    ASSERT_EQ(manager->clipboardItems().size(), 2u);

    for (int putBack = 1; putBack <= 2; ++putBack) {
        SCOPED_TRACE("put back " + std::to_string(putBack));
        front = ActiveApplication{"CopyQ", "com.github.hluk.copyq", 40 + putBack};
        copy({{"text/plain;charset=utf-8", bytesOf("meeting notes for Tuesday")},
              {"text/plain", bytesOf("meeting notes for Tuesday")},
              {"application/x-copyq-owner", bytesOf("copyq-session-" + std::to_string(1000 + putBack))},
              {"application/x-copyq-owner-window-title", bytesOf("CopyQ")}});
        EXPECT_EQ(lastOutcome(), "saved(promoted: true)");
        ASSERT_EQ(manager->clipboardItems().size(), 2u) << "no new row for the put-back";
        const auto& items = manager->clipboardItems();
        const auto kept = std::find_if(items.begin(), items.end(), [&](const VelmoraItem& item) { return item.id == id; });
        ASSERT_NE(kept, items.end());
        EXPECT_EQ(kept->accessCount, uses + putBack) << "the clip it came from is promoted";
        copyText("another text");
    }
}

// A copy is named in the copy journal before its payload file is placed and until its row has
// landed, so that a run killed in between leaves a file the next launch knows was never saved.
TEST_F(ClipboardCaptureTest, ACopyIsInTheJournalFromBeforeItsPayloadFileUntilItsRowLands) {
    const std::filesystem::path journal = CopyPayloadJournal::pathIn(folder.path());
    const auto journalText = [&journal] {
        std::ifstream in(journal, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::vector<std::string> namedAsTheFileWasPlaced;
    storage.setBeforeReplaceHookForTesting([&] { namedAsTheFileWasPlaced.push_back(journalText()); });
    copyText("the first copy kept");
    copyText("the second copy kept");
    storage.setBeforeReplaceHookForTesting({});
    ASSERT_EQ(manager->clipboardItems().size(), 2u) << lastOutcome();
    // Told apart by their text: two copies in the same clock tick may list in either order.
    const auto idOf = [&](const std::string& text) {
        for (const auto& item : manager->clipboardItems()) {
            if (item.content == text) return item.id;
        }
        return std::string();
    };
    const std::string first = idOf("the first copy kept");
    const std::string second = idOf("the second copy kept");
    ASSERT_FALSE(first.empty() || second.empty());
    ASSERT_EQ(namedAsTheFileWasPlaced.size(), 2u);
    EXPECT_TRUE(namedAsTheFileWasPlaced[0].ends_with(first + "\n")) << namedAsTheFileWasPlaced[0];
    EXPECT_TRUE(namedAsTheFileWasPlaced[1].ends_with(second + "\n")) << namedAsTheFileWasPlaced[1];
    const auto copies = parts->copyPayloadJournal();
    ASSERT_NE(copies, nullptr);
    EXPECT_FALSE(copies->inFlight(first));
    EXPECT_FALSE(copies->inFlight(second));
    const auto stored = storedIDs();
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), (std::set<std::string>{first, second}));

    // The launch's sweep keeps both files, their rows having landed, and empties the journal.
    EXPECT_EQ(await(parts->importFiling().sweepInterruptedImport()), 0u);
    EXPECT_TRUE(storage.payloadIsStored(first));
    EXPECT_TRUE(storage.payloadIsStored(second));
    EXPECT_EQ(journalText(), "");
}

// A journal that cannot be written (something else in its place) costs no copy.
TEST_F(ClipboardCaptureTest, ACopyIsKeptWhenTheJournalCannotBeWritten) {
    const std::filesystem::path journal = CopyPayloadJournal::pathIn(folder.path());
    ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
    copyText("kept without a journal");
    EXPECT_EQ(lastOutcome(), "saved(promoted: false)");
    ASSERT_EQ(manager->clipboardItems().size(), 1u);
    EXPECT_EQ(storedIDs(), std::vector<std::string>{manager->clipboardItems()[0].id});
}

TEST_F(ClipboardCaptureTest, EveryCaptureStepIsAClosedIntervalAndAPassThatStopsEarlyEndsItsOwn) {
    // The signpost lines of the capture track, as (name, kind, id).
    struct Event {
        std::string name;
        std::string kind;
        std::string id;
    };
    const auto eventsOf = [](const std::vector<std::string>& lines) {
        std::vector<Event> events;
        const std::regex form(R"(^(capture\.[a-z_]+) (begin|end) id=([0-9]+)$)");
        for (const auto& line : lines) {
            std::smatch match;
            if (std::regex_match(line, match, form)) events.push_back({match[1], match[2], match[3]});
        }
        return events;
    };
    // Each begin has one end of its id; the names begun, in order; the last event ends capture.process.
    const auto begunAndClosed = [](const std::vector<Event>& events) {
        std::vector<std::string> begun;
        std::map<std::string, int> open;
        for (const auto& event : events) {
            if (event.kind == "begin") {
                begun.push_back(event.name);
                ++open[event.id];
            } else {
                EXPECT_EQ(open[event.id]--, 1) << event.name << " ended without its begin";
            }
        }
        for (const auto& [id, count] : open) EXPECT_EQ(count, 0) << "interval " << id << " never ended";
        if (!events.empty()) {
            EXPECT_EQ(events.back().name + " " + events.back().kind, "capture.process end");
        }
        return begun;
    };
    Logger::setMinimumLevel(LogLevel::debug);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string text;
        std::vector<std::string> begun;
    };
    const std::vector<Case> cases{
        {"paused: the pass returns at once", [&] { capture->pauseMonitoring({PauseReason::Kind::privacy, {}}); },
         "a paused copy", {"capture.process"}},
        {"a new copy", [&] { capture->resumeMonitoring(); }, "a kept copy",
         {"capture.process", "capture.extract", "capture.hash", "capture.encode", "capture.validate",
          "capture.dedupe", "capture.store", "capture.finalize"}},
        {"a duplicate stops after the check", [] {}, "a kept copy",
         {"capture.process", "capture.extract", "capture.hash", "capture.encode", "capture.validate",
          "capture.dedupe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        testing::LogCapture log("Capture");
        copyText(c.text);
        runAll();
        EXPECT_EQ(begunAndClosed(eventsOf(log.lines())), c.begun);
    }
    Logger::setMinimumLevel(LogLevel::fault); // the fixture's level
}

// Copies a person makes are kept however many there are; a program flooding the
// clipboard gets a burst in, and the rest fail as rate limited, which the user is
// told as the copies' failure, not as copies lost to the capture filters.
TEST_F(ClipboardCaptureTest, CopiesAtAPersonsPaceAreKeptAndAFloodIsHeldBack) {
    for (int i = 0; i < 31; ++i) {
        clock.advance(1150ms);
        copyText("distinct copy number " + std::to_string(i));
        ASSERT_EQ(lastOutcome(), "saved(promoted: false)") << "copy " << i + 1;
    }
    EXPECT_EQ(manager->clipboardItems().size(), 31u);

    for (int i = 0; i < 1000; ++i) {
        clock.advance(2ms);
        copyText("flood number " + std::to_string(i));
    }
    EXPECT_EQ(lastOutcome(), "failed(rateLimited)");
    EXPECT_LE(manager->clipboardItems().size(), 31u + 10u);
    EXPECT_FALSE(CaptureDropPolicy::silentDropRun(capture->captureAttempts(), Date::fromTimePoint(clock.wallNow())))
        << "a refusal the user is told of is no silent drop";
}

// Copies a script makes faster than the rate limit lets through: the copy the clipboard
// holds when they stop is read once the hold ends, whoever made the copies before.
TEST_F(ClipboardCaptureTest, TheLastCopyOfABurstIsKeptOnceTheHoldEnds) {
    struct Case {
        std::string name;
        int copies;
        std::chrono::milliseconds apart;
    };
    const std::vector<Case> cases{
        {"20 copies 0.1 s apart", 20, 100ms},
        {"200 copies 10 ms apart", 200, 10ms},
    };
    capture->startMonitoring();
    runAll();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parts->copyOutcomes().acknowledgeCopyFailure();
        std::string last;
        for (int i = 0; i < c.copies; ++i) {
            last = c.name + ", copy " + std::to_string(i + 1);
            pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf(last)}});
            main.advance(c.apart);
            runAll();
        }
        ASSERT_EQ(lastOutcome(), "failed(rateLimited)") << "the burst is held back";
        main.advance(60s);
        runAll();
        ASSERT_FALSE(manager->clipboardItems().empty());
        EXPECT_EQ(manager->clipboardItems().front().content, last);
        EXPECT_EQ(lastOutcome(), "saved(promoted: false)");
        // The copies the banner tells of as not saved are those of the burst missing from the history.
        const auto kept = std::count_if(manager->clipboardItems().begin(), manager->clipboardItems().end(),
                                        [&c](const VelmoraItem& item) { return item.content.starts_with(c.name); });
        EXPECT_EQ(parts->copyOutcomes().earlierCopiesNotSaved(), std::optional<std::int64_t>(c.copies - kept));
    }
    // Our own write that follows a hold is not taken for a copy when the hold ends.
    for (int i = 0; i < 20; ++i) {
        pasteboard.simulateExternalCopy(
            {{"text/plain;charset=utf-8", bytesOf("before our write " + std::to_string(i))}});
        main.advance(10ms);
        runAll();
    }
    ASSERT_EQ(lastOutcome(), "failed(rateLimited)");
    capture->adoptOwnPasteboardWrite(pasteboard.write({{"text/plain;charset=utf-8", bytesOf("written back by us")}}));
    main.advance(60s);
    runAll();
    for (const auto& item : manager->clipboardItems()) EXPECT_NE(item.content, "written back by us");
}

// A copy replaced by a newer one before its pass could keep it (a picture its owner was still
// encoding when a text was copied 3 s later, a copy still being prepared) is told as not saved, and
// the newer copy is read and kept, even when no newer change is handed on. One replaced at a flood's
// pace is one of too many copies in a short time.
TEST_F(ClipboardCaptureTest, ACopyReplacedBeforeItsPassKeptItIsToldAsNotSavedAndTheNewerOneKept) {
    struct Case {
        std::string name;
        std::vector<PasteboardFlavor> replaced;
        bool underTheRead; // else while it is prepared
        std::chrono::milliseconds replacedAfter;
        CopyFailure told;
    };
    const std::vector<Case> cases{
        {"a picture replaced while its owner sends it", {{"image/png", Bytes(4096, 'P')}}, true, 3s,
         CopyFailure::unreadable},
        {"a text replaced while it is prepared", {{"text/plain;charset=utf-8", bytesOf("the first text")}}, false, 2s,
         CopyFailure::unreadable},
        {"a text replaced at a flood's pace", {{"text/plain;charset=utf-8", bytesOf("a script's text")}}, true, 5ms,
         CopyFailure::rateLimited},
    };
    capture->startMonitoring();
    runAll();
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parts->copyOutcomes().acknowledgeCopyFailure();
        const std::string newer = "the text copied after it, round " + std::to_string(++round);
        const auto copyTheNewer = [this, newer, after = c.replacedAfter] {
            clock.advance(after);
            pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf(newer)}});
        };
        if (c.underTheRead) {
            pasteboard.duringRead = copyTheNewer;
        } else {
            copyWhilePrepared = copyTheNewer;
            duringPreparation = [this]() -> Task<void> {
                // Once: the newer copy's own preparation finds nothing to do.
                if (auto copyIt = std::exchange(copyWhilePrepared, nullptr)) {
                    copyIt();
                    capture->handleClipboardChange();
                }
                co_return;
            };
        }
        const auto before = manager->clipboardItems().size();
        pasteboard.simulateExternalCopy(c.replaced);
        main.advance(100ms);
        runAll();
        main.advance(100ms);
        runAll();
        EXPECT_FALSE(pasteboard.duringRead);
        EXPECT_FALSE(copyWhilePrepared);
        ASSERT_EQ(manager->clipboardItems().size(), before + 1);
        EXPECT_EQ(manager->clipboardItems().front().content, newer);
        EXPECT_EQ(lastOutcome(), "saved(promoted: false)");
        EXPECT_EQ(parts->copyOutcomes().unseenCopyFailure.get(), std::optional(c.told))
            << "the replaced copy is told as not saved";
        EXPECT_EQ(parts->copyOutcomes().earlierCopiesNotSaved(), std::optional<std::int64_t>(1));
        duringPreparation = nullptr;
        main.advance(2s); // apart from the next round, so neither is taken for a flood
        runAll();
    }
}

// A script flooding the clipboard into a limited history: its copies take the free places
// and then each other's, never the place of a clip the user kept before, its first copies
// (listed only once the pace showed whether they were a flood's) included. Its very first, which
// came at a person's pace after the user's last, is taken as any copy is; with no place of the
// flood's to take, the copy it ended on is held back like the rest.
TEST_F(ClipboardCaptureTest, AFloodOfCopiesNeverPushesOutTheClipsKeptBeforeIt) {
    struct Case {
        std::string name;
        int kept;
        int flood;
        std::chrono::milliseconds apart;
        // Whether the copy the flood ended on is kept (in a place of the flood's).
        bool lastKept;
    };
    const std::vector<Case> cases{
        {"1,000 changes in 6 s, 5 places free", 45, 1000, 6ms, true},
        {"20 changes 0.1 s apart, 5 places free", 45, 20, 100ms, true},
        {"20 changes 0.1 s apart, 1 place free", 49, 20, 100ms, false},
    };
    settings->set("maxHistoryItems", 50);
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture->stopMonitoring();
        await(parts->removal().clearHistory(false));
        runAll();
        ++round;
        std::vector<std::string> kept;
        for (int i = 0; i < c.kept; ++i) {
            clock.advance(1150ms);
            kept.push_back("round " + std::to_string(round) + ", the user's clip " + std::to_string(i + 1));
            copyText(kept.back());
        }
        ASSERT_EQ(manager->clipboardItems().size(), static_cast<std::size_t>(c.kept));
        clock.advance(1150ms);
        capture->startMonitoring();
        runAll();
        const std::string last = flood(round, c.flood, c.apart);
        main.advance(60s);
        runAll();
        const std::set<std::string> held = heldContents();
        for (const std::string& clip : kept) EXPECT_TRUE(held.contains(clip)) << clip << " was pushed out";
        EXPECT_EQ(manager->clipboardItems().size(), 50u) << "the flood took the free places";
        EXPECT_EQ(manager->clipboardItems().front().content == last, c.lastKept) << "the copy the flood ended on";
    }
    // A copy at a person's pace after the flood takes the oldest place, as ever.
    clock.advance(5s);
    copyText("a person's copy after the flood");
    EXPECT_EQ(manager->clipboardItems().size(), 50u);
    const std::set<std::string> held = heldContents();
    EXPECT_FALSE(held.contains("round 3, the user's clip 1"));
    EXPECT_TRUE(held.contains("round 3, the user's clip 2"));
}

// The user's last copies come at a person's pace, and a script floods the clipboard soon
// after the last of them: the flood starts where the changes quicken, so the copies before it
// are the user's, and in a full history the flood takes only the free places and its own.
TEST_F(ClipboardCaptureTest, AFloodSoonAfterCopiesAtAPersonsPaceTakesNoneOfTheirPlaces) {
    struct Case {
        std::string name;
        std::chrono::milliseconds afterTheLastCopy;
    };
    const std::vector<Case> cases{
        {"the flood starts 5 ms after the user's last copy", 5ms},
        {"the flood starts 0.3 s after the user's last copy", 300ms},
    };
    settings->set("maxHistoryItems", 40);
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture->stopMonitoring();
        await(parts->removal().clearHistory(false));
        // Apart from the round before by more than a flood's reach.
        main.advance(2min);
        runAll();
        capture->startMonitoring();
        runAll();
        ++round;
        std::vector<std::string> kept;
        for (int i = 0; i < 35; ++i) {
            if (i > 0) main.advance(600ms);
            kept.push_back("round " + std::to_string(round) + ", the user's clip " + std::to_string(i + 1));
            pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf(kept.back())}});
            runAll();
            ASSERT_EQ(lastOutcome(), "saved(promoted: false)") << kept.back();
        }
        main.advance(c.afterTheLastCopy);
        const std::string last = flood(round, 1000, 6ms);
        main.advance(60s);
        runAll();
        const std::set<std::string> held = heldContents();
        for (const std::string& clip : kept) EXPECT_TRUE(held.contains(clip)) << clip << " was pushed out";
        EXPECT_EQ(manager->clipboardItems().size(), 40u) << "the flood took the free places";
        EXPECT_EQ(manager->clipboardItems().front().content, last) << "the copy the flood ended on is kept";
    }
}

// The same flood on a slow disk: its copies are listed while the ones before them are still
// being saved, and a script that pauses starts a new flood a few seconds after the last. Its
// copies still take only the free places and each other's: once the flood is recognised, none
// pushes out a clip the user kept before it, and a copy with no place of the flood's to take is
// held back (told as rate limited, its payload file gone), not kept at a user clip's cost.
TEST_F(ClipboardCaptureTest, AFloodWhoseSavesLagOrThatPausesTakesOnlyItsOwnPlaces) {
    settings->set("maxHistoryItems", 40);
    std::vector<std::string> kept;
    for (int i = 0; i < 35; ++i) {
        clock.advance(1150ms);
        kept.push_back("the user's clip " + std::to_string(i + 1));
        copyText(kept.back());
    }
    clock.advance(1150ms);
    capture->startMonitoring();
    runAll();
    // Everything but the history database's queue, which catches up every tenth copy.
    const auto runAllButTheStore = [this] {
        for (;;) {
            std::size_t ran = main.runUntilIdle();
            ran += background.runUntilIdle();
            ran += writeQueue.runUntilIdle();
            if (ran == 0) return;
        }
    };
    int made = 0;
    for (int burst = 0; burst < 3; ++burst) {
        for (int i = 0; i < 100; ++i) {
            pasteboard.simulateExternalCopy(
                {{"text/plain;charset=utf-8", bytesOf("flood copy " + std::to_string(++made))}});
            main.advance(10ms);
            runAllButTheStore();
            if (made % 10 == 0) runAll();
        }
        // The script pauses: the next burst is a flood of its own, seconds after this one.
        main.advance(3s);
        runAll();
    }
    main.advance(60s);
    runAll();
    const std::set<std::string> held = heldContents();
    for (const std::string& clip : kept) EXPECT_TRUE(held.contains(clip)) << clip << " was pushed out";
    EXPECT_EQ(manager->clipboardItems().size(), 40u) << "the flood took the free places";
    EXPECT_EQ(manager->clipboardItems().front().content, "flood copy " + std::to_string(made))
        << "the copy the flood ended on is kept";
    // Each payload file left is a listed clip's or one of Recently Deleted's (the flood's copies that
    // gave way): none is left of a copy held back.
    std::set<std::string> owned;
    for (const auto& item : manager->clipboardItems()) owned.insert(item.id);
    for (const auto& row : parts->recentlyDeletedBin().rows.get()) {
        owned.insert(std::string(row.metadata.id.unpacked().view()));
    }
    for (const auto& entry : std::filesystem::directory_iterator(storage.encryptedDataDirectory())) {
        if (entry.path().extension() != ".enc") continue;
        EXPECT_TRUE(owned.contains(entry.path().stem().string())) << entry.path().filename() << " is left over";
    }
}

// A history the user has filled (100 copies into a limit of 40), then a script's flood that a
// busy program sees late: each look finds the clipboard changed several times since the one before,
// the looks come a third of a second or more apart and the saves lag. The changes it never saw one
// by one count for the flood, so it is known at its second look, from its first change; its first
// look's copy waited to be listed until then, and no copy of the flood finds a place of its own to
// take: the user's last 40 clips are all kept.
TEST_F(ClipboardCaptureTest, AFloodSeenLateIntoAFullHistoryIsKnownByTheChangesItMissed) {
    struct Case {
        std::string name;
        int changesPerLook;
        std::chrono::milliseconds betweenLooks;
    };
    const std::vector<Case> cases{
        {"three changes a look, looks 0.3 s apart", 3, 300ms},
        {"four changes a look, looks 0.45 s apart", 4, 450ms},
    };
    settings->set("maxHistoryItems", 40);
    // Everything but the history database's queue, which catches up after every fourth look.
    const auto runAllButTheStore = [this] {
        for (;;) {
            std::size_t ran = main.runUntilIdle();
            ran += background.runUntilIdle();
            ran += writeQueue.runUntilIdle();
            if (ran == 0) return;
        }
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture->stopMonitoring();
        await(parts->removal().clearHistory(false));
        main.advance(2min); // apart from the round before by more than a flood's reach
        runAll();
        ++round;
        std::vector<std::string> kept;
        for (int i = 0; i < 100; ++i) {
            clock.advance(1150ms);
            kept.push_back("round " + std::to_string(round) + ", the user's clip " + std::to_string(i + 1));
            copyText(kept.back());
        }
        ASSERT_EQ(manager->clipboardItems().size(), 40u);
        capture->startMonitoring();
        runAll();
        main.advance(1150ms);
        int made = 0;
        for (int look = 0; look < 60; ++look) {
            for (int i = 0; i < c.changesPerLook; ++i) {
                pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8",
                                                  bytesOf("round " + std::to_string(round) + ", flood copy " +
                                                          std::to_string(++made))}});
            }
            runAllButTheStore();
            if (look % 4 == 3) runAll();
            main.advance(c.betweenLooks);
        }
        main.advance(60s);
        runAll();
        const std::set<std::string> held = heldContents();
        for (int i = 60; i < 100; ++i) {
            EXPECT_TRUE(held.contains(kept[static_cast<std::size_t>(i)])) << kept[static_cast<std::size_t>(i)] << " was pushed out";
        }
        EXPECT_EQ(manager->clipboardItems().size(), 40u);
        EXPECT_EQ(parts->copyOutcomes().unseenCopyFailure.get(), std::optional(CopyFailure::rateLimited))
            << "the flood's copies are told as held back";
    }
}

// Which clips the item cap pushed out, and by which copy, is recorded: once a flood is known, the
// clips kept before it that its copies pushed out (a script that paused and resumed: its first copy
// after the pause is listed before the flood is known to go on) are counted for the notice. A flood that pushes out only its own copies, and a copy at
// a person's pace that pushes out the oldest clip, count none.
TEST_F(ClipboardCaptureTest, TheClipsAFloodPushedOutThatWereNotItsOwnAreCounted) {
    struct Case {
        std::string name;
        int kept;
        // The script's bursts, 3 s apart; none for a person's copy.
        int bursts;
        bool pushesOutKeptClips;
    };
    const std::vector<Case> cases{
        {"a flood into a full history that pauses and resumes", 100, 2, true},
        {"a flood into free places and its own", 35, 2, false},
        {"a person's copy into a full history", 100, 0, false},
    };
    settings->set("maxHistoryItems", 40);
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture->stopMonitoring();
        await(parts->removal().clearHistory(false));
        main.advance(2min); // apart from the round before by more than a flood's reach
        runAll();
        ++round;
        for (int i = 0; i < c.kept; ++i) {
            clock.advance(1150ms);
            copyText("round " + std::to_string(round) + ", the user's clip " + std::to_string(i + 1));
        }
        std::map<std::string, std::string> keptIDs; // content -> id
        for (const auto& item : manager->clipboardItems()) keptIDs[item.content] = item.id;
        // The script's first copy comes at its pace right after the user's last one.
        capture->startMonitoring();
        runAll();
        for (int burst = 0; burst < c.bursts; ++burst) {
            (void)flood(round * 10 + burst, 200, 10ms);
            main.advance(3s);
            runAll();
        }
        if (c.bursts == 0) {
            main.advance(5s);
            pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf("a person's copy")}});
            runAll();
        }
        main.advance(60s);
        runAll();
        const std::set<std::string> held = heldContents();
        std::vector<std::string> goneIDs;
        for (const auto& [content, id] : keptIDs) {
            if (!held.contains(content)) goneIDs.push_back(id);
        }
        const auto told = parts->copyOutcomes().clipsPushedOutByAFlood();
        if (!c.pushesOutKeptClips) {
            EXPECT_EQ(told.value_or(ClipsPushedOutByAFlood{}).count, 0) << "told as pushed out by a flood; gone: " << goneIDs.size();
            if (c.bursts == 0) {
                EXPECT_EQ(goneIDs.size(), 1u) << "the person's copy pushed out the oldest clip";
            }
            continue;
        }
        ASSERT_FALSE(goneIDs.empty()) << "the resumed flood pushed out none of the clips kept before it";
        ASSERT_TRUE(told.has_value()) << goneIDs.size() << " clips kept before the flood are gone, untold";
        EXPECT_EQ(told->count, static_cast<std::int64_t>(goneIDs.size()));
        EXPECT_EQ(parts->copyOutcomes().unseenCopyFailure.get(), std::optional(CopyFailure::rateLimited));
    }
}

TEST_F(ClipboardCaptureTest, BuildsASealedClipWithItsSourcePreviewAndRules) {
    settings->set("captureRuleTrimWhitespace", true);
    capture->setupActiveAppMonitoring(ActiveApplication{"Text Editor", "org.gnome.TextEditor", 3});
    copyText("  notes for the meeting \n");
    ASSERT_EQ(manager->clipboardItems().size(), 1u);
    const auto item = manager->clipboardItems().front();
    EXPECT_EQ(item.content, "notes for the meeting");
    EXPECT_EQ(item.preview, (ClipboardPreview{"notes for the meeting", false, ClipboardContentType::text}));
    EXPECT_EQ(item.metadata->sourceApplication, "Text Editor");
    EXPECT_EQ(item.metadata->sourceBundleIdentifier, "org.gnome.TextEditor");
    EXPECT_EQ(item.metadata->hasSensitiveData, false);
    EXPECT_EQ(item.id.size(), 36u);
    EXPECT_TRUE(hasPayload(item.id));
    const auto sealed = await(storage.retrieve(item.id));
    const auto payload = encryption.decrypt(sealed);
    const auto stored = ClipboardData::decode(std::string(payload.begin(), payload.end()));
    EXPECT_EQ(stored.text, "notes for the meeting");
    EXPECT_EQ(stored.copiedFromBrowser.wrappedValue(), false);
    // The row's date is in the payload too, for a row lost with history.sqlite to come back with it.
    EXPECT_EQ(stored.capturedAt, std::optional(item.timestamp));
    EXPECT_EQ(item.size, static_cast<std::int64_t>(payload.size()));

    // A secret is kept (the default policy only masks it), flagged in payload and metadata.
    clock.advance(1s);
    copyText("deploy token ghp_1234567890abcdefghijklmnopqrstuvwxYZ");
    const auto secret = manager->clipboardItems().front();
    EXPECT_EQ(secret.metadata->hasSensitiveData, true);
    const auto secretPayload = encryption.decrypt(await(storage.retrieve(secret.id)));
    EXPECT_EQ(ClipboardData::decode(std::string(secretPayload.begin(), secretPayload.end())).hasSensitiveData, true);

    clock.advance(1s);
    copy({{"image/png", bytesOf("PNG-bytes")}});
    const auto image = manager->clipboardItems().front();
    // By the time the pass is over, the text recognised in the picture is its preview.
    EXPECT_EQ(image.preview.text, "\U0001F4C4 Quarterly chart...");
    const auto imagePayload = encryption.decrypt(await(storage.retrieve(image.id)));
    const auto imageData = ClipboardData::decode(std::string(imagePayload.begin(), imagePayload.end()));
    ASSERT_TRUE(imageData.ocrResult) << "the picture's text is recognised after the capture";
    EXPECT_EQ(imageData.ocrResult->recognizedText(), "Quarterly chart");
    // Recognition and the payload both get the picture whole.
    EXPECT_EQ(imageData.image, bytesOf("PNG-bytes"));
    EXPECT_EQ(recognizer.images, std::vector<Bytes>{bytesOf("PNG-bytes")});
}

// The user's rules file a copy as it is made: the first matching rule names the
// clip's rule category (kept in its payload), the first that reads no content
// its record's category. A secret is filed by no rule.
// Only a copy this program wrote itself (a text field of its own, say) carries its name; another
// program's copy made while one of its windows is in front has no source at all.
TEST_F(ClipboardCaptureTest, OurNameGoesOnlyOnCopiesWeWroteOurselves) {
    struct Case {
        ActiveApplication inFront;
        bool writtenByUs;
        std::optional<std::string> name;
        std::optional<std::string> bundleID;
    };
    const Case cases[] = {
        {{"Velmora", "velmora", 7}, false, std::nullopt, std::nullopt},
        {{"Velmora", "velmora", 7}, true, "Velmora", "velmora"},
        {{"Text Editor", "org.gnome.TextEditor", 3}, false, "Text Editor", "org.gnome.TextEditor"},
    };
    int copies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.inFront.bundleID + (c.writtenByUs ? " wrote it" : " was in front"));
        capture->setupActiveAppMonitoring(c.inFront);
        const std::string text = "copy number " + std::to_string(++copies);
        const std::vector<PasteboardFlavor> flavors{{"text/plain;charset=utf-8", bytesOf(text)}};
        if (c.writtenByUs) {
            pasteboard.write(flavors);
        } else {
            pasteboard.simulateExternalCopy(flavors);
        }
        await(capture->processClipboardChange());
        const auto items = manager->clipboardItems();
        ASSERT_EQ(items.size(), static_cast<std::size_t>(copies));
        const auto item = std::find_if(items.begin(), items.end(), [&](const VelmoraItem& i) { return i.content == text; });
        ASSERT_NE(item, items.end());
        EXPECT_EQ(item->metadata->sourceApplication, c.name);
        EXPECT_EQ(item->metadata->sourceBundleIdentifier, c.bundleID);
    }
}

TEST_F(ClipboardCaptureTest, CategoryRulesFileEachCopyAsItIsMade) {
    auto rule = [](std::string query, std::string category) {
        CategoryRule made;
        made.name = category;
        made.query = std::move(query);
        made.category = std::move(category);
        made.isEnabled = true;
        return made;
    };
    categoryRules = {rule("invoice", "Billing"), rule("from:\"Text Editor\"", "Drafts"),
                     rule("from:Terminal", "Other")};
    struct Case {
        std::string name;
        std::string app;
        std::string text;
        std::optional<std::string> ruleCategory;
        std::optional<std::string> recordCategory;
    };
    const std::vector<Case> cases{
        {"free text first, the application's rule for the record", "Text Editor", "invoice 42 for March", "Billing",
         "Drafts"},
        {"only the application's rule", "Text Editor", "plain words", "Drafts", "Drafts"},
        {"only the free text", "Calculator", "the invoice total", "Billing", std::nullopt},
        {"no rule", "Calculator", "12 * 7", std::nullopt, std::nullopt},
        {"a rule filing into Other never matches", "Terminal", "ls -la", std::nullopt, std::nullopt},
        {"a secret is filed by no rule", "Text Editor", "invoice ghp_1234567890abcdefghijklmnopqrstuvwxYZ",
         std::nullopt, std::nullopt},
    };
    int pid = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture->setupActiveAppMonitoring(ActiveApplication{c.app, "org.example." + std::to_string(pid), pid});
        ++pid;
        clock.advance(2s);
        copyText(c.text);
        const VelmoraItem item = manager->clipboardItems().front();
        ASSERT_EQ(item.content, c.text);
        EXPECT_EQ(item.contentRuleCategory, c.ruleCategory);
        EXPECT_EQ(item.metadata->category, c.recordCategory);
        const auto payload = encryption.decrypt(await(storage.retrieve(item.id)));
        const ClipboardData stored = ClipboardData::decode(std::string(payload.begin(), payload.end()));
        EXPECT_EQ(stored.contentRuleCategory.label(), c.ruleCategory);
        EXPECT_EQ(stored.capturedAt, std::optional(item.timestamp));
        EXPECT_EQ(item.size, static_cast<std::int64_t>(payload.size()));
    }
}

// A large picture is sealed and written a piece at a time: the file holds the
// record's text, the payload opens to the clip's full JSON text, and the clip's
// size is that text's length.
TEST_F(ClipboardCaptureTest, ALargePictureIsStoredAsItsWholeRecordText) {
    recognizer.recognizes = false;
    Bytes png(600 * 1024 + 1);
    for (std::size_t i = 0; i < png.size(); ++i) png[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    png[0] = 'P';
    copy({{"image/png", png}});
    ASSERT_EQ(manager->clipboardItems().size(), 1u);
    const auto item = manager->clipboardItems().front();

    const EncryptedData record = storage.readStoredPayload(item.id);
    const Bytes file = Files::readFile(storage.encryptedDataDirectory() / (item.id + ".enc"), UINT64_MAX);
    EXPECT_TRUE(std::string(file.begin(), file.end()) == record.encode()) << "the file differs from its record's text";
    const Bytes payload = encryption.decrypt(record);
    const std::string text(payload.begin(), payload.end());
    const ClipboardData stored = ClipboardData::decode(text);
    EXPECT_EQ(stored.image, png);
    EXPECT_TRUE(stored.encode() == text) << "the payload is not a record's whole text";
    EXPECT_EQ(item.size, static_cast<std::int64_t>(payload.size()));
    EXPECT_EQ(item.preview.type, ClipboardContentType::image);
}

// A picture's title names its dimensions and its own byte count (the stored record, which
// carries the picture as text, is larger); a restart reads the clip back with the same
// title and the same stored size.
TEST_F(ClipboardCaptureTest, APictureKeepsItsTitleAndItsSizeAcrossARestart) {
    recognizer.recognizes = false;
    Bytes png(1400, 7);
    png[0] = 'P';
    copy({{"image/png", png}});
    ASSERT_EQ(manager->clipboardItems().size(), 1u);
    const VelmoraItem captured = manager->clipboardItems().front();
    const std::string size = ByteCountFormatter::format(static_cast<std::int64_t>(png.size()));
    EXPECT_EQ(captured.preview, (ClipboardPreview{"Image 640\u00D7480 (" + size + ")", false, ClipboardContentType::image,
                                                  static_cast<std::int64_t>(png.size())}));
    (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));

    // The next launch rebuilds the clip from its stored row and payload, with the capture's
    // preview maker as the application hands it over.
    ASSERT_EQ(storedIDs(), std::vector<std::string>{captured.id});
    const ClipboardHistoryMetadata row = storedRow(captured.id);
    const Bytes payload = encryption.decrypt(await(storage.retrieve(captured.id)));
    const ClipboardData data = ClipboardData::decode(std::string(payload.begin(), payload.end()));
    const HistoryRowItems::PreviewMaker makePreview = [this](const ClipboardData& opened) {
        return ClipPreviewMaker::makePreview(opened, &codec);
    };
    const VelmoraItem reloaded = HistoryRowItems::rehydratedItem(row, data, makePreview, {}, {});
    EXPECT_EQ(reloaded.id, captured.id);
    EXPECT_EQ(reloaded.size, captured.size);
    EXPECT_EQ(reloaded.preview, captured.preview);
}

TEST_F(ClipboardCaptureTest, ACopyOfOneFileGetsASealedThumbnailAndSeveralFilesNone) {
    const auto one = folder / "report.txt";
    const auto two = folder / "notes.txt";
    std::ofstream(one) << "report";
    std::ofstream(two) << "notes";
    copy({{"text/uri-list", bytesOf("file://" + one.string() + "\r\n")}});
    ASSERT_EQ(manager->clipboardItems().size(), 1u);
    const auto single = manager->clipboardItems().front();
    EXPECT_EQ(single.preview.text, "report.txt (6 bytes)");
    EXPECT_TRUE(hasPayload(FileThumbnailStore::identifier(single.id)));
    EXPECT_TRUE(await(thumbnails.load(single.id)).has_value());

    clock.advance(1s);
    copy({{"text/uri-list", bytesOf("file://" + one.string() + "\r\nfile://" + two.string() + "\r\n")}});
    const auto both = manager->clipboardItems().front();
    EXPECT_EQ(both.preview.text, "2 files (11 bytes): report.txt, notes.txt");
    EXPECT_FALSE(hasPayload(FileThumbnailStore::identifier(both.id)));
    EXPECT_EQ(renderer.renders, 1);

    // A clip that is gone when its thumbnail arrives gets none.
    await(capture->storeFileThumbnail(Bytes{0x89, 'P', 'N', 'G'}, "00000000-0000-4000-8000-000000000000"));
    EXPECT_FALSE(hasPayload("00000000-0000-4000-8000-000000000000#thumb"));
}

TEST_F(ClipboardCaptureTest, APassOvertakenByANewerCopyEndsWithoutAnOutcome) {
    pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf("first")}});
    capture->handleClipboardChange();
    main.runOne(); // the pass starts and reads, suspended in preparation
    pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf("second")}});
    capture->handleClipboardChange();
    runAll();
    ASSERT_EQ(manager->clipboardItems().size(), 1u);
    EXPECT_EQ(manager->clipboardItems().front().content, "second");
}

TEST_F(ClipboardCaptureTest, AnErasureStartedDuringAPassDiscardsItsCopy) {
    // The clear starts and ends while the pass waits in preparation, so no
    // erasure is running when the pass looks again: only the count of started
    // erasures tells.
    for (const bool preservePinned : {true, false}) {
        SCOPED_TRACE(preservePinned ? "clear keeping pinned clips" : "full clear");
        copyText("kept before");
        ASSERT_EQ(manager->clipboardItems().size(), 1u);
        bool cleared = false;
        duringPreparation = [&]() -> Task<void> {
            co_await parts->removal().clearHistory(preservePinned);
            cleared = parts->removal().erasuresInFlight() == 0;
        };
        copyText("copied while erasing");
        runAll();
        duringPreparation = nullptr;
        EXPECT_TRUE(cleared);
        EXPECT_TRUE(manager->clipboardItems().empty());
        EXPECT_EQ(lastOutcome(), "saved(promoted: false)") << "a discarded pass records no outcome";
    }
}

TEST_F(ClipboardCaptureTest, MonitoringCapturesOtherCopiesButNeverOurOwnWrites) {
    capture->startMonitoring();
    runAll();
    pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf("from another app")}});
    main.advance(100ms);
    runAll();
    EXPECT_EQ(manager->clipboardItems().size(), 1u);

    const auto own = pasteboard.write({{"text/plain;charset=utf-8", bytesOf("written back by us")}});
    capture->adoptOwnPasteboardWrite(own);
    main.advance(100ms);
    runAll();
    EXPECT_EQ(manager->clipboardItems().size(), 1u) << "our own write is not captured";
    EXPECT_EQ(capture->captureHealth(), MonitoringPolicy::CaptureHealth::healthy());

    capture->pauseFor(300);
    EXPECT_EQ(capture->captureHealth(), MonitoringPolicy::CaptureHealth::paused());
    EXPECT_EQ(capture->pauseReason(), (PauseReason{PauseReason::Kind::manual, {}}));
    main.advance(301s);
    runAll();
    EXPECT_FALSE(capture->isPaused());
    capture->stopMonitoring();
    EXPECT_EQ(capture->captureHealth(), MonitoringPolicy::CaptureHealth::paused());
}

TEST_F(ClipboardCaptureTest, ItHasCaughtUpOnlyOnceNoCopyMadeSoFarCanStillBecomeAClip) {
    capture->startMonitoring();
    runAll();
    EXPECT_TRUE(capture->hasCaughtUp());
    // Until the poll has looked at a copy, and until the pass it started has ended, the copy may
    // still reach the history.
    duringPreparation = [this]() -> Task<void> { co_await sleepFor(main, 1s); };
    pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf("from another app")}});
    EXPECT_FALSE(capture->hasCaughtUp());
    main.advance(100ms);
    runAll();
    ASSERT_TRUE(manager->clipboardItems().empty());
    EXPECT_FALSE(capture->hasCaughtUp());
    main.advance(1s);
    runAll();
    EXPECT_EQ(manager->clipboardItems().size(), 1u);
    EXPECT_TRUE(capture->hasCaughtUp());
    // Our own write is never captured: nothing to wait for.
    capture->adoptOwnPasteboardWrite(pasteboard.write({{"text/plain;charset=utf-8", bytesOf("ours")}}));
    EXPECT_TRUE(capture->hasCaughtUp());
    // A copy that a stopped capture will never look at.
    capture->stopMonitoring();
    pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf("while stopped")}});
    EXPECT_TRUE(capture->hasCaughtUp());
}

// The line the end-to-end tests wait on once a script stops copying: it names the change the
// clipboard is at only once that change's copy was read, not while the burst it ended is held
// back, and not while a pass is still reading it.
TEST_F(ClipboardCaptureTest, ItSaysItCaughtUpOnlyOnceTheLastCopyIsReadHeldBackOrNot) {
    Logger::setMinimumLevel(LogLevel::debug);
    testing::LogCapture log("ClipboardManager");
    const std::string mark = "Capture caught up with the clipboard at change ";
    const auto caughtUpAt = [&]() -> std::optional<std::int64_t> {
        std::optional<std::int64_t> at;
        for (const auto& line : log.lines()) {
            if (line.starts_with(mark)) at = std::stoll(line.substr(mark.size()));
        }
        return at;
    };
    capture->startMonitoring();
    runAll();
    for (int i = 0; i < 30; ++i) {
        pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf("burst copy " + std::to_string(i))}});
        main.advance(10ms);
        runAll();
    }
    ASSERT_EQ(lastOutcome(), "failed(rateLimited)");
    EXPECT_NE(caughtUpAt(), std::optional(pasteboard.changeCount())) << "said while the last copy is held back";
    main.advance(60s);
    runAll();
    EXPECT_EQ(manager->clipboardItems().front().content, "burst copy 29");
    EXPECT_EQ(caughtUpAt(), std::optional(pasteboard.changeCount()));

    duringPreparation = [this]() -> Task<void> { co_await sleepFor(main, 1s); };
    pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf("a copy slow to prepare")}});
    main.advance(100ms);
    runAll();
    EXPECT_NE(caughtUpAt(), std::optional(pasteboard.changeCount())) << "said while the copy is being prepared";
    main.advance(1s);
    runAll();
    EXPECT_EQ(manager->clipboardItems().front().content, "a copy slow to prepare");
    EXPECT_EQ(caughtUpAt(), std::optional(pasteboard.changeCount()));
    Logger::setMinimumLevel(LogLevel::fault); // the fixture's level
}

// A probe whose activations the test makes.
class ScriptedProbe : public ActiveApplicationProbe {
public:
    std::optional<ActiveApplication> frontmostApplication() const override { return front; }
    void setActivationHandler(ActivationHandler handler) override { this->handler = std::move(handler); }
    void activate(ActiveApplication app) {
        front = app;
        handler(app);
    }
    std::optional<ActiveApplication> front;
    ActivationHandler handler;
};

TEST_F(ClipboardCaptureTest, CandidatesNameTheApplicationThatWasInFrontAtTheCopy) {
    ScriptedProbe probe;
    probe.front = ActiveApplication{"Files", "org.gnome.Nautilus", 1};
    capture->setupActiveAppMonitoring(probe);
    pasteboard.simulateExternalCopy({{"text/plain;charset=utf-8", bytesOf("copied in Files")}});
    const auto count = pasteboard.changeCount();
    probe.activate(ActiveApplication{"Firefox", "firefox", 2});
    runAll();
    front = ActiveApplication{"Firefox", "firefox", 2};
    const auto candidates = capture->copySourceCandidates(count);
    EXPECT_EQ(candidates.copyTimeApp, (CopySourceCandidates::App{"Files", "org.gnome.Nautilus"}));
    EXPECT_EQ(candidates.bundleIDs, (std::vector<std::optional<std::string>>{"firefox", "firefox", "org.gnome.Nautilus"}));
    capture->handleActiveApplicationChange(std::nullopt, std::nullopt);
    EXPECT_EQ(capture->copySourceCandidates(count + 1).copyTimeApp, (CopySourceCandidates::App{"Unknown", std::nullopt}));
    probe.setActivationHandler({});
}

// Copies in quick succession into a full history: each pushes out the oldest clip, and every keep in
// Recently Deleted is written while the ones before it are still queued. The bin ends with every clip
// pushed out, in its file too, and the item limit's notice says what became of them: kept, or (when
// the bin's file cannot be written) erased for good, never kept when the bin holds none of them.
TEST_F(ClipboardCaptureTest, ClipsPushedOutInQuickSuccessionAreWhereTheItemLimitSaysTheyAre) {
    struct Case {
        std::string name;
        bool binWritable;
        std::string rule;
    };
    const std::vector<Case> cases{
        {"the bin's file is written", true, "Older unpinned clips move to Recently Deleted."},
        {"the bin's file cannot be written", false, "Older unpinned clips are permanently deleted"},
    };
    settings->set("maxHistoryItems", 40);
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        for (int i = 0; i < 40; ++i) {
            clock.advance(1150ms);
            copyText("round " + std::to_string(round) + ", clip " + std::to_string(i + 1));
        }
        // What the round before pushed out, and told of, is gone.
        (void)await(parts->removal().eraseRecentlyDeleted(parts->recentlyDeletedBin().rows.get()));
        ASSERT_TRUE(parts->recentlyDeletedBin().rows.get().empty());
        settings->removeObject(ClipboardHistoryPolicy::pendingNoticeKey);
        manager->refreshHistoryLimitNotice();
        // The 40 clips of this round, oldest first: the first five are the ones pushed out.
        std::vector<std::string> oldest;
        for (auto item = manager->clipboardItems().rbegin(); item != manager->clipboardItems().rend(); ++item) {
            oldest.push_back(item->id);
        }
        oldest.resize(5);
        // A folder where the file goes: every write of it fails.
        if (!c.binWritable) {
            std::filesystem::remove(folder / "recently-deleted.json");
            std::filesystem::create_directories(folder / "recently-deleted.json" / "taken");
        }
        for (int i = 0; i < 5; ++i) {
            clock.advance(1150ms);
            pasteboard.simulateExternalCopy(
                {{"text/plain;charset=utf-8", bytesOf("round " + std::to_string(round) + ", new " + std::to_string(i))}});
            spawn(main, capture->processClipboardChange());
            for (;;) {
                std::size_t ran = main.runUntilIdle();
                ran += background.runUntilIdle();
                ran += storeQueue.runUntilIdle();
                if (ran == 0) break;
            }
        }
        runAll();
        for (const auto& id : oldest) EXPECT_FALSE(manager->holdsCapturedItem(id)) << id << " stayed";

        std::set<std::string> inBin;
        for (const auto& row : parts->recentlyDeletedBin().rows.get()) inBin.insert(row.originalID);
        const auto notice = manager->historyLimitNotice.get();
        ASSERT_TRUE(notice.has_value());
        EXPECT_NE(notice->accessibilitySummary().find(c.rule), std::string::npos) << notice->accessibilitySummary();
        if (c.binWritable) {
            EXPECT_EQ(inBin, std::set<std::string>(oldest.begin(), oldest.end()));
            const auto bytes = QuarantinedIndexRecovery::readWholeFile(folder / "recently-deleted.json");
            ASSERT_TRUE(bytes.has_value());
            std::set<std::string> onFile;
            for (const auto& row : RecentlyDeletedFile::decode(
                     *bytes, [this](const EncryptedData& envelope) { return encryption.decrypt(envelope); })) {
                onFile.insert(row.originalID);
                EXPECT_TRUE(hasPayload(std::string(row.metadata.id.unpacked().view())));
            }
            EXPECT_EQ(onFile, inBin);
        } else {
            EXPECT_TRUE(inBin.empty());
            for (const auto& id : oldest) EXPECT_FALSE(hasPayload(id)) << id << "'s payload was left";
        }
    }
}

} // namespace
} // namespace velmora
