/*
 * Builds the clipboard capture and its helpers on first need, and passes the shell's requests to
 * start, pause, resume and copy on to it. clipboardCapture() is the centre: it makes the
 * clipboard, thumbnails, payload reader, recovery hooks and text recognition, wires them into the
 * capture and attaches the same clipboard to the history's write relay. Questions about state
 * don't build a capture; they answer for an idle one instead. Releasing drops the capture and most
 * helpers but keeps the clipboard, which a later build uses again.
 */
#include "app/shell/assembly/CaptureParts.hpp"

#include "app/capture/ActiveApplication.hpp"
#include "app/capture/CaptureHistory.hpp"
#include "app/capture/CaptureSecretScreen.hpp"
#include "app/capture/ClipboardCapture.hpp"
#include "app/capture/ExcludedBundleIDFilter.hpp"
#include "app/capture/TextRecognitionManagerCapture.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/crypto/storage/ClipPayloadFileReader.hpp"
#include "app/crypto/thumbnails/FileThumbnailProvider.hpp"
#include "app/crypto/thumbnails/FileThumbnailStore.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "app/history/HistoryImportFiling.hpp"
#include "app/history/HistoryLaunchLoad.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/RecognizedTextStore.hpp"
#include "app/intelligence/categories/CategoryRuleEngine.hpp"
#include "app/intelligence/categories/CategoryStoreDirectory.hpp"
#include "app/model/ClipboardContent.hpp"
#include "app/search/ModernAISearchManager.hpp"
#include "app/security/auth/SecurityManager.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "app/security/validation/ContentValidationService.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/assembly/HistoryParts.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <optional>
#include <stdexcept>

