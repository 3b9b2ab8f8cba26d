#include "app/capture/ClipboardCapture.hpp"

#include "app/model/preview/ClipPreviewMaker.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/thumbnails/FileThumbnailStore.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/capture/CaptureHistory.hpp"
#include "app/history/ClipboardOperation.hpp"
#include "app/history/CopyPayloadJournal.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/security/secrets/BrowserCopyHeuristic.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <cstdio>

namespace velmora {

namespace {

// The clipboard a pass read, let go as the pass ends however it ends (while the capture stands).
class PassReadingHeld {
public:
    PassReadingHeld(std::weak_ptr<bool> alive, CapturePassPasteboard& pass, std::uint64_t hold)
        : alive_(std::move(alive)), pass_(pass), hold_(hold) {}
    PassReadingHeld(const PassReadingHeld&) = delete;
    PassReadingHeld& operator=(const PassReadingHeld&) = delete;
    ~PassReadingHeld() {
        if (alive_.lock()) pass_.release(hold_);
    }

private:
    std::weak_ptr<bool> alive_;
    CapturePassPasteboard& pass_;
    std::uint64_t hold_;
};

} // namespace

std::string PauseReason::displayText() const {
    switch (kind) {
    case Kind::custom: return text;
    case Kind::manual: return "Manual pause";
    case Kind::privacy: return "Privacy mode";
    case Kind::focus: return "Focus mode";
    }
    return text;
}

ClipboardCapture::ClipboardCapture(Dependencies dependencies) : deps_(std::move(dependencies)) {
    passPasteboard_ = std::make_unique<CapturePassPasteboard>(deps_.pasteboard);
    PasteboardExtractor::Environment environment;
    environment.pasteboard = passPasteboard_.get();
    environment.codec = deps_.codec;
    environment.settings = &deps_.settings;
    environment.passwordRuleDefaults = &deps_.passwordRuleDefaults;
    environment.standardDefaults = &deps_.settings;
    environment.screen = deps_.screen;
    environment.copySourceSkip = [this](const CopySourceCandidates& candidates) { return copySourceSkip(candidates); };
    environment.currentActiveBundleID = [this] { return currentActiveBundleID_; };
    environment.runningAppName = deps_.runningAppName;
    environment.installedAppName = deps_.installedAppName;
    environment.isAccountSyncEnabled = deps_.isAccountSyncEnabled;
    environment.currentOriginDeviceID = deps_.currentOriginDeviceID;
    environment.audit = deps_.audit;
    environment.now = [this] { return now(); };
    extractor_ = std::make_unique<PasteboardExtractor>(std::move(environment));
    readGate_ = std::make_unique<PasteboardReadGate>(*extractor_, *passPasteboard_,
                                                     DetectedPatternsCaptureSetting{&deps_.settings});
    auto& concurrent = deps_.concurrent;
    auto screen = deps_.screen;
    preparation_ = std::make_unique<CopyOrderPreparation>(
        [&concurrent, screen](ClipboardData data, CaptureScreening screening) {
            return CapturePreparer::prepareCaptureOn(concurrent, std::move(data), screening, screen,
                                                     CapturePreparer::defaultHash());
        },
        deps_.contentValidation, deps_.audit, [this] { return now(); });
    captureHealthBaseline_ = now();
    MissingCollaborators()
        .note(static_cast<bool>(deps_.encryptionKeyAvailable), "the key availability check",
              "nothing is captured: the key counts as unavailable")
        .note(static_cast<bool>(deps_.attemptAutomaticKeyRecovery), "key recovery", "no recovery is attempted")
        .note(static_cast<bool>(deps_.contentValidation), "content validation", "copies are not validated")
        .note(static_cast<bool>(deps_.frontmostApp), "the front application probe",
              "copies name only the last activated application")
        .note(static_cast<bool>(deps_.storeClipboardMetadata), "the clip record store", "no clip record is kept")
        .note(deps_.thumbnails != nullptr, "the thumbnail store", "copied files get no stored thumbnail")
        .note(deps_.textRecognition != nullptr, "text recognition", "copied images are not read for text")
        .note(static_cast<bool>(deps_.categoryRules), "category rules", "no clip is filed by a rule")
        .report(logger_, "Clipboard capture");
}

ClipboardCapture::~ClipboardCapture() {
    *alive_ = false;
    stopMonitoring();
    if (timedPauseTimer_) timedPauseTimer_->cancel();
    if (holdEndTimer_) holdEndTimer_->cancel();
}

Date ClipboardCapture::now() const { return Date::fromTimePoint(deps_.clock.wallNow()); }

// --- monitoring ------------------------------------------------------------------------

bool ClipboardCapture::isMonitoring() const {
    MutexLock lock(monitoringLock_);
    return isMonitoring_;
}

bool ClipboardCapture::isPaused() const {
    MutexLock lock(pauseLock_);
    return isPaused_;
}

std::optional<PauseReason> ClipboardCapture::pauseReason() const {
    MutexLock lock(pauseLock_);
    return pauseReason_;
}

void ClipboardCapture::startMonitoring() {
    {
        MutexLock lock(monitoringLock_);
        if (isMonitoring_) return;
        isMonitoring_ = true;
    }
    lastChangeCount_ = deps_.pasteboard.changeCount();
    captureHealthBaseline_ = now();
    if (observer_) observer_->stopObserving();
    observer_ = std::make_unique<ClipboardObserverAsync>(deps_.pasteboard, deps_.main, deps_.clock, [] { return true; });
    std::weak_ptr<bool> alive = alive_;
    observer_->startObserving([this, alive]() -> Task<void> {
        if (alive.lock()) handleClipboardChange();
        co_return;
    });
    logger_.info("Started event-driven clipboard monitoring");
}

void ClipboardCapture::stopMonitoring() {
    {
        MutexLock lock(monitoringLock_);
        if (!isMonitoring_) return;
        logger_.info("Stopping clipboard monitoring");
        isMonitoring_ = false;
    }
    std::optional<CancellationSource> running;
    {
        MutexLock lock(taskLock_);
        running = activeCancellation_;
    }
    if (running) running->cancel();
    {
        MutexLock lock(taskLock_);
        activeCancellation_.reset();
    }
    if (observer_) observer_->stopObserving();
    observer_.reset();
    if (holdEndTimer_) holdEndTimer_->cancel();
    holdEndTimer_.reset();
    heldBackChange_.reset();
    ++passSerial_; // a superseded pass's read of the newer copy is not started any more
}

void ClipboardCapture::restartCapture() {
    if (!isMonitoring()) return;
    if (observer_ && observer_->hasObservationTask()) {
        observer_->restartObserving();
    } else {
        logger_.error("Capture observer missing or stopped on manual restart — restarting monitoring");
        {
            MutexLock lock(monitoringLock_);
            isMonitoring_ = false;
        }
        startMonitoring();
    }
    captureHealthBaseline_ = now();
}

void ClipboardCapture::handleSystemWake() {
    captureHealthBaseline_ = now();
    if (isMonitoring() && !observer_) {
        logger_.error("Capture observer missing after wake — restarting monitoring");
        {
            MutexLock lock(monitoringLock_);
            isMonitoring_ = false;
        }
        startMonitoring();
    }
}

void ClipboardCapture::pauseMonitoring(PauseReason reason) {
    MutexLock lock(pauseLock_);
    if (isPaused_) return;
    isPaused_ = true;
    pauseReason_ = reason;
    logger_.info("Clipboard monitoring paused: {}", {pub(reason.displayText())});
    deps_.notificationCenter.post(clipboardMonitoringPaused, {{"reason", reason.displayText()}});
}

void ClipboardCapture::resumeMonitoring() {
    if (timedPauseTimer_) timedPauseTimer_->cancel();
    timedPauseTimer_.reset();
    MutexLock lock(pauseLock_);
    if (!isPaused_) return;
    const auto previous = pauseReason_;
    isPaused_ = false;
    pauseReason_.reset();
    logger_.info("Clipboard monitoring resumed (was paused for: {})",
                 {pub(previous ? previous->displayText() : std::string("unknown"))});
    deps_.notificationCenter.post(clipboardMonitoringResumed,
                                  {{"previousReason", previous ? nlohmann::json(previous->displayText()) : nlohmann::json()}});
}

void ClipboardCapture::pauseFor(double seconds) {
    if (timedPauseTimer_) timedPauseTimer_->cancel();
    if (!isPaused()) pauseMonitoring(PauseReason{PauseReason::Kind::manual, {}});
    std::weak_ptr<bool> alive = alive_;
    timedPauseTimer_ = deps_.main.postAfter(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)), [this, alive] {
            if (!alive.lock()) return;
            timedPauseTimer_.reset();
            resumeMonitoring();
        });
}

