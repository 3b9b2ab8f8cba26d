/*
 * Binds the self test's checks to the application's live services. makeHarness starts a run:
 * environment takes what the shell supplies, then fills in closures over capture, history,
 * encryption, popup models and the separate check groups. Checks journal what they are about to
 * change, and noteSweeper reads those notes back to undo it, both for the environment's key sweep
 * and for removeLeftovers. The closures hold plain pointers to the services and none to this
 * object, so the services must outlive the harness.
 */
#include "app/shell/assembly/SelfTestParts.hpp"

#include "app/crypto/keychain/KeychainManager.hpp"

#include "app/capture/ClipboardCapture.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/history/ClipEditability.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/CopyOutcomes.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryPaste.hpp"
#include "app/intelligence/transforms/TextTransformService.hpp"
#include "app/model/PopupShellRequestRoad.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/shell/PopupRoad.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "app/security/threats/DiskEncryptionProbe.hpp"
#include "app/selftest/SelfTestDiskScan.hpp"
#include "app/selftest/SelfTestHistory.hpp"
#include "app/selftest/SelfTestIntegrationChecks.hpp"
#include "app/selftest/SelfTestKeyProbes.hpp"
#include "app/selftest/SelfTestPinCheck.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/assembly/HistoryParts.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// The folder is taken by value so the coroutine's frame owns its own copy: the caller's string may
// be gone by the time the work resumes on the background executor.
Task<FileVaultStatus> probeDiskEncryptionOn(Executor& background, std::filesystem::path dataFolder) {
    // The probe reads files under /sys: off the main executor; the caller continues where it awaited.
    co_await resumeOn(background);
    co_return DiskEncryptionProbe::detectBlocking(dataFolder);
}

// The keychain and key probes over the application's keychain front and encryption manager.
std::shared_ptr<const SelfTestKeyProbes::Environment>
keyProbeEnvironment(KeychainManager& keychain, std::function<EncryptionManager&()> encryption) {
    // The environment is shared and const because the probes' closure keeps it for as long as the
    // harness may run them, while the sweeper makes one for a single call. The encryption manager
    // travels as a function, so making this environment does not by itself ask for the manager
    // here.
    return std::make_shared<const SelfTestKeyProbes::Environment>(
        SelfTestKeyProbes::live(keychain, std::move(encryption)));
}

// Undoes what a killed run left: every keyring item under the self-test names, and the
// sensitive-app probe put back as the journal's notes say it was.
std::function<void(const std::map<std::string, std::string>&)> noteSweeper(const SelfTestParts::Inputs& inputs) {
    // The list is asked for now, while the sweeper is being made, so the returned function needs
    // nothing from the caller's inputs.
    SensitiveAppList* sensitiveApps = &inputs.sensitiveAppList();
    KeychainManager* keychain = inputs.keychain;
    // A copy of the function, not a reference to the inputs, since the sweeper can outlive the
    // object it was made from. The manager itself is asked for no earlier than the sweep.
    std::function<EncryptionManager&()> encryption = inputs.encryptionManager;
    // Every start makes this sweep; only a start after a killed run calls it, and only then does it
    // reach the keyring.
    return [sensitiveApps, keychain, encryption](const std::map<std::string, std::string>& notes) {
        // The temporary environment lives until the end of this statement, which covers the whole
        // sweep. The sweep runs whatever the notes hold, even when they are empty.
        SelfTestKeyProbes::sweepLeftovers(*keyProbeEnvironment(*keychain, encryption));
        // Without this note the list is left untouched, because there is no recorded state to go
        // back to. Only the exact text "true" counts as true: listed "true" with no disabled note
        // calls the undo with true and false, and listed "false" with disabled "true" calls it
        // with false and true.
        const auto listed = notes.find(SelfTestIntegrationChecks::probeListedNote);
        if (listed != notes.end()) {
            const auto disabled = notes.find(SelfTestIntegrationChecks::probeDisabledNote);
            SelfTestIntegrationChecks::undoSensitiveProbe(*sensitiveApps, listed->second == "true",
                                                          disabled != notes.end() && disabled->second == "true");
        }
    };
}

} // namespace

