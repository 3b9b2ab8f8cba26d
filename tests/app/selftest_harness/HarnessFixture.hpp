#pragma once

#include "app/history/ClipEditability.hpp"
#include "app/history/CopyOutcomes.hpp"
#include "app/intelligence/transforms/TextTransformService.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/selftest/SelfTestHarness.hpp"
#include "app/selftest/SelfTestHistory.hpp"
#include "app/selftest/SelfTestJournal.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "platform/runtime/TimerHandle.hpp"
#include "tests/app/history_operations/OperationsFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora::testing {

// Reads a whole text file; empty when there is none.
inline std::string fileText(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {};
    const Bytes bytes = Files::readFile(path, 1 << 20);
    return std::string(bytes.begin(), bytes.end());
}

// A self-test run over a real history manager (real payload store, history database, copy-back,
// deletion and Recently Deleted, and a real popup view model) in a temporary folder, every
// executor driven by hand. The capture poll is the one thing stood in for: every 10 ms (or
// `pollInterval`, as after the real poll has slowed down) it takes a clipboard change that is not
// the program's own into the history as a text clip, as the real capture does.
class HarnessFixture : public OperationsFixture {
protected:
    static constexpr std::chrono::milliseconds capturePollInterval{10};

    void SetUp() override {
        OperationsFixture::SetUp();
        // The history keeps what Recently Deleted keeps, as the application's does.
        std::filesystem::create_directories(folder / "home");
        settings->set("maxHistoryItems", DefaultsValue(std::int64_t{0}));
        seenChangeCount = pasteboard.changeCount();
        schedulePoll();
    }

    // The self test's reach of the fixture's manager.
    SelfTestHistory::History selfTestHistory() {
        return {manager->history(), parts->removal(), parts->removal(), *settings};
    }

    // The environment a run is given; tests change a seam before `start()`.
    SelfTestHarness::Environment environment() {
        SelfTestHarness::Environment env;
        env.main = &main;
        env.clock = &clock;
        env.variables = variables;
        env.arguments = {"velmora", "--self-test"};
        env.logPath = logPath();
        env.standardOutput = [this](const std::string& line) { output.push_back(line); };
        env.journalPath = journalPath();
        env.isMonitoring = [this] { return monitoring; };
        env.startMonitoring = [this] { monitoring = true; };
        env.isPaused = [] { return false; };
        env.isHistoryLoaded = [this] { return historyLoadedAt && clock.monotonicNow() >= *historyLoadedAt; };
        env.firstClip = [this](const std::function<bool(const VelmoraItem&)>& accepts) {
            return SelfTestHistory::firstClip(selfTestHistory(), accepts);
        };
        env.clipsHolding = [this](const std::string& text) { return SelfTestHistory::clipsHolding(selfTestHistory(), text); };
        env.historyIsFull = [this] { return SelfTestHistory::isFull(selfTestHistory()); };
        env.pasteboard = &pasteboard;
        env.clipboardReads = &background;
        env.adoptOwnPasteboardWrite = [this](std::int64_t count) { adopted.push_back(count); };
        env.captureHasCaughtUp = [this] {
            return seenChangeCount == pasteboard.changeCount() &&
                   std::all_of(captures.begin(), captures.end(), [](const auto& pass) { return pass.isDone(); });
        };
        env.restoreRichItem = [this](VelmoraItem item) { return parts->copyBack().restoreRichItem(std::move(item)); };
        env.removeClipPermanently = [this](VelmoraItem item) {
            return SelfTestHistory::removePermanently(selfTestHistory(), std::move(item));
        };
        env.lastCopyOutcome = [this] { return parts->copyOutcomes().lastCopyOutcome.get(); };
        env.putBackLastCopyOutcome = [this](const std::optional<CopyOutcomeRecord>& record) {
            parts->copyOutcomes().lastCopyOutcome.set(record);
        };
        env.flushPendingHistoryWrites = [this] { return parts->storeWriter().flushPendingHistoryStoreWrites(); };
        env.showClipboardHistoryPopup = [this] {
            ++popupRequests;
            if (popupShowsAfter) popupVisibleAt = clock.monotonicNow() + *popupShowsAfter;
        };
        env.isPopupPanelVisible = [this] { return popupVisibleAt && clock.monotonicNow() >= *popupVisibleAt; };
        env.popupAwaitsFirstLaunchTerms = [this] { return awaitsTerms; };
        env.isWelcomeWindowShown = [this] { return welcomeShown; };
        env.requireBiometricUnlock = [this] { return settings->boolForKey("requireBiometricUnlock"); };
        env.seal = [this](std::span<const std::uint8_t> plaintext) { return encryption.encrypt(plaintext); };
        env.open = [this](const EncryptedData& sealed) { return encryption.decrypt(sealed); };
        env.probeDiskEncryption = [this]() -> Task<FileVaultStatus> { return probe(diskStatus); };
        env.diskEncryptionRow = [](FileVaultStatus status) { return DevicePostureModel::fileVaultRow(status); };
        env.makePopupViewModel = [this](NotificationCenter& privateCenter, PopupVisibilityRoad& privateVisibility) {
            ClipboardPopupViewModel::Dependencies popup(main, clock, PopupHistoryAdapter::make(*parts));
            popup.notificationCenter = &privateCenter;
            popup.popupVisibility = &privateVisibility;
            return std::make_unique<ClipboardPopupViewModel>(std::move(popup));
        };
        env.transformableContentTypes = TextTransformService::transformableContentTypes();
        env.nonTextContentTypes = TextTransformService::nonTextContentTypes();
        env.editableContentTypes = ClipEditability::editableContentTypes();
        env.nonEditableContentTypes = ClipEditability::nonEditableContentTypes();
        env.exit = [this](int status) { exitStatuses.push_back(status); };
        env.keyProbes = [](SelfTestReporter& reporter) { reporter.recordMarker("🧪 SELFTEST: (key probes)"); };
        env.pinCheck = [this](SelfTestReporter& reporter, const VelmoraItem& captured) -> Task<void> {
            pinChecked.push_back(captured);
            reporter.recordMarker("🧪 SELFTEST: (pin check)");
            co_return;
        };
        env.integrationChecks = [](SelfTestReporter& reporter) -> Task<void> {
            reporter.recordMarker("🧪 SELFTEST: (integration checks)");
            co_return;
        };
        env.diskScan = [this](SelfTestReporter& reporter, const std::optional<std::string>& marker,
                              Date startedAt) -> Task<void> {
            scannedFor.push_back(marker);
            scanStartedAt = startedAt;
            reporter.recordMarker("🧪 SELFTEST: (disk scan)");
            co_return;
        };
        env.sweepKeys = [this](const std::map<std::string, std::string>& notes) { swept.push_back(notes); };
        return env;
    }