namespace velmora {

namespace {

// Content validation: runs the validation on `background` and hands the result to the security
// manager on `main`, whose verdict it answers. Everything is taken by value: the task outlives the call
// that made it.
Task<bool> validateCapturedContent(std::shared_ptr<SecurityManager> security, ClipboardContent content,
                                   ContentValidationService::Settings settings, Executor& main, Executor& background) {
    // The validation runs off the main executor on content this coroutine's frame owns; the shared
    // pointer in the same frame keeps the security manager alive across both hops.
    co_await resumeOn(background);
    const auto result = security->validationService().validateContent(content, settings);
    // Back on the main executor before the manager records the result, whose answer becomes the
    // task's.
    co_await resumeOn(main);
    co_return security->recordValidation(result);
}


// The key recovery controller's view of the history: it may set the capture's
// last-chance recovery and reload the history once the key is back.
class RecoveryHooks final : public EncryptionKeyRecoveryController::ClipboardManagerHooks {
public:
    // Kept by reference, so the launch load must outlive these hooks.
    explicit RecoveryHooks(HistoryLaunchLoad& launchLoad) : launchLoad_(launchLoad) {}
    void setAttemptAutomaticKeyRecoveryBeforeCapture(RecoveryHook hook) override { hook_ = std::move(hook); }
    Task<void> loadClipboardHistory() override { return launchLoad_.loadClipboardHistory(); }
    Task<bool> attemptBeforeCapture() {
        // Until a recovery hook has been set, an attempt counts as one that recovered nothing.
        if (!hook_) co_return false;
        auto attempt = hook_();
        co_return co_await std::move(attempt);
    }

private:
    HistoryLaunchLoad& launchLoad_;
    RecoveryHook hook_;
};

} // namespace

// Members in the order the container made them.
struct CaptureParts::Parts {
    // Members are destroyed from the last to the first, so the capture goes before the history,
    // recognition, thumbnails and clipboard it refers to, and the thumbnail store before its
    // provider. Keep that order when adding one.
    std::unique_ptr<Pasteboard> pasteboard;
    std::unique_ptr<ActiveApplicationProbe> probe;
    std::unique_ptr<FileThumbnailProvider> thumbnailProvider;
    std::unique_ptr<FileThumbnailStore> thumbnails;
    std::unique_ptr<ClipPayloadFileReader> payloadFiles;
    std::unique_ptr<ClipTextRecognition> clipTextRecognition;
    std::unique_ptr<CaptureHistory> history;
    std::unique_ptr<ClipboardCapture> capture;
    std::shared_ptr<RecoveryHooks> recoveryHooks;
    // When the timed pause asked for through pauseCaptureFor() ends, by the wall clock; empty when
    // no such pause is known.
    std::optional<Date> pausedUntil;
    std::optional<ObservationToken> resumeObserver;
};

std::unique_ptr<CaptureParts> CaptureParts::build(Inputs inputs) {
    return std::unique_ptr<CaptureParts>(new CaptureParts(std::move(inputs)));
}

// The references are bound through `inputs_` after the move, so it must be declared ahead of them
// in the class. Each pointer dereferenced here has to be set; the thumbnail renderer and the
// factories are checked later, where they are used.
CaptureParts::CaptureParts(Inputs inputs)
    : inputs_(std::move(inputs)), main_(*inputs_.main), clock_(*inputs_.clock), settings_(*inputs_.settings),
      center_(*inputs_.notificationCenter), keychain_(*inputs_.keychain), keyRotation_(*inputs_.keyRotation),
      dataFolder_(inputs_.dataFolder), logger_(*inputs_.logger), parts_(std::make_unique<Parts>()) {}

// Defined here because `Parts` is complete only in this file, and its unique_ptr needs the whole
// type to delete it.
CaptureParts::~CaptureParts() = default;

// Answers the same capture until releaseCapture() drops it; the next call then builds another.
// Building doesn't start the monitoring.
ClipboardCapture& CaptureParts::clipboardCapture() {
    if (parts_->capture) return *parts_->capture;
    HistoryParts& history = *inputs_.history;
    const ClipHistory* clips = &history.clips();
    // Checked before anything is made, so a failed call leaves no half-built parts. copyOwnText()
    // and watchedClipboard() turn this exception into false and null; the other callers let it
    // through.
    if (!inputs_.makePasteboard) throw std::logic_error("the desktop clipboard was not provided");
    // clipboardPasteboard() may have made the clipboard already; using that one keeps reads and
    // writes on a single object.
    if (!parts_->pasteboard) parts_->pasteboard = inputs_.makePasteboard();
    if (inputs_.makeActiveApplicationProbe) parts_->probe = inputs_.makeActiveApplicationProbe();
    if (inputs_.thumbnailRenderer) {
        // The data folder stands in when the user has no known home directory.
        const auto home = ProcessInfo::homeDirectory().value_or(dataFolder_);
        parts_->thumbnailProvider =
            std::make_unique<FileThumbnailProvider>(*inputs_.thumbnailRenderer, *inputs_.background, home);
        parts_->thumbnails = std::make_unique<FileThumbnailStore>(
            *parts_->thumbnailProvider, storageManager(),
            [this](const EncryptedData& sealed) { return encryptionManager().decrypt(sealed); }, *inputs_.background);
    } else {
        notAvailable("File thumbnails");
    }
    parts_->payloadFiles = std::make_unique<ClipPayloadFileReader>(
        storageManager(), [this](const EncryptedData& sealed) { return encryptionManager().decrypt(sealed); },
        [this](const EncryptedData& header) { return encryptionManager().pieceOpener(header); }, *inputs_.background);
    // New hooks with each build: weak pointers handed out for an earlier set expire here, so their
    // holder has to ask recoveryHooks() again.
    parts_->recoveryHooks = std::make_shared<RecoveryHooks>(history.launchLoad());
    parts_->history = history.captureHistory();

    ClipboardCapture::Dependencies dependencies{.main = main_,
                                                .concurrent = *inputs_.background,
                                                .clock = const_cast<Clock&>(clock_),
                                                .pasteboard = *parts_->pasteboard,
                                                .history = *parts_->history,
                                                .removal = history.removal(),
                                                .encryption = encryptionManager(),
                                                .storage = storageManager(),
                                                .notificationCenter = center_,
                                                .excludedApps = excludedApplications(),
                                                .sensitiveApps = sensitiveAppList(),
                                                .codec = inputs_.imageCodec,
                                                .settings = settings_,
                                                .passwordRuleDefaults = settings_,
                                                .screen = CaptureSecretScreen::live()};
    dependencies.audit = &auditLogger();
    dependencies.encryptionKeyAvailable = [this] { return keyRotation_.prepareActiveKey(); };
    std::weak_ptr<RecoveryHooks> hooks = parts_->recoveryHooks;
    dependencies.attemptAutomaticKeyRecovery = [hooks]() -> Task<bool> {
        // The strong pointer stays in this coroutine's frame until the attempt ends, because the
        // attempt is itself a coroutine that reads the hooks' members.
        auto strong = hooks.lock();
        if (!strong) co_return false;
        auto attempt = strong->attemptBeforeCapture();
        co_return co_await std::move(attempt);
    };
    // Without a probe `frontmostApp` is left unset. The raw pointer is good because
    // releaseCapture() drops the capture before the probe.
    if (parts_->probe) {
        ActiveApplicationProbe* probe = parts_->probe.get();
        dependencies.frontmostApp = [probe] { return probe->frontmostApplication(); };
    }
    dependencies.ownApplicationID = AppDelegate::ownBundleID;
    dependencies.storeClipboardMetadata = [this](const ClipboardMetadata& metadata, const std::string& id) {
        keychain_.storeClipboardMetadata(metadata, id);
    };
    dependencies.thumbnails = parts_->thumbnails.get();
    // Categories: the user's rules file each copy as it is made.
    dependencies.categoryRules = [this] {
        // The rules are read at each call, so an edited rule counts from the next copy on.
        return CategoryRuleEngine::evaluableRules(categoryStores().shared().record().rules);
    };
    // Content validation: every kept copy is validated off the main executor.
    dependencies.contentValidation = [this](const ClipboardData& data) {
        auto security = sharedSecurityManager();
        const ContentValidationService::Settings settings{security->blockMaliciousContent()};
        // The content is derived before the task is made, while `data` is sure to be there; the
        // task then owns what it validates and doesn't refer to the caller's copy.
        ClipboardContent content = Signposts::interval(Signposts::capture(), "capture.convert", [&] {
            return ClipboardContent::derived(data, Date::fromTimePoint(clock_.wallNow()));
        });
        return validateCapturedContent(std::move(security), std::move(content), settings, main_, *inputs_.background);
    };
    ClipTextRecognition::Dependencies recognition{.recognizer = inputs_.history->captureRecognizer(),
                                                  .store = history.recognizedText()};
    recognition.screen = CaptureSecretScreen::live();
    recognition.codec = inputs_.imageCodec;
    recognition.indexText = [this, clips](const std::string& text, const std::string& id) {
        // Recognition may end well after the copy was made, so the indexer also gets a way to ask
        // whether the clip is still loaded.
        aiSearchManager().indexOCRText(text, id, [clips, id] { return clips->holdsLoaded(id); });
    };
    parts_->clipTextRecognition = std::make_unique<ClipTextRecognition>(std::move(recognition));
    dependencies.textRecognition = parts_->clipTextRecognition.get();
    // An imported image is recognised like a copied one: the archive carries no text of it.
    history.importFiling().setImportedImageRecognizer([this](std::string id, Bytes image) {
        // Asked at each import, since this callback stays set after releaseCapture() has dropped
        // the recognition; an image imported then is not recognised.
        if (parts_->clipTextRecognition) {
            spawn(main_, parts_->clipTextRecognition->recognizeAndStoreText(std::move(image), std::move(id)));
        }
    });
    parts_->capture = std::make_unique<ClipboardCapture>(std::move(dependencies));
    if (parts_->probe) parts_->capture->setupActiveAppMonitoring(*parts_->probe);

    // Copy-back writes go to the same clipboard, and the capture skips them.
    ClipboardCapture* capture = parts_->capture.get();
    inputs_.history->clipboardWrites().attach(*parts_->pasteboard, [capture](std::int64_t changeCount) {
        capture->adoptOwnPasteboardWrite(changeCount);
    });
    return *parts_->capture;
}

// Puts text on the clipboard as the application's own write, building the capture first if need be
// so that the write can be announced to it. False when there is no clipboard or the write fails.
bool CaptureParts::copyOwnText(const std::string& text) {
    try {
        clipboardCapture(); // attaches the clipboard and the capture's own-write hook
    } catch (const std::logic_error&) {
        return false;
    }
    Pasteboard* pasteboard = inputs_.history->clipboardWrites().pasteboard();
    if (pasteboard == nullptr) return false;
    // The same bytes are offered under both plain text types, so a program that asks for either
    // gets the text.
    const Bytes bytes(text.begin(), text.end());
    std::int64_t written = 0;
    try {
        written = pasteboard->write(
            {{std::string(PasteboardTypes::plainTextUTF8), bytes}, {std::string(PasteboardTypes::plainText), bytes}});
    } catch (const PasteboardUnavailableError& error) {
        logger_.error("Nothing was put on the clipboard: {}", {pub(error.what())});
        return false;
    }
    // Only the finished write tells its change count, so the capture can learn of it no sooner
    // than here.
    inputs_.history->clipboardWrites().adoptSelfWrite(written);
    return true;
}

// Builds the capture as a side effect, unlike clipboardPasteboard(), which makes the clipboard
// alone.
Pasteboard* CaptureParts::watchedClipboard() {
    try {
        clipboardCapture(); // attaches the clipboard and the capture's own-write hook
    } catch (const std::logic_error&) {
        return nullptr;
    }
    return inputs_.history->clipboardWrites().pasteboard();
}

// Null until the capture is first built, and after that too when there is no renderer. The parts
// keep ownership.
FileThumbnailProvider* CaptureParts::fileThumbnailProvider() { return parts_->thumbnailProvider.get(); }

// Null again after releaseCapture(), though the provider stays.
FileThumbnailStore* CaptureParts::fileThumbnailStore() { return parts_->thumbnails.get(); }

ClipPayloadFileReader* CaptureParts::clipPayloadFileReader() { return parts_->payloadFiles.get(); }

bool CaptureParts::isMonitoring() { return parts_->capture && parts_->capture->isMonitoring(); }

void CaptureParts::startMonitoring() { clipboardCapture().startMonitoring(); }

void CaptureParts::stopMonitoring() {
    if (parts_->capture) parts_->capture->stopMonitoring();
}

bool CaptureParts::isCapturePaused() { return parts_->capture && parts_->capture->isPaused(); }

CaptureHealthState CaptureParts::captureHealth() {
    // Capture that was never started (terms pending, saving off) has nothing to report.
    if (!parts_->capture) return CaptureHealthState::healthy;
    // Listing each kind without a default lets the compiler warn when a new one is added.
    switch (parts_->capture->captureHealth().kind) {
    case MonitoringPolicy::CaptureHealth::Kind::stalled: return CaptureHealthState::stalled;
    case MonitoringPolicy::CaptureHealth::Kind::dropping: return CaptureHealthState::dropping;
    case MonitoringPolicy::CaptureHealth::Kind::paused: return CaptureHealthState::paused;
    case MonitoringPolicy::CaptureHealth::Kind::healthy: break;
    }
    return CaptureHealthState::healthy;
}

// Reading also tidies up: once the capture is no longer paused, the recorded date is dropped, so
// it can't be shown for a later pause.
std::optional<Date> CaptureParts::timedPauseResumeDate() {
    // The capture keeps its timer's fire date to itself: the date recorded when
    // the pause was asked for here stands for it while that pause lasts.
    if (!isCapturePaused()) parts_->pausedUntil.reset();
    return parts_->pausedUntil;
}

void CaptureParts::pauseCaptureFor(double seconds) {
    clipboardCapture().pauseFor(seconds);
    // The date is counted from now: 300 seconds asked for at 10:00:00 gives 10:05:00. A second
    // call replaces it.
    parts_->pausedUntil = Date::fromTimePoint(clock_.wallNow()).addingTimeInterval(seconds);
    // One observer serves all later pauses; it clears the date when the capture announces that
    // monitoring has resumed.
    if (!parts_->resumeObserver) {
        parts_->resumeObserver = center_.addObserver(ClipboardCapture::clipboardMonitoringResumed,
                                                     [this](const Notification&) { parts_->pausedUntil.reset(); });
    }
}

void CaptureParts::ignoreNextCopyOnce() { clipboardCapture().ignoreNextCopyOnce(); }

void CaptureParts::restartCapture() { clipboardCapture().restartCapture(); }

// With no capture there is nothing to resume, but the recorded date is cleared all the same.
void CaptureParts::resumeMonitoring() {
    if (parts_->capture) parts_->capture->resumeMonitoring();
    parts_->pausedUntil.reset();
}

// Makes the clipboard without a capture, for clipboardCapture() to take up later; null when no
// factory was given.
const Pasteboard* CaptureParts::clipboardPasteboard() {
    if (!parts_->pasteboard && inputs_.makePasteboard) parts_->pasteboard = inputs_.makePasteboard();
    return parts_->pasteboard.get();
}

// Empty until the capture has been built once, so ask after clipboardCapture().
std::weak_ptr<EncryptionKeyRecoveryController::ClipboardManagerHooks> CaptureParts::recoveryHooks() {
    return parts_->recoveryHooks;
}

void CaptureParts::stopClipboardReads() {
    if (parts_->pasteboard) parts_->pasteboard->stopReading();
}

// The capture goes first because it holds pointers to the recognition, the thumbnails and the
// probe dropped after it. The clipboard, the thumbnail provider, the capture's history and the
// recovery hooks stay in place.
void CaptureParts::releaseCapture() {
    parts_->capture.reset();
    parts_->clipTextRecognition.reset();
    parts_->thumbnails.reset();
    parts_->payloadFiles.reset();
    parts_->probe.reset();
}

} // namespace velmora
