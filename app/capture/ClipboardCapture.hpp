#pragma once

#include "app/capture/ActiveApplication.hpp"
#include "app/capture/CaptureDropPolicy.hpp"
#include "app/capture/CapturePassPasteboard.hpp"
#include "app/capture/CapturePreparation.hpp"
#include "app/capture/ClipTextRecognition.hpp"
#include "app/capture/ClipboardFlood.hpp"
#include "app/capture/ClipboardObserverAsync.hpp"
#include "app/capture/CopyOrderPreparation.hpp"
#include "app/capture/CopySourceAttribution.hpp"
#include "app/capture/DontSaveAppList.hpp"
#include "app/capture/PasteboardExtractor.hpp"
#include "app/capture/PasteboardReadGate.hpp"
#include "app/intelligence/categories/CategoryRuleEngine.hpp"
#include "app/model/OperationMetrics.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class CaptureHistory;
class EncryptionManager;
class HistoryRemoval;
class FileThumbnailStore;
class SecureStorageManager;

// Why capture is paused.
struct PauseReason {
    enum class Kind { custom, manual, privacy, focus };
    Kind kind = Kind::manual;
    std::string text; // the custom reason's text

    std::string displayText() const;
    bool operator==(const PauseReason&) const = default;
};

// The capture side of the clipboard manager: watches the clipboard, decides
// whether each copy is taken (pause, ignore-next, key, don't-save list, rate
// limit, privacy markers, passwords and secrets, duplicates, short and rapid
// copies), reads and prepares it in copy order, builds the sealed clip and
// hands it to the manager's history. Everything runs on the main executor but
// the reads of the copy from its owner (another program, which may be slow to
// answer or never answer) and the preparation (scanning, hashing, encoding),
// which run on `concurrent`.
class ClipboardCapture {
public:
    struct Dependencies {
        Executor& main;
        Executor& concurrent;
        Clock& clock;
        Pasteboard& pasteboard;
        // The history the copies go to.
        CaptureHistory& history;
        // The history's clears and erasures: a copy captured while one runs is not kept.
        HistoryRemoval& removal;
        EncryptionManager& encryption;
        SecureStorageManager& storage;
        NotificationCenter& notificationCenter;
        ExcludedBundleIDFilter& excludedApps;
        SensitiveAppList& sensitiveApps;
        const ImageCodec* codec = nullptr;
        // Image and capture-rule settings; password and secret settings.
        const UserDefaults& settings;
        const UserDefaults& passwordRuleDefaults;
        CaptureSecretScreen screen = {};
        SecurityAuditSink* audit = nullptr;
        // Whether the local encryption key can be used now, and one recovery attempt.
        std::function<bool()> encryptionKeyAvailable = {};
        std::function<Task<bool>()> attemptAutomaticKeyRecovery = {};
        // The front application right now.
        std::function<std::optional<ActiveApplication>()> frontmostApp = {};
        // This program's own identity among the desktop's applications. A copy made while
        // one of its windows is in front is attributed to it only when the program wrote
        // it (Pasteboard::contentIsFromThisProgram); otherwise the copy has no source.
        std::optional<std::string> ownApplicationID = {};
        // The security manager's content validation (false: flagged, still kept).
        CopyOrderPreparation::Validation contentValidation = {};
        std::function<std::optional<std::string>(const std::string&)> runningAppName = {};
        std::function<std::optional<std::string>(const std::string&)> installedAppName = {};
        std::function<bool()> isAccountSyncEnabled = {};
        std::function<std::optional<std::string>()> currentOriginDeviceID = {};
        // The storage of this clip's descriptive record (the keychain manager's table).
        std::function<void(const ClipboardMetadata&, const std::string&)> storeClipboardMetadata = {};
        // Renders the thumbnail of a copied file; none: copied files get no stored thumbnail.
        FileThumbnailStore* thumbnails = nullptr;
        // Recognises the text of copied images; none: no recognition.
        ClipTextRecognition* textRecognition = nullptr;
        // The user's category rules as they stand, in order; none: no clip is filed by a rule.
        std::function<std::vector<CategoryRuleEngine::EvaluableRule>()> categoryRules = {};
    };

    static constexpr const char* clipboardMonitoringPaused = "clipboardMonitoringPaused";
    static constexpr const char* clipboardMonitoringResumed = "clipboardMonitoringResumed";

    explicit ClipboardCapture(Dependencies dependencies);
    ~ClipboardCapture();
    ClipboardCapture(const ClipboardCapture&) = delete;
    ClipboardCapture& operator=(const ClipboardCapture&) = delete;

    // --- monitoring ----------------------------------------------------------------
    void startMonitoring();
    void stopMonitoring();
    void restartCapture();
    void handleSystemWake();
    void pauseMonitoring(PauseReason reason);
    void resumeMonitoring();
    void pauseFor(double seconds);
    void ignoreNextCopyOnce();
    // A write of ours to the clipboard (nothing: its current count) is not captured.
    void adoptOwnPasteboardWrite(std::optional<std::int64_t> changeCount = std::nullopt);
    // Whether every clipboard change made so far has been dealt with: the poll knows the current
    // change and no capture pass is under way, so no copy made before this call can still reach
    // the history. True while not monitoring once the last pass has ended. A copy the rate limit
    // held back counts as dealt with (refused), though what the clipboard holds when the hold
    // ends is read then.
    bool hasCaughtUp() const;
    MonitoringPolicy::CaptureHealth captureHealth() const;
    bool isMonitoring() const;
    bool isPaused() const;
    std::optional<PauseReason> pauseReason() const;
    const std::vector<CaptureDropPolicy::Attempt>& captureAttempts() const { return captureAttempts_; }