void ClipboardCapture::ignoreNextCopyOnce() {
    ignoreNextCopy_ = true;
    logger_.info("Armed: the next clipboard change will be ignored");
}

void ClipboardCapture::adoptOwnPasteboardWrite(std::optional<std::int64_t> changeCount) {
    const auto count = changeCount ? *changeCount : deps_.pasteboard.changeCount();
    lastChangeCount_ = count;
    ownWriteChange_ = count;
    if (observer_) observer_->adoptSelfWrite(count);
}

bool ClipboardCapture::hasCaughtUp() const {
    if (const auto pass = activePass(); pass && !pass->isDone()) return false;
    return !observer_ || !observer_->hasObservationTask() || observer_->knowsChange(deps_.pasteboard.changeCount());
}

MonitoringPolicy::CaptureHealth ClipboardCapture::captureHealth() const {
    using Health = MonitoringPolicy::CaptureHealth;
    if (!isMonitoring() || isPaused()) return Health::paused();
    Date reference = captureHealthBaseline_;
    if (observer_ && observer_->lastTickAt() && *observer_->lastTickAt() > reference) reference = *observer_->lastTickAt();
    const double threshold = observer_ ? observer_->currentPollingInterval() * 20 : 2.0;
    const double gap = now().timeIntervalSince(reference);
    if (gap > 0 && gap > threshold) return Health::stalled(gap);
    if (auto run = CaptureDropPolicy::silentDropRun(captureAttempts_, now())) return Health::dropping(static_cast<long long>(*run));
    return Health::healthy();
}