std::unique_ptr<SelfTestParts> SelfTestParts::build(Inputs inputs) {
    // The constructor is private, which std::make_unique cannot reach, so the object is made with
    // new and owned at once.
    return std::unique_ptr<SelfTestParts>(new SelfTestParts(std::move(inputs)));
}

SelfTestParts::SelfTestParts(Inputs inputs) : inputs_(std::move(inputs)) {}

SelfTestParts::~SelfTestParts() = default;

// The one place the journal's path is formed. The run that writes the journal, the disk scan and
// the leftovers sweep must agree on it, or a later start would not find an earlier run's notes.
std::filesystem::path SelfTestParts::journalPath(const std::filesystem::path& dataFolder) {
    return dataFolder / SelfTestJournal::fileName;
}

std::shared_ptr<SelfTestHarness> SelfTestParts::makeHarness(SelfTestShellPart shell) {
    // The checks are bound before the harness exists; their notes reach it through this slot.
    auto slot = std::make_shared<std::weak_ptr<SelfTestHarness>>();
    // The slot holds the harness weakly. The harness owns its environment, the environment owns
    // this closure, and a strong pointer here would close the circle and keep the harness alive
    // for good.
    JournalNote journalNote = [slot](const std::string& key, const std::string& value) {
        // A note made before the slot is filled, or after the harness is gone, finds no harness
        // and answers false, the same answer as a note that could not be written.
        const auto harness = slot->lock();
        return harness != nullptr && harness->journalNote(key, value);
    };
    // The environment is complete before the harness is constructed from it, so nothing in it may
    // need the harness until the slot is set on the next line.
    auto harness = std::make_shared<SelfTestHarness>(environment(std::move(shell), std::move(journalNote)));
    *slot = harness;
    return harness;
}