    // --- source applications ---------------------------------------------------------
    // Seeds the current application and follows the probe's activations (hopping
    // to the main executor); the probe must outlive this object or be told to stop.
    void setupActiveAppMonitoring(ActiveApplicationProbe& probe);
    void setupActiveAppMonitoring(const std::optional<ActiveApplication>& front);
    void handleActiveApplicationChange(std::optional<std::string> appName, std::optional<std::string> bundleID);
    CopySourceCandidates copySourceCandidates(std::int64_t changeCount);
    std::optional<DontSaveAppList::Skip> copySourceSkip(const CopySourceCandidates& candidates) const;

    // --- the capture pass --------------------------------------------------------------
    // Cancels the pass of the previous change and starts one for this change.
    void handleClipboardChange();
    Task<void> processClipboardChange();
    std::optional<PreparedCapture> admitted(CapturePreparation preparation);
    Task<bool> shouldProcessClipboardData(const ClipboardData& data, const std::string& contentHash);
    Task<VelmoraItem> createClipboardItem(PreparedCapture prepared, std::optional<CopySourceCandidates> candidates, Date timestamp);
    // Takes this program's name off a copy it did not write (see ownApplicationID).
    void dropOwnNameFromForeignCopy(std::optional<CopySourceCandidates>& candidates);
    // Seals a copied file's thumbnail and keeps it beside the clip's payload.
    Task<void> storeFileThumbnail(Bytes png, std::string id);

    // The running pass, done when it has ended (for tests and benchmarks).
    std::optional<JoinHandle<void>> activePass() const;
    PasteboardExtractor& extractor() { return *extractor_; }
    const OperationMetrics& operationMetrics() const { return metrics_; }

private:
    Task<void> processClipboardChange(CancellationToken token);
    Task<void> captureFileThumbnail(std::string fileURL, std::string id);
    Date now() const;
    void recordDrop(bool dropped);
    void recordProcessingMetrics(std::chrono::steady_clock::time_point start);
    // The rate limit held back the change `changeCount` for `retryAfter` seconds: once the
    // hold ends, what the clipboard holds then is read.
    void holdBack(std::int64_t changeCount, double retryAfter);
    void holdEnded();
    // The flood's record of the change `changeCount`, seen now; a flood that starts is logged.
    void noteFloodChange(std::int64_t changeCount);
    // The copy of the change `changeCount` was replaced by a newer one before its pass could keep
    // it: it is told as not saved, as any copy that is not kept.
    void tellReplacedCopy(std::int64_t changeCount);
    // A pass found the clipboard changed under it: unless a newer pass has started, one
    // is started for what the clipboard holds now.
    void readAgainAfterSupersededPass(std::uint64_t serial);
    // The pass numbered `serial` has ended: when it leaves nothing to do (no newer pass, no copy
    // held back, and the poll has handed on the change the clipboard is at), says so.
    void tellWhetherCaughtUp(std::uint64_t serial);

    Dependencies deps_;
    Logger logger_{"ClipboardManager"};
    // What the extraction reads: the clipboard as the pass read it off the main executor.
    std::unique_ptr<CapturePassPasteboard> passPasteboard_;
    std::unique_ptr<PasteboardExtractor> extractor_;
    std::unique_ptr<PasteboardReadGate> readGate_;
    std::unique_ptr<CopyOrderPreparation> preparation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // Monitoring.
    mutable Mutex monitoringLock_;
    bool isMonitoring_ GUARDED_BY(monitoringLock_) = false;
    // On main.
    std::unique_ptr<ClipboardObserverAsync> observer_;
    std::int64_t lastChangeCount_ = 0;
    Date captureHealthBaseline_;
    mutable Mutex pauseLock_;
    bool isPaused_ GUARDED_BY(pauseLock_) = false;
    std::optional<PauseReason> pauseReason_ GUARDED_BY(pauseLock_);
    std::optional<TimerHandle> timedPauseTimer_; // on main
    // On main.
    bool ignoreNextCopy_ = false;
    std::vector<CaptureDropPolicy::Attempt> captureAttempts_;

    // The newest change the rate limit held back, and the end of the hold; on main.
    std::optional<std::int64_t> heldBackChange_;
    std::optional<TimerHandle> holdEndTimer_;
    // The change of our own last write, which no read at a hold's end takes.
    std::optional<std::int64_t> ownWriteChange_;
    // Counts the passes started, so a pass knows whether a newer one began; on main.
    std::uint64_t passSerial_ = 0;
    ClipboardFlood flood_;

    // The running pass.
    mutable Mutex taskLock_;
    std::optional<CancellationSource> activeCancellation_ GUARDED_BY(taskLock_);
    std::optional<JoinHandle<void>> activeTask_ GUARDED_BY(taskLock_);

    // Source applications.
    std::optional<std::string> currentActiveApp_;
    std::optional<std::string> currentActiveBundleID_;
    CopySourceAttribution sourceAttribution_;

    OperationMetrics metrics_;
};

} // namespace velmora