void ClipboardCapture::recordDrop(bool dropped) {
    captureAttempts_ = CaptureDropPolicy::appending({now(), dropped}, std::move(captureAttempts_));
}

// --- source applications ------------------------------------------------------------------

void ClipboardCapture::setupActiveAppMonitoring(ActiveApplicationProbe& probe) {
    setupActiveAppMonitoring(probe.frontmostApplication());
    std::weak_ptr<bool> alive = alive_;
    auto& main = deps_.main;
    probe.setActivationHandler([this, alive, &main](const std::optional<ActiveApplication>& app) {
        main.post([this, alive, app] {
            if (!alive.lock()) return;
            handleActiveApplicationChange(app ? app->name : std::nullopt, app ? app->bundleID : std::nullopt);
        });
    });
}

void ClipboardCapture::setupActiveAppMonitoring(const std::optional<ActiveApplication>& front) {
    if (!front) return;
    currentActiveApp_ = front->name ? front->name : (front->bundleID ? front->bundleID : std::optional<std::string>("Unknown"));
    currentActiveBundleID_ = front->bundleID;
}

void ClipboardCapture::handleActiveApplicationChange(std::optional<std::string> appName, std::optional<std::string> bundleID) {
    sourceAttribution_.recordDeparture(currentActiveApp_, currentActiveBundleID_, deps_.pasteboard.changeCount());
    currentActiveApp_ = appName ? std::move(appName) : (bundleID ? bundleID : std::optional<std::string>("Unknown"));
    currentActiveBundleID_ = std::move(bundleID);
    // What copies made from now on are attributed to changed (the end-to-end tests wait on it).
    logger_.debug("Front application changed");
}

CopySourceCandidates ClipboardCapture::copySourceCandidates(std::int64_t changeCount) {
    const auto departed = sourceAttribution_.departedCandidates(changeCount);
    const auto front = deps_.frontmostApp ? deps_.frontmostApp() : std::nullopt;
    CopySourceCandidates candidates;
    if (departed.empty()) {
        candidates.copyTimeApp = CopySourceCandidates::App{currentActiveApp_, currentActiveBundleID_};
    } else {
        const auto earliest = std::min_element(departed.begin(), departed.end(), [](const auto& a, const auto& b) {
            return a.changeCountAtDeparture < b.changeCountAtDeparture;
        });
        candidates.copyTimeApp = CopySourceCandidates::App{earliest->name, earliest->bundleID};
    }
    candidates.bundleIDs.push_back(front ? front->bundleID : std::nullopt);
    candidates.bundleIDs.push_back(currentActiveBundleID_);
    candidates.names.push_back(front ? front->name : std::nullopt);
    candidates.names.push_back(currentActiveApp_);
    for (const auto& app : departed) {
        candidates.bundleIDs.push_back(app.bundleID);
        candidates.names.push_back(app.name);
    }
    return candidates;
}

void ClipboardCapture::dropOwnNameFromForeignCopy(std::optional<CopySourceCandidates>& candidates) {
    if (!deps_.ownApplicationID) return;
    const auto& source = candidates && candidates->copyTimeApp ? candidates->copyTimeApp->bundleID : currentActiveBundleID_;
    // Asked of the pass's reading: the clipboard would ask the X server, behind a read of a busy owner.
    if (source != deps_.ownApplicationID || passPasteboard_->contentIsFromThisProgram()) return;
    // Another program copied while one of our windows was in front (xclip, a script, a
    // clipboard tool): who made the copy is not known, and it was not us.
    if (!candidates) candidates = CopySourceCandidates{};
    candidates->copyTimeApp = CopySourceCandidates::App{};
    logger_.info("Copy made while Velmora was in front came from another program: no source application recorded");
}

std::optional<DontSaveAppList::Skip> ClipboardCapture::copySourceSkip(const CopySourceCandidates& candidates) const {
    return DontSaveAppList::skip(candidates, deps_.excludedApps, deps_.sensitiveApps);
}

// --- the capture pass -------------------------------------------------------------------------

std::optional<JoinHandle<void>> ClipboardCapture::activePass() const {
    MutexLock lock(taskLock_);
    return activeTask_;
}

void ClipboardCapture::handleClipboardChange() {
    noteFloodChange(deps_.pasteboard.changeCount());
    ++passSerial_;
    std::optional<CancellationSource> previous;
    {
        MutexLock lock(taskLock_);
        previous = activeCancellation_;
    }
    if (previous) previous->cancel();
    CancellationSource source;
    std::weak_ptr<bool> alive = alive_;
    auto pass = [](ClipboardCapture* self, std::weak_ptr<bool> alive, CancellationToken token,
                   std::uint64_t serial) -> Task<void> {
        if (!alive.lock() || token.isCancelled()) co_return;
        co_await self->processClipboardChange(token);
        if (alive.lock()) self->tellWhetherCaughtUp(serial);
    };
    auto handle = spawn(deps_.main, pass(this, alive, source.token(), passSerial_));
    MutexLock lock(taskLock_);
    activeCancellation_ = source;
    activeTask_ = handle;
}