    static Task<FileVaultStatus> probe(FileVaultStatus status) { co_return status; }
    static Task<bool> restoredNothing() { co_return false; }
    // A copy back whose write reaches the clipboard `delay` later (none: at once, the real one).
    Task<bool> restoreLater(VelmoraItem item, std::chrono::milliseconds delay) {
        if (delay.count() == 0) {
            auto restoring = parts->copyBack().restoreRichItem(std::move(item));
            co_return co_await std::move(restoring);
        }
        laterWrite = main.postAfter(delay, [this, text = item.content] {
            adopted.push_back(
                pasteboard.write({{std::string(PasteboardTypes::plainTextUTF8), Bytes(text.begin(), text.end())}}));
        });
        co_return true;
    }

    // Starts a run over `env` and drives it, 5 ms at a time, until it has finished (or a minute
    // of virtual time has passed).
    std::shared_ptr<SelfTestHarness> run(SelfTestHarness::Environment env) {
        auto harness = std::make_shared<SelfTestHarness>(std::move(env));
        harness->runIfEnabled();
        drive(*harness);
        return harness;
    }
    std::shared_ptr<SelfTestHarness> run() { return run(environment()); }

    void drive(const SelfTestHarness& harness) {
        for (int step = 0; step < 12'000 && !harness.isFinished(); ++step) {
            runAll();
            if (harness.isFinished()) break;
            main.advance(std::chrono::milliseconds(5));
        }
        runAll();
    }

    // The user's clipboard before the run: a text with a rich form beside it, already in the
    // history as the user's clip "user-clip".
    void userCopies(const std::string& text) {
        const Bytes plain(text.begin(), text.end());
        const std::string html = "<b>" + text + "</b>";
        pasteboard.simulateExternalCopy({{"text/html", Bytes(html.begin(), html.end())},
                                         {std::string(PasteboardTypes::plainTextUTF8), plain}});
        userClip = addText("user-clip", 100, text);
        seenChangeCount = pasteboard.changeCount();
    }