SelfTestHarness::Environment SelfTestParts::environment(SelfTestShellPart shell, JournalNote journalNote) {
    // The shell's own part comes first and the rest is laid over it, so an entry set below
    // replaces what the shell brought, and one left unset keeps it.
    SelfTestHarness::Environment environment = shell.takeEnvironment();
    HistoryParts* history = &inputs_.history();
    const SelfTestHistory::History reach = selfTestHistory();
    environment.journalPath = journalPath(inputs_.dataFolder);

    // Capture: the clipboard is the one the capture poll watches, attached with the capture.
    ClipboardCapture* capture = nullptr;
    // Without a desktop clipboard the run still goes on: the logic_error is turned into a null
    // pointer and the capture entries below are skipped. Other exceptions pass through to the
    // caller.
    try {
        capture = &inputs_.clipboardCapture();
    } catch (const std::logic_error&) {
        capture = nullptr;
    }
    // These entries are set together or not at all, so the run does not get a clipboard to write
    // to without the capture that watches it.
    if (capture != nullptr) {
        environment.isMonitoring = [capture] { return capture->isMonitoring(); };
        environment.startMonitoring = [capture] { capture->startMonitoring(); };
        environment.isPaused = [capture] { return capture->isPaused(); };
        environment.pasteboard = inputs_.watchedClipboard();
        environment.clipboardReads = inputs_.background;
        // Passes on the change count of a clipboard write the run made itself, so the capture can
        // tell that write from one by another program.
        environment.adoptOwnPasteboardWrite = [capture](std::int64_t changeCount) {
            capture->adoptOwnPasteboardWrite(changeCount);
        };
        environment.captureHasCaughtUp = [capture] { return capture->hasCaughtUp(); };
    }

    // The history.
    environment.isHistoryLoaded = [history] { return history->isHistoryLoaded(); };
    // The history lookups share one copied reach, a bundle of references into the history, so each
    // call sees the clips as they are at that moment.
    environment.firstClip = [reach](const std::function<bool(const VelmoraItem&)>& accepts) {
        return SelfTestHistory::firstClip(reach, accepts);
    };
    environment.clipsHolding = [reach](const std::string& text) { return SelfTestHistory::clipsHolding(reach, text); };
    environment.historyIsFull = [reach] { return SelfTestHistory::isFull(reach); };
    environment.restoreRichItem = [history](VelmoraItem item) {
        return history->copyBack().restoreRichItem(std::move(item));
    };
    environment.removeClipPermanently = [reach](VelmoraItem item) {
        return SelfTestHistory::removePermanently(reach, std::move(item));
    };
    environment.lastCopyOutcome = [history] { return history->lastCopyOutcome(); };
    // An empty record is handed on like any other, so a run that found no outcome before its
    // checks can put that back too.
    environment.putBackLastCopyOutcome = [history](const std::optional<CopyOutcomeRecord>& record) {
        history->components().copyOutcomes().lastCopyOutcome.set(record);
    };
    environment.flushPendingHistoryWrites = [history] { return history->flushHistoryWrites(); };
    environment.showClipboardHistoryPopup = [road = inputs_.popupRoad] { road->showClipboardPopup(); };
    // The setting is read at each call, so a change during the run is seen.
    environment.requireBiometricUnlock = [settings = inputs_.settings] {
        return settings->boolForKey(AppDelegate::requireBiometricUnlockKey);
    };

    // Encryption and posture.
    EncryptionManager* encryption = &inputs_.encryptionManager();
    environment.seal = [encryption](std::span<const std::uint8_t> plaintext) { return encryption->encrypt(plaintext); };
    environment.open = [encryption](const EncryptedData& sealed) { return encryption->decrypt(sealed); };
    environment.probeDiskEncryption = [background = inputs_.background, dataFolder = inputs_.dataFolder] {
        return probeDiskEncryptionOn(*background, dataFolder);
    };
    environment.diskEncryptionRow = [](FileVaultStatus status) { return DevicePostureModel::fileVaultRow(status); };
    environment.privacySecuritySettingsURL = DevicePostureModel::privacySecuritySettingsURL;

    // The popup's model and what the menus accept.
    Executor* main = shell.main != nullptr ? shell.main : inputs_.main;
    // The clock comes from the shell's part. It may be null, and the popup factories below then
    // return no model instead of dereferencing it.
    const Clock* clock = environment.clock;
    // The self test's popups ask the shell for nothing: their requests travel a road of their own.
    auto privateRequests = std::make_shared<PopupShellRequestRoad>();
    // Each model listens to the centre and road the caller passes in, which must outlive it. The
    // request road is different: the model gets a bare pointer, and this closure's shared copy
    // keeps the road alive.
    environment.makePopupViewModel =
        [history, main, clock, privateRequests](NotificationCenter& privateCenter, PopupVisibilityRoad& privateVisibility)
        -> std::unique_ptr<ClipboardPopupViewModel> {
        if (clock == nullptr) return nullptr;
        ClipboardPopupViewModel::Dependencies popup(*main, *clock, history->popupHistory());
        popup.notificationCenter = &privateCenter;
        popup.popupVisibility = &privateVisibility;
        popup.shellRequests = privateRequests.get();
        return std::make_unique<ClipboardPopupViewModel>(std::move(popup));
    };
    environment.transformableContentTypes = TextTransformService::transformableContentTypes();
    environment.nonTextContentTypes = TextTransformService::nonTextContentTypes();
    environment.editableContentTypes = ClipEditability::editableContentTypes();
    environment.nonEditableContentTypes = ClipEditability::nonEditableContentTypes();

    // The keychain and key probes, each on items of its own under the self-test names.
    auto keys = keyProbeEnvironment(*inputs_.keychain, inputs_.encryptionManager);
    environment.keyProbes = [keys](SelfTestReporter& reporter) { SelfTestKeyProbes::runAll(reporter, *keys); };

    // The Ctrl+P pin check, through a popup view model of its own over the history.
    environment.pinCheck = [history, main, clock, privateRequests](SelfTestReporter& reporter,
                                                                   const VelmoraItem& captured) -> Task<void> {
        NotificationCenter center;
        // Never shown: the road is there so the model hears of no showing but its own.
        PopupVisibilityRoad visibility;
        // The pin time goes back together with the flag, so a clip that was pinned before the
        // check does not come out with a new pin time.
        const auto restorePin = [history](const std::string& id, bool isPinned, std::optional<Date> pinnedAt) {
            history->restorePin(id, isPinned, pinnedAt);
        };
        // The factory captures the local centre and road by reference, which holds because the
        // check runs to its end inside this call. A model it makes must not be kept past it.
        SelfTestPinCheck::run(
            reporter, history->clips(), restorePin, captured, [&]() -> std::unique_ptr<ClipboardPopupViewModel> {
                if (clock == nullptr) return nullptr;
                ClipboardPopupViewModel::Dependencies popup(*main, *clock, history->popupHistory());
                popup.notificationCenter = &center;
                popup.popupVisibility = &visibility;
                popup.shellRequests = privateRequests.get();
                return std::make_unique<ClipboardPopupViewModel>(std::move(popup));
            });
        // Nothing is awaited here; co_return is what makes the lambda a coroutine that can return
        // a Task.
        co_return;
    };

    // The automation actions, the Ctrl+K panel and the sensitive-app list.
    SensitiveAppList* sensitiveApps = &inputs_.sensitiveAppList();
    UserDefaults* settings = inputs_.settings;
    environment.integrationChecks = [history, sensitiveApps, settings,
                                     journalNote](SelfTestReporter& reporter) -> Task<void> {
        SelfTestIntegrationChecks::Environment checks;
        checks.clips = &history->clips();
        checks.sensitiveApps = sensitiveApps;
        checks.settings = settings;
        // An empty function is not wrapped: the wrapper would look set to the checks and throw
        // std::bad_function_call when called.
        if (journalNote) {
            checks.journalNote = [journalNote](const std::string& key, const std::string& value) {
                journalNote(key, value);
            };
        }
        SelfTestIntegrationChecks::run(reporter, checks);
        co_return;
    };

    // The disk scan reads what the data folder holds once every queued history write has landed.
    const std::filesystem::path dataFolder = inputs_.dataFolder;
    environment.diskScan = [history, dataFolder](SelfTestReporter& reporter, const std::optional<std::string>& marker,
                                                 Date startedAt) -> Task<void> {
        // Copied before the await below, so the marker searched for cannot change while the
        // history writes are being flushed.
        const std::optional<std::string> scannedFor = marker;
        auto flushing = history->flushHistoryWrites();
        co_await std::move(flushing);
        SelfTestDiskScan::assertNothingReadableOnDisk(
            reporter, scannedFor, startedAt, SelfTestDiskScan::roots(dataFolder), {SelfTestShellPart::logPath(), journalPath(dataFolder)},
            [] { /* awaited just above */ });
    };
    environment.sweepKeys = noteSweeper(inputs_);
    // The run's own clean-up uses the same two removals as the leftovers sweep, so both remove
    // clips and payloads in the same way.
    const auto leftovers = leftoverSeams();
    environment.removeOrphanPayloads = leftovers.removeOrphanPayloads;
    environment.eraseFromRecentlyDeleted = leftovers.eraseFromRecentlyDeleted;

    return environment;
}