Task<void> ClipboardCapture::processClipboardChange() { return processClipboardChange(CancellationToken{}); }

void ClipboardCapture::holdBack(std::int64_t changeCount, double retryAfter) {
    heldBackChange_ = changeCount;
    if (holdEndTimer_) holdEndTimer_->cancel();
    std::weak_ptr<bool> alive = alive_;
    // A millisecond past the hold's end, so the read is not refused by a rounding of the time left.
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(retryAfter)) +
                       std::chrono::milliseconds(1);
    holdEndTimer_ = deps_.main.postAfter(delay, [this, alive] {
        if (alive.lock()) holdEnded();
    });
}

void ClipboardCapture::holdEnded() {
    holdEndTimer_.reset();
    if (!heldBackChange_ || !isMonitoring()) return;
    // The copy a burst ends on is the one the clipboard holds now, and no change will come to tell
    // of it; our own write made since is no copy.
    if (ownWriteChange_ == deps_.pasteboard.changeCount()) return;
    logger_.info("Copies were held back: reading what the clipboard holds now");
    handleClipboardChange();
}

void ClipboardCapture::noteFloodChange(std::int64_t changeCount) {
    if (!flood_.noteChange(changeCount, now())) return;
    logger_.notice("The clipboard changes faster than a person copies: a flood from change {} (seen at change {}); "
                   "its copies make room only in its own places",
                   {pub(flood_.floodFirstChange().value_or(changeCount)), pub(changeCount)});
    // Copies listed before the flood was known may have pushed out clips kept before it.
    deps_.history.recordClipsPushedOutByAFlood(flood_.keptClipsPushedOut());
}

void ClipboardCapture::tellReplacedCopy(std::int64_t changeCount) {
    // A copy replaced at a flood's pace (a flood's, or one the flood's first changes replaced before
    // it was known) is one of the copies too many in a short time, which the flood's notice tells
    // of; any other (a picture its owner was still encoding when the next copy came) was not read.
    noteFloodChange(deps_.pasteboard.changeCount()); // the newer change, before a look hands it on
    const bool tooMany = flood_.isFloodChange(changeCount) || flood_.replacedAtAFloodsPace(changeCount);
    const CopyFailure failure = tooMany ? CopyFailure::rateLimited : CopyFailure::unreadable;
    logger_.notice("The copy being read was replaced by a newer one before it could be kept: told as not saved");
    deps_.history.recordCopyOutcome(CopyOutcome::failed(failure));
}

void ClipboardCapture::readAgainAfterSupersededPass(std::uint64_t serial) {
    if (serial != passSerial_) return;
    std::weak_ptr<bool> alive = alive_;
    // Posted, so the new pass starts once this one has ended.
    deps_.main.post([this, alive, serial] {
        if (!alive.lock() || serial != passSerial_) return;
        if (ownWriteChange_ == deps_.pasteboard.changeCount()) return;
        handleClipboardChange();
    });
}

void ClipboardCapture::tellWhetherCaughtUp(std::uint64_t serial) {
    if (serial != passSerial_ || heldBackChange_ || !observer_ || !isMonitoring()) return;
    const auto change = deps_.pasteboard.changeCount();
    if (!observer_->knowsChange(change)) return;
    // What the end-to-end tests wait on once a script has stopped changing the clipboard: its
    // last copy was read, at once or when the hold on a flood ended, whichever way it went.
    logger_.debug("Capture caught up with the clipboard at change {}", {pub(change)});
}

std::optional<PreparedCapture> ClipboardCapture::admitted(CapturePreparation preparation) {
    if (auto* prepared = std::get_if<PreparedCapture>(&preparation)) return std::move(*prepared);
    if (const auto* exclusion = std::get_if<PasswordCapturePolicy::Exclusion>(&preparation)) {
        logger_.info("Skipping clipboard content: password excluded by setting ({})",
                     {pub(std::string(PasswordCapturePolicy::logWords(*exclusion)))});
        deps_.history.recordCopyOutcome(CopyOutcome::skipped(CopySkipRule::password));
        return std::nullopt;
    }
    logger_.info("Skipping clipboard content containing a detected secret (do-not-store policy)");
    deps_.history.recordCopyOutcome(CopyOutcome::skipped(CopySkipRule::secret));
    return std::nullopt;
}

Task<bool> ClipboardCapture::shouldProcessClipboardData(const ClipboardData& data, const std::string& contentHash) {
    std::optional<std::string> duplicate;
    const bool isNew = Signposts::interval(Signposts::capture(), "capture.dedupe", [&] {
        auto& history = deps_.history;
        if ((duplicate = history.duplicateItemID(data, contentHash))) {
            recordDrop(false);
            return false;
        }
        const bool ignored = history.shouldIgnoreClipboardData(data);
        if (ignored) recordDrop(true);
        return !ignored;
    });
    if (duplicate) {
        // Told saved once the promoted row is written, as a new copy is.
        Task<HistoryWriteOutcome> promoting = deps_.history.promoteRecopiedItem(std::move(*duplicate));
        (void)co_await std::move(promoting);
    }
    co_return isNew;
}