    std::vector<PasteboardFlavor> clipboardFlavors() const {
        std::vector<PasteboardFlavor> flavors;
        for (const auto& type : pasteboard.types()) flavors.push_back({type, pasteboard.data(type).value_or(Bytes{})});
        return flavors;
    }

    std::filesystem::path logPath() const { return folder / "home" / SelfTestHarness::logFileName; }
    std::filesystem::path journalPath() const { return folder / SelfTestJournal::fileName; }

    std::vector<std::string> loadedIDs() const { return idsOf(manager->clipboardItems()); }

    // The clip the stand-in capture made from `marker`, if it is still there.
    std::optional<VelmoraItem> clipHolding(const std::string& marker) const {
        for (const auto& item : manager->clipboardItems()) {
            if (item.content == marker || item.preview.text == marker) return item;
        }
        return std::nullopt;
    }

    // What the run was given and did.
    std::map<std::string, std::string> variables;
    std::vector<std::string> output;
    std::vector<int> exitStatuses;
    std::vector<VelmoraItem> pinChecked;
    std::vector<std::optional<std::string>> scannedFor;
    std::optional<Date> scanStartedAt;
    std::vector<std::map<std::string, std::string>> swept;
    bool monitoring = false;
    std::optional<std::chrono::steady_clock::time_point> historyLoadedAt = clock.monotonicNow();
    std::optional<std::chrono::milliseconds> popupShowsAfter = std::chrono::milliseconds(100);
    std::optional<std::chrono::steady_clock::time_point> popupVisibleAt;
    int popupRequests = 0;
    // A first run: the terms are not accepted yet, and whether the welcome window is up.
    bool awaitsTerms = false;
    bool welcomeShown = false;
    FileVaultStatus diskStatus = FileVaultStatus::off;
    std::optional<VelmoraItem> userClip;

    // The stand-in capture: whether it looks at the clipboard at all, whether it takes a change in,
    // how often it looks and how long a pass takes, where a clip keeps the copied text, and what
    // it saw when it took a marker in.
    bool captureLooks = true;
    bool captureRuns = true;
    std::chrono::milliseconds pollInterval = capturePollInterval;
    std::chrono::milliseconds passTakes{0};
    enum class CaptureKeeps { both, previewOnly, contentOnly };
    CaptureKeeps captureKeeps = CaptureKeeps::both;
    struct MarkerCapture {
        std::string text;
        bool journalNamedIt = false;
    };
    std::vector<MarkerCapture> markerCaptures;
    int capturedChanges = 0;

private:
    void schedulePoll() {
        poll = main.postAfter(pollInterval, [this] {
            pollClipboard();
            schedulePoll();
        });
    }

    void pollClipboard() {
        const std::int64_t count = pasteboard.changeCount();
        if (count == seenChangeCount || !captureLooks) return;
        seenChangeCount = count;
        if (!captureRuns || std::find(adopted.begin(), adopted.end(), count) != adopted.end()) return;
        const auto text = pasteboard.string(PasteboardTypes::plainTextUTF8);
        if (!text || text->empty()) return;
        ++capturedChanges;
        if (text->starts_with(SelfTestHarness::markerPrefix)) {
            std::optional<SelfTestJournal::Contents> journal;
            try {
                journal = SelfTestJournal::read(journalPath());
            } catch (const std::exception&) {
            }
            markerCaptures.push_back({*text, journal && journal->marker == *text});
        }
        VelmoraItem item = clip("capture-" + std::to_string(capturedChanges), 1000 + capturedChanges);
        item.content = captureKeeps != CaptureKeeps::previewOnly ? *text : "(text)";
        item.preview.text = captureKeeps != CaptureKeeps::contentOnly ? *text : "(preview)";
        captures.push_back(spawn(main, takeIn(std::move(item))));
    }

    // Seals and stores the payload, then inserts the clip and records the copy saved, as a capture
    // pass does.
    Task<void> takeIn(VelmoraItem item) {
        if (passTakes.count() > 0) co_await sleepFor(main, passTakes);
        const std::string encoded = textData(item.content).encode();
        // (the payload holds what the clip's content says)
        auto sealed =
            encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
        auto writing = storage.performDirectWrite(std::move(sealed), item.id);
        co_await std::move(writing);
        manager->insertIntoHistory(item);
        parts->copyOutcomes().recordCopyOutcome(CopyOutcome::saved(false));
    }

    std::int64_t seenChangeCount = 0;
    TimerHandle poll;
    TimerHandle laterWrite;
    std::vector<JoinHandle<void>> captures;
};

} // namespace velmora::testing