// Needs no services, as the parts may not exist when the start is refused: a bare harness with
// just a log path is enough to write the lines. The single failed assertion matches the count of 1
// in the result line.
void SelfTestParts::reportStartRefused(const std::string& reason) {
    SelfTestHarness::Environment environment;
    environment.logPath = SelfTestShellPart::logPath();
    SelfTestHarness report(std::move(environment));
    report.recordMarker("🧪 SELFTEST: Starting");
    report.assertThat(false, "Velmora could not start: " + reason);
    report.recordMarker("🧪 SELFTEST: RESULT FAIL (1 failure(s))");
}

// Each call builds fresh seams and asks for the history, which makes it if it was not there yet.
SelfTestLeftovers::Seams SelfTestParts::leftoverSeams() {
    return SelfTestHistory::leftoverSeams(selfTestHistory(), journalPath(inputs_.dataFolder),
                                          inputs_.dataFolder / "EncryptedData", noteSweeper(inputs_));
}

SelfTestHistory::History SelfTestParts::selfTestHistory() {
    HistoryParts& history = inputs_.history();
    return {history.clips(), history.removal(), history.clipDeletion(), *inputs_.settings, inputs_.forgetDeletion};
}

// The seams are built inside the coroutine from this object's inputs, so the parts must stay alive
// until the task has finished.
Task<SelfTestLeftovers::Outcome> SelfTestParts::removeLeftovers() {
    auto sweeping = SelfTestLeftovers::removeLeftovers(leftoverSeams());
    co_return co_await std::move(sweeping);
}

} // namespace velmora