void ClipboardCapture::recordProcessingMetrics(std::chrono::steady_clock::time_point start) {
    const double duration = std::chrono::duration<double>(deps_.clock.monotonicNow() - start).count();
    metrics_.recordOperation(OperationType::capture, duration, now());
    if (duration > 0.1) {
        char milliseconds[32];
        std::snprintf(milliseconds, sizeof milliseconds, "%.2f", duration * 1000);
        logger_.error("Slow clipboard processing: {}ms", {pub(std::string(milliseconds))});
    }
}

Task<VelmoraItem> ClipboardCapture::createClipboardItem(PreparedCapture prepared, std::optional<CopySourceCandidates> candidates,
                                                        Date timestamp) {
    const Signposts::ScopedInterval signpost(Signposts::capture(), "capture.store");
    const std::string id = Uuid::random().uuidString();
    ClipboardData data = std::move(prepared.data);
    // Read in place; `data` lives to the end of creation and its text is never changed.
    static const std::string noText;
    const std::string& text = data.text ? *data.text : noText;

    std::optional<std::string> sourceName = currentActiveApp_;
    std::optional<std::string> sourceBundleID = currentActiveBundleID_;
    if (candidates && candidates->copyTimeApp) {
        sourceName = candidates->copyTimeApp->name;
        sourceBundleID = candidates->copyTimeApp->bundleID;
    }

    bool sensitive = false;
    if (!text.empty()) {
        if (prepared.containsContentSecret || deps_.screen.registeredSecret(text)) {
            sensitive = true;
        } else {
            std::optional<std::string> heuristicSource = currentActiveBundleID_;
            if (candidates) {
                if (auto browser = candidates->browserBundleID()) {
                    heuristicSource = browser;
                } else if (candidates->copyTimeApp) {
                    heuristicSource = candidates->copyTimeApp->bundleID;
                }
            }
            if (deps_.screen.likelyCredential(text, heuristicSource)) {
                deps_.screen.rememberSecret(text);
                logger_.info("Browser-copy heuristic flagged captured content as credential-shaped (CLIP-263)");
                sensitive = true;
            }
        }
    }
    if (prepared.containsContentSecret && SecretScanner::isLongerThanBound(text)) deps_.screen.rememberSecret(text);
    // Made before the payload is sealed; an image's size comes from its header, nothing is decoded.
    ClipboardPreview preview = ClipPreviewMaker::makePreview(data, deps_.codec);

    // The payload is the prepared record's text; a sensitive clip's says so. It is
    // sealed as it is written, so the whole text is never held.
    if (sensitive) data.hasSensitiveData = true;
    // A secret gets no category from a rule, in the payload or in its record.
    std::optional<std::string> ruleMetadataCategory;
    if (!sensitive && deps_.categoryRules) {
        const std::vector<CategoryRuleEngine::EvaluableRule> rules = deps_.categoryRules();
        const Date capturedAt = now();
        const CategoryRuleEngine::Clip clip{data.contentTypes, static_cast<std::int64_t>(prepared.payloadSize),
                                            sourceName, text, capturedAt};
        CategoryRuleEngine::Outcome outcome = CategoryRuleEngine::evaluate(rules, clip, capturedAt, *Calendar::current());
        if (outcome.match) data.contentRuleCategory = outcome.match->category;
        ruleMetadataCategory = std::move(outcome.metadataCategory);
    }
    const bool reencoded = sensitive || data.contentRuleCategory.label().has_value();
    // The row's date goes into the payload too, for a row lost with history.sqlite to come
    // back with it; written last, it adds its own text alone to the size walked ahead.
    ClipboardData dateAlone;
    dateAlone.capturedAt = timestamp;
    const std::size_t dateSize = dateAlone.encodedSize() - ClipboardData().encodedSize();
    data.capturedAt = timestamp;
    const std::size_t payloadSize = reencoded ? data.encodedSize() : prepared.payloadSize + dateSize;
    // Sealed where the file is written, off the main thread: `data` is not touched until the
    // write has ended.
    EncryptionManager& encryption = deps_.encryption;
    auto seal = [&encryption, &data, payloadSize] {
        return encryption.encryptPieces(payloadSize, [&data](const auto& sink) {
            data.encodeInPieces([&sink](std::string_view piece) {
                sink(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
            });
        });
    };
    std::weak_ptr<bool> alive = alive_;
    // The id is in the journal, flushed, before the payload file is: a run killed before the
    // row lands leaves a file the next launch knows was never saved.
    const std::shared_ptr<CopyPayloadJournal> journal = deps_.history.copyPayloadJournal();
    std::function<void()> recordInFlight;
    if (journal) recordInFlight = [journal, id] { (void)journal->open(id); };
    Task<void> stored = deps_.storage.sealWriteAndCache(std::move(seal), id, std::move(recordInFlight));
    try {
        co_await std::move(stored);
    } catch (...) {
        if (journal) journal->close(id);
        throw;
    }
    data.hasSensitiveData = sensitive;
    // A capture gone now is a quit: the id stays in flight, as the row never lands.
    if (!alive.lock()) throw CancelledError();
    // Recognition starts once the payload is written (the write may have run on a queue of
    // its own) and runs when this pass next suspends, which is after the clip is listed: it
    // looks for the clip first and does nothing for one that is not there. Nothing below
    // reads the image, so it is handed over rather than copied.
    if (data.image && deps_.textRecognition) {
        spawn(deps_.main, deps_.textRecognition->recognizeAndStoreText(std::move(*data.image), id));
        data.image.reset();
    }
    if (data.contentTypes.contains(ClipboardContentType::file) && data.fileURLs && data.fileURLs->size() == 1 &&
        deps_.thumbnails) {
        spawn(deps_.main, captureFileThumbnail(data.fileURLs->front(), id));
    }

    const auto size = static_cast<std::int64_t>(payloadSize);
    ClipboardMetadata metadata(id, std::string(rawValue(data.primaryContentType())), timestamp, size, prepared.contentHash, 0,
                               std::nullopt, sourceName, sourceBundleID, ruleMetadataCategory, std::nullopt, sensitive,
                               data.originDeviceID.wrappedValue());
    if (deps_.storeClipboardMetadata) deps_.storeClipboardMetadata(metadata, id);

    VelmoraItem item;
    item.id = id;
    item.preview = std::move(preview);
    item.contentTypes = data.contentTypes;
    item.timestamp = timestamp;
    item.size = size;
    item.isSecure = true;
    item.checksum = prepared.contentHash;
    item.metadata = metadata;
    item.contentHash = prepared.contentHash;
    item.content = !text.empty() ? text : item.preview.text;
    item.linkTitle = data.linkTitle;
    item.contentRuleCategory = data.contentRuleCategory.label();
    co_return item;
}

Task<void> ClipboardCapture::captureFileThumbnail(std::string fileURL, std::string id) {
    std::weak_ptr<bool> alive = alive_;
    auto url = UrlComponents::parse(fileURL);
    auto path = url && url->lowercasedScheme() == "file" ? UrlComponents::percentDecode(url->path) : std::nullopt;
    if (!path) co_return;
    auto png = co_await deps_.thumbnails->renderPNG(*path, 128, 128, 2);
    if (!png || !alive.lock()) co_return;
    co_await storeFileThumbnail(std::move(*png), std::move(id));
}

Task<void> ClipboardCapture::storeFileThumbnail(Bytes png, std::string id) {
    if (!deps_.history.holdsCapturedItem(id)) co_return; // deleted or cleared while it rendered
    bool stored = false;
    try {
        const auto sealed = deps_.encryption.encrypt(png);
        const auto identifier = FileThumbnailStore::identifier(id);
        co_await deps_.storage.performDirectWrite(sealed, identifier);
        co_await deps_.storage.updateCache(sealed, identifier);
        stored = true;
    } catch (const std::exception&) {
        // The thumbnail is an extra of the clip, which is stored already.
        logger_.error("A copied file's thumbnail could not be stored: {}", {pub(currentExceptionTypeName())});
    }
    if (!stored) logger_.debug("Thumbnail capture skipped for {}", {priv(id)});
}

} // namespace velmora

namespace velmora {

Task<void> ClipboardCapture::processClipboardChange(CancellationToken token) {
    const Signposts::ScopedInterval signpost(Signposts::capture(), "capture.process");
    std::weak_ptr<bool> alive = alive_;
    auto& history = deps_.history;
    auto& pasteboard = deps_.pasteboard;
    auto gone = [&] { return !alive.lock(); };
    const std::uint64_t serial = passSerial_;

    {
        MutexUniqueLock lock(pauseLock_);
        if (isPaused_) {
            const auto reason = pauseReason_ ? pauseReason_->displayText() : std::string("unknown reason");
            lock.unlock();
            logger_.error("Capture skipped: paused ({})", {pub(reason)});
            history.recordCopyOutcome(CopyOutcome::skipped(CopySkipRule::paused));
            co_return;
        }
    }
    if (ignoreNextCopy_) {
        ignoreNextCopy_ = false;
        logger_.error("Capture skipped: Ignore Next Copy armed by user (CLIP-67)");
        history.recordCopyOutcome(CopyOutcome::skipped(CopySkipRule::ignoreNextCopy));
        co_return;
    }
    // An erasure that starts during this pass, even one that finishes before
    // the pass looks, must not let the copy back into the history.
    const HistoryRemoval& removal = deps_.removal;
    const auto erasureGeneration = removal.erasureGeneration();
    auto erasureRan = [&] {
        return removal.erasuresInFlight() != 0 || removal.erasureGeneration() != erasureGeneration;
    };

    if (!deps_.encryptionKeyAvailable || !deps_.encryptionKeyAvailable()) {
        // The copy this pass is for: the recovery may take seconds, and a newer copy meanwhile is
        // another pass's.
        const auto seenChange = pasteboard.changeCount();
        bool recovered = false;
        if (deps_.attemptAutomaticKeyRecovery) {
            auto recovery = deps_.attemptAutomaticKeyRecovery;
            recovered = co_await recovery();
            if (gone()) co_return;
            recovered = recovered && deps_.encryptionKeyAvailable && deps_.encryptionKeyAvailable();
        }
        if (!recovered) {
            logger_.error("Capture skipped: encryption key unavailable (CLIP-917)");
            history.recordCopyOutcome(CopyOutcome::failed(CopyFailure::encryptionKeyUnavailable));
            co_return;
        }
        if (pasteboard.changeCount() != seenChange) {
            logger_.info("Capture pass superseded: the pasteboard changed while the encryption key was recovered");
            tellReplacedCopy(seenChange);
            readAgainAfterSupersededPass(serial);
            co_return;
        }
    }

    const auto changeCount = pasteboard.changeCount();
    noteFloodChange(changeCount);
    std::optional<CopySourceCandidates> candidates = copySourceCandidates(changeCount);
    if (auto skip = copySourceSkip(*candidates)) {
        logger_.error("Capture skipped: source app on the {} list", {pub(std::string(DontSaveAppList::listWords(*skip)))});
        history.recordCopyOutcome(CopyOutcome::skipped(CopySkipRule::dontSaveList));
        co_return;
    }

    const auto start = deps_.clock.monotonicNow();
    const auto answer = history.allowCopy();
    if (!answer.allowed) {
        logger_.error("Clipboard copy operation blocked: {}, retry after {}s",
                      {pub(RateLimitResult::description(answer.reason)), pub(answer.retryAfter)});
        // Not a silent drop: the refusal is told as the copy's failure.
        history.recordCopyRefused(answer);
        holdBack(changeCount, answer.retryAfter);
        co_return;
    }
    if (heldBackChange_ && changeCount >= *heldBackChange_) {
        // The copy that was refused is the one read now: it is not lost after all.
        if (changeCount == *heldBackChange_) history.recordRefusedCopyReadAgain();
        heldBackChange_.reset();
    }

    try {
        std::optional<CaptureDropPolicy::Withholding> withheld;
        CaptureScreening screening{true, true};
        // The copy's owner is another program, which answers when it gets to it: everything the
        // extraction reads of the copy (its types, its text, its picture, ...) is read at once off
        // the main thread, which goes on hearing keys and copies meanwhile, and the pass reads
        // from that reading.
        const std::uint64_t fileReadCap = extractor_->fileReadCap();
        Task<CapturePassReading> reading =
            CapturePassPasteboard::readOn(deps_.concurrent, pasteboard, [fileReadCap](const Pasteboard& clipboard) {
                return PasteboardExtractor::readForExtraction(clipboard, fileReadCap);
            });
        auto read = co_await std::move(reading);
        co_await resumeOn(deps_.main);
        if (gone()) co_return;
        const PassReadingHeld readingHeld{alive, *passPasteboard_, passPasteboard_->hold(std::move(read))};
        auto data = Signposts::interval(Signposts::capture(), "capture.extract", [&] {
            return readGate_->validateAndExtractClipboardData(
                candidates, withheld, screening,
                [this](const CopySourceCandidates& c) { return copySourceSkip(c).has_value(); });
        });

        if (pasteboard.changeCount() != changeCount) {
            logger_.info("Capture pass superseded: the pasteboard changed while it was being read (CLIP-976)");
            tellReplacedCopy(changeCount);
            readAgainAfterSupersededPass(serial);
            co_return;
        }
        if (data) dropOwnNameFromForeignCopy(candidates);
        if (erasureRan()) {
            logger_.error("Capture skipped: an erasure ran while this copy was being captured (CLIP-1010)");
            co_return;
        }
        if (!data) {
            if (candidates) {
                if (auto skip = copySourceSkip(*candidates)) {
                    logger_.error("Capture skipped: declared source app on the {} list",
                                  {pub(std::string(DontSaveAppList::listWords(*skip)))});
                    history.recordCopyOutcome(CopyOutcome::skipped(CopySkipRule::dontSaveList));
                    co_return;
                }
            }
            if (withheld) {
                const auto rule = *withheld == CaptureDropPolicy::Withholding::markedBySourceApp ? CopySkipRule::markedBySourceApp
                                  : *withheld == CaptureDropPolicy::Withholding::password   ? CopySkipRule::password
                                                                                            : CopySkipRule::secret;
                history.recordCopyOutcome(CopyOutcome::skipped(rule));
                co_return;
            }
            recordDrop(true);
            if (!passPasteboard_->types().empty()) {
                history.recordCopyOutcome(CopyOutcome::failed(CopyFailure::unreadable));
            } else if (passPasteboard_->typesWentUnanswered()) {
                // A copy was made, and its owner never said what it holds: no empty clipboard.
                logger_.notice("The copy's owner did not say what it offers in time: told as not saved");
                history.recordCopyOutcome(CopyOutcome::failed(CopyFailure::unreadable));
            }
            co_return;
        }

        std::optional<std::string> browser;
        if (!candidates) {
            browser = currentActiveBundleID_;
        } else if (auto found = candidates->browserBundleID()) {
            browser = found;
        } else if (candidates->copyTimeApp) {
            browser = candidates->copyTimeApp->bundleID;
        } else {
            browser = currentActiveBundleID_;
        }
        data->copiedFromBrowser = BrowserCopyHeuristic::isKnownBrowser(browser);
        const bool stamps = deps_.isAccountSyncEnabled && deps_.isAccountSyncEnabled() && deps_.currentOriginDeviceID;
        data->originDeviceID = stamps ? deps_.currentOriginDeviceID() : std::nullopt;

        Task<CapturePreparation> preparing = preparation_->prepareInCopyOrder(std::move(*data), screening);
        auto preparation = co_await std::move(preparing);
        if (gone()) co_return;
        token.throwIfCancelled();
        if (erasureRan()) {
            logger_.error("Capture skipped: an erasure ran while this copy was being prepared (CLIP-1010)");
            co_return;
        }
        auto prepared = admitted(std::move(preparation));
        if (!prepared) co_return;

        const bool isNew = co_await shouldProcessClipboardData(prepared->data, prepared->contentHash);
        if (gone() || !isNew) co_return;
        token.throwIfCancelled();

        auto item = co_await createClipboardItem(std::move(*prepared), candidates, now());
        if (gone()) co_return;
        // A copy that came at a flood's pace into a full history waits, saved but not listed, until it
        // is known whether a flood started with it (within a second of it): listed before then it
        // would take the place of a clip the user kept, though a flood's copies take only each other's.
        const double wait = flood_.secondsUntilKnownWhetherAFloods(changeCount, now());
        if (wait > 0 && history.listingPushesOutAClip(item)) {
            auto waiting = sleepFor(deps_.main, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                    std::chrono::duration<double>(wait)));
            co_await std::move(waiting);
            if (gone()) co_return;
            if (erasureRan()) {
                // What was written of it goes, and its id is no longer in flight.
                logger_.error("Capture skipped: an erasure ran while this copy waited to be listed (CLIP-1010)");
                auto removing = deps_.removal.removeItemData(item.id, false);
                (void)co_await std::move(removing);
                if (const auto journal = history.copyPayloadJournal()) journal->close(item.id);
                co_return;
            }
        }
        // A flood's copy makes room in a full history by taking the place of the flood's oldest
        // clip, never that of a clip kept before the flood (with none of the flood's to go, it is
        // held back). A copy soon after a flood (a script that paused, or the person) takes a
        // place of the flood's first too, while there is one.
        const bool floodCopy = flood_.isFloodChange(changeCount);
        std::unordered_set<std::string> givingWayFirst;
        if (floodCopy || flood_.followsAFlood(now())) {
            givingWayFirst =
                flood_.clipsGivingWayFirst([&history](const std::string& id) { return history.holdsCapturedItem(id); });
        }
        const std::string itemID = item.id;
        // Noted before it is listed: the flood's next copy, listed while this one is still being
        // saved, makes room in its place rather than in a place of the clips kept before the
        // flood. A clip the history does not keep is dropped from the flood's at its next use.
        flood_.noteKept(changeCount, itemID);
        // The history inserts, saves, removes what was evicted and records the outcome.
        Task<HistoryWriteOutcome> finalizing =
            history.finalizeClipboardItemProcessing(std::move(item), std::move(givingWayFirst), floodCopy);
        const std::shared_ptr<CopyPayloadJournal> journal = history.copyPayloadJournal();
        try {
            co_await std::move(finalizing);
        } catch (...) {
            if (journal) journal->close(itemID);
            throw;
        }
        // The row has landed (or the write was told as failed and the clip stays held, to be
        // written with the next save): the payload file is no longer in flight.
        if (journal) journal->close(itemID);
        if (gone()) co_return;
        const ClipsPushedOut pushedOut = history.takeClipsPushedOutBy(itemID);
        if (!pushedOut.clipIDs.empty()) {
            flood_.notePushedOut(changeCount, pushedOut);
            // Told once the copy is known to be a flood's (at the verdict, when it comes later).
            if (flood_.isFloodChange(changeCount)) history.recordClipsPushedOutByAFlood(flood_.keptClipsPushedOut());
        }
        recordDrop(false);
        recordProcessingMetrics(start);
    } catch (const CancelledError& error) {
        if (gone()) co_return;
        logger_.error("Failed to process clipboard change: {}", {pub(error.what())});
        // Cancelled by the pass of a newer change: the copy it was preparing is not kept. (Stopping
        // the monitoring ends a pass too, and a change handed on twice starts a second pass of the
        // same copy, which reads it: neither is told.)
        if (isMonitoring() && pasteboard.changeCount() != changeCount) tellReplacedCopy(changeCount);
    } catch (const std::exception& error) {
        if (gone()) co_return;
        logger_.error("Failed to process clipboard change: {}", {pub(error.what())});
        history.recordCopyOutcome(CopyOutcome::failed(CopyFailure::storeFailed));
    }
}

} // namespace velmora
