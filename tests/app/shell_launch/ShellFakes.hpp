/*
 * Stands in for the application's services, window host, hotkey grabber and crash sender, so that
 * shell code runs with no desktop, disk history or network. Calls that matter for order are
 * written as short strings to a shared journal; plain queries are answered from public fields that
 * a test sets. Callbacks handed over by the delegate are either run at once or kept in a field
 * until the test calls them. The journal is held by reference throughout, so it must be created
 * before the fakes and outlive them.
 */
#pragma once

#include "app/diagnostics/BootReport.hpp"
#include "app/diagnostics/CrashReportSending.hpp"
#include "app/diagnostics/RetainedCrashReport.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/history/CopyOutcomeRoad.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "app/model/PopupShellRequestRoad.hpp"
#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "app/desktop/hotkeys/HotkeyGrabber.hpp"
#include "app/desktop/PasteStackControl.hpp"
#include "app/onboarding/ChordMonitor.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/shell/assembly/SelfTestParts.hpp"
#include "app/shell/PopupHosting.hpp"
#include "app/shell/PopupRoad.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "app/shell/ShellHistoryServices.hpp"
#include "app/history/ClipboardOfferSettling.hpp"
#include "app/shell/ShellHost.hpp"
#include "app/shell/ShellServices.hpp"
#include "app/shell/paste/PasteRoad.hpp"
#include "app/shell/statusitem/StatusMenu.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

// One journal for the services and the host, so the test sees their calls in
// the order the delegate made them.
using Journal = std::vector<std::string>;

// Where the delegate's approved crash reports go: a destination when the test gives one, each
// send noted in the journal and answered with `outcome`.
class RecordingCrashReportSender final : public CrashReportOneOffSender {
public:
    explicit RecordingCrashReportSender(Journal& journal) : journal_(journal) {}
    std::optional<std::string> destination() const override { return configuredDestination; }
    // A coroutine stores a reference parameter as a reference, so the caller has to keep `report`
    // alive until this body has run. The entry is written before the outcome is returned, and it
    // is written whichever outcome is set.
    Task<CrashReportOneOffOutcome> sendOneOff(const RetainedCrashReport& report) override {
        journal_.push_back("sendOneOff:" + report.applicationVersion);
        co_return outcome;
    }

    // Empty unless a test fills it, which stands for a build with nowhere to send crashes.
    std::optional<std::string> configuredDestination;
    CrashReportOneOffOutcome outcome = CrashReportOneOffOutcome::delivered;

private:
    Journal& journal_;
};

// Writes each request to show the popup that reaches it ("showClipboardHistory",
// "showClipboardPopup") into `log`, while it lives.
class RecordingPopupRequests final : public PopupRequestReceiver {
public:
    // `log_` is declared before `connection_`, so it is already bound when connect() makes this
    // object reachable, and the connection is dropped first on destruction.
    RecordingPopupRequests(PopupRoad& road, std::vector<std::string>& log) : log_(log), connection_(road.connect(*this)) {}
    void receiveClipboardHistoryRequest() override { log_.push_back("showClipboardHistory"); }
    void receiveClipboardPopupRequest() override { log_.push_back("showClipboardPopup"); }

private:
    std::vector<std::string>& log_;
    ObservationToken connection_;
};

// One object plays every service interface of the shell, so calls through any of them land in the
// same journal in true order. Actions call note(); many of them do nothing else, and the state a
// query reports then changes only when the test sets the field. Work on real files, keys or
// screens is never done.
class RecordingServices final : public ShellServices,
                                public ShellCaptureServices,
                                public ShellHistoryServices,
                                public ShellSyncServices,
                                public ShellDiagnosticsServices,
                                public ShellScratchServices,
                                public ShellSecurityServices,
                                public ShellVaultKeyServices {
public:
    // `crashSender` is declared before `journal_` and so is initialised first; it must be given
    // the parameter, as the member is not bound yet.
    explicit RecordingServices(Journal& journal) : crashSender(journal), journal_(journal) {}

    UserDefaults& settings() override { return *settingsStore; }
    NotificationCenter& notificationCenter() override { return center; }
    PopupRoad& popupRoad() override { return popups; }
    PopupVisibilityRoad& popupVisibilityRoad() override { return popupVisibility; }
    PopupShellRequestRoad& popupShellRequestRoad() override { return shellRequests; }
    SecurityLockdownRoad& securityLockdownRoad() override { return securityLockdown; }
    SyncStatusRoad& syncStatusRoad() override { return syncStatusRoad_; }
    const std::filesystem::path& dataFolder() const override { return folder; }
    bool isTestingMode() const override { return testingMode; }
    void removeAbandonedExportStaging() override { note("removeAbandonedExportStaging"); }
    // The cast drops the fraction: 90.9 seconds is noted as "sweepStaleScratchFiles:90".
    void sweepStaleScratchFiles(double seconds) override { note("sweepStaleScratchFiles:" + std::to_string(int(seconds))); }
    void migrateSensitiveAppListSwitch() override { note("migrateSensitiveAppListSwitch"); }
    // The comma form notes the call first and then yields the value on its right. It is used below
    // wherever a journalled call also has an answer.
    bool migrateCategoryStore() override { return note("migrateCategoryStore"), false; }
    bool initializeSecurity() override { return note("initializeSecurity"), securityAvailable; }
    bool clearStaleHistoryForInMemoryKeys() override { return note("clearStaleHistoryForInMemoryKeys"), staleHistory; }
    bool isMonitoring() override { return monitoring; }
    // Start and stop really move the flag, so a later isMonitoring() agrees with what the delegate
    // last did.
    void startMonitoring() override { note("startMonitoring"), monitoring = true; }
    void stopMonitoring() override { note("stopMonitoring"), monitoring = false; }
    bool startScreenObservation() override { return note("startScreenObservation"), false; }
    void stopScreenObservation() override { note("stopScreenObservation"); }
    void startDiagnostics() override { note("startDiagnostics"); }
    void flushTelemetry() override { note("flushTelemetry"); }
    // Kept out of the journal: the number of reports goes to `automaticSendAsks`, and the return
    // value is whatever the test preset, not derived from `reports`.
    std::size_t sendCrashesReceivedThisLaunch(const std::vector<RetainedCrashReport>& reports) override {
        automaticSendAsks.push_back(reports.size());
        return automaticCrashSends;
    }
    ShellCaptureServices& captureServices() override { return *this; }
    ShellHistoryServices& historyServices() override { return *this; }
    ShellSyncServices& syncServices() override { return *this; }
    ShellDiagnosticsServices& diagnosticsServices() override { return *this; }
    ShellScratchServices& scratchServices() override { return *this; }
    ShellSecurityServices& securityServices() override { return *this; }
    ShellVaultKeyServices& vaultKeyServices() override { return *this; }
    void restartSyncCoordinator() override { note("restartSyncCoordinator"); }
    // With accountsEnabled the restore is kept for the test to answer (answerVaultKeyRestore).
    bool restoreAccountVaultKeyAtLaunch(std::function<void(const PersistedVaultKeyRestore&)> done) override {
        note("restoreAccountVaultKeyAtLaunch");
        // With accounts off `done` is dropped without being called, and the false result is the
        // caller's only answer.
        if (!accountsEnabled) return false;
        pendingVaultKeyRestore = std::move(done);
        return true;
    }
    void noteSyncLaunchReady() override { note("noteSyncLaunchReady"); }
    void noteSyncBackendChanged() override { note("noteSyncBackendChanged"); }
    void syncNow() override { note("syncNow"); }
    bool encryptedDataFolderExists() const override { return note("encryptedDataFolderExists"), containerPresent; }
    // Reports are kept in order, and bootReportHasFaults() looks at the last one alone.
    void recordBootReport(const BootReport& report) override {
        note("recordBootReport:" + report.summaryLine());
        bootReports.push_back(report);
    }
    void checkEncryptionKey(std::function<void(bool)> done) override {
        note("checkEncryptionKey");
        // Answered before this call returns, so the caller must be ready for its callback to run
        // inside the call.
        done(keyAvailable);
    }
    void startKeyRecovery(std::function<void()> refresh) override {
        note("startKeyRecovery");
        // Kept for the test to call. stopKeyRecovery() is only noted and leaves this closure in
        // place.
        refreshStatus = std::move(refresh);
    }
    void stopKeyRecovery() override { note("stopKeyRecovery"); }
    void retryEncryptionKey() override { note("retryEncryptionKey"); }
    bool holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds timeout, std::function<void()> reply,
                                        std::function<void()> /*progressed*/) override {
        // Whole seconds, rounded toward zero: a timeout of 2500 ms is noted as "holdQuit:2s".
        note("holdQuit:" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) + "s");
        if (!holdsQuit) return false;
        // True promises a later reply, so the closure is kept for the test to call. When false is
        // returned `heldReply` stays as it was, and calling it while empty would throw.
        heldReply = std::move(reply);
        return true;
    }
    void afterLaunchFirstPage(std::function<void()> run) override {
        // Runs `run` inside this call unless a test holds the first page back.
        if (!holdsFirstPage) return run();
        heldUntilFirstPage.push_back(std::move(run));
    }
    // While set, what waits for the history's first page waits until passFirstPage().
    bool holdsFirstPage = false;
    std::vector<std::function<void()>> heldUntilFirstPage;
    void passFirstPage() {
        // The flag is cleared and the list moved out before anything runs. A callback that calls
        // afterLaunchFirstPage() again is then run at once, and cannot grow the list being walked.
        holdsFirstPage = false;
        auto held = std::move(heldUntilFirstPage);
        heldUntilFirstPage.clear();
        for (auto& run : held) run();
    }
    void clearHistory() override { note("clearHistory"); }
    bool keepsRemovalsInRecentlyDeleted() override { return keepsRemovals; }
    std::int64_t clipsThatDoNotOpen() override { return unopenedClips; }
    std::optional<CopyOutcomeRecord> lastCopyOutcome() override { return copyOutcome; }
    std::optional<CopyFailure> unseenCopyFailure() override { return unseenFailure; }
    void acknowledgeCopyFailure() override {
        // Noted even when there is no failure to acknowledge, unlike the store notice below, which
        // is noted only while one is present.
        note("acknowledgeCopyFailure");
        unseenFailure.reset();
    }
    std::optional<HistoryStoreNotice> historyStoreNotice() override { return storeNotice; }
    void acknowledgeHistoryStoreNotice() override {
        if (!storeNotice) return;
        note("acknowledgeHistoryStoreNotice");
        storeNotice.reset();
    }
    // False as well when no report has been recorded yet.
    bool bootReportHasFaults() const override { return !bootReports.empty() && !bootReports.back().faults().empty(); }
    // The same flag answers checkEncryptionKey(), so the two cannot disagree.
    bool isActiveKeyUnavailable() const override { return !keyAvailable; }
    bool isCapturePaused() override { return paused; }
    CaptureHealthState captureHealth() override { return health; }
    std::optional<Date> timedPauseResumeDate() override { return resumeDate; }
    // Leaves `paused` and `resumeDate` alone; a test that needs the paused state sets them itself.
    void pauseCaptureFor(double seconds) override { note("pauseCaptureFor:" + std::to_string(int(seconds))); }
    void ignoreNextCopyOnce() override { note("ignoreNextCopyOnce"); }
    void restartCapture() override { note("restartCapture"); }
    void resumeMonitoring() override { note("resumeMonitoring"); }
    SyncStatusSummary syncStatus() override { return sync; }
    void recordTelemetry(std::string_view event) override { note("telemetry:" + std::string(event)); }
    void recordMeasurement(const TelemetryMeasurement& measurement) override {
        note("measurement:" + std::string(measurement.event().rawValue()));
    }
    SlotPasteOutcome pasteClipboardItemInSlot(int slot) override {
        note("pasteSlot:" + std::to_string(slot));
        return slotOutcome;
    }
    // Does not take an entry off the fake stack, so `stack.entries` stays the same.
    void pasteNextFromStack() override { note("pasteNextFromStack"); }
    PasteStackControl& pasteStack() override { return stack; }
    PasteRoad& pasteRoad() override { return road; }
    ClipboardOfferSettling& clipboardOffer() override { return offer; }
    CopyOutcomeRoad& copyOutcomeRoad() override { return copyRoad; }
    const Pasteboard* clipboardPasteboard() override { return &clipboard; }
    std::optional<FirstHistoryClip> newestHistoryClip() override { return newestClip; }
    // The pairing settings window: no controller in these tests.
    std::shared_ptr<LocalPeerPairingController> localPairingController() override { return nullptr; }
    NotificationCenter& historyNotificationCenter() override { return historyCenter; }
    CategoryOrganizationCoordinator* categoryOrganization() override { return note("categoryOrganization"), categories; }
    // The self test's harness, when a test gives one; none: the base's answer (no services).
    std::function<std::shared_ptr<SelfTestHarness>(SelfTestShellPart)> selfTestHarness;
    std::shared_ptr<SelfTestHarness> makeSelfTestHarness(SelfTestShellPart shell) override {
        note("makeSelfTestHarness");
        // The qualified call goes straight to the base version; an unqualified one would come back
        // to this override without end.
        return selfTestHarness ? selfTestHarness(std::move(shell)) : ShellServices::makeSelfTestHarness(std::move(shell));
    }
    void performSecureCleanup() override { note("performSecureCleanup"); }
    void drainAuditQueue() override { note("drainAuditQueue"); }
    // Not journalled: a test that lets time run past the crash offer's delay sees no new entries.
    std::vector<RetainedCrashReport> retainedCrashReports() override { return ++archiveReads, crashReports; }
    CrashReportOneOffSender& crashReportSender() override { return crashSender; }

    std::vector<RetainedCrashReport> crashReports;
    // Goes up by one on each read of the archive. Zero proves that an offer never got as far as
    // looking.
    int archiveReads = 0;
    // What the offer handed to the automatic reporter (the number of reports, per call), and
    // how many it says it sent.
    std::vector<std::size_t> automaticSendAsks;
    // Zero tells the caller that nothing was sent automatically, however many reports it handed
    // over.
    std::size_t automaticCrashSends = 0;
    RecordingCrashReportSender crashSender;

    CategoryOrganizationCoordinator* categories = nullptr;
    // Held in memory and owned by this object: nothing is left for the next test, yet the values
    // survive the delegate, so a second delegate sees them.
    std::unique_ptr<UserDefaults> settingsStore = UserDefaults::makeInMemory();
    // Two separate centers: an observer on one does not hear what is posted to the other.
    NotificationCenter center;
    NotificationCenter historyCenter;
    PopupRoad popups;
    PopupVisibilityRoad popupVisibility;
    PopupShellRequestRoad shellRequests;
    SecurityLockdownRoad securityLockdown;
    SyncStatusRoad syncStatusRoad_;
    PasteRoad road;
    // What the history put on the clipboard: settled unless a test holds it (a picture whose
    // payload is still being read).
    struct HeldClipboardOffer final : ClipboardOfferSettling {
        void whenOfferSettles(std::function<void(bool given)> tell) override {
            // Once settled, the callback runs inside this call and is not stored. With `settled`
            // empty it waits for settle().
            if (settled) return tell(*settled);
            waiting.push_back(std::move(tell));
        }
        void settle(bool given) {
            // The result is stored before anyone is told, and the waiting list is swapped for an
            // empty one. A callback that asks again is therefore answered directly and does not
            // alter the list being walked.
            settled = given;
            for (auto& tell : std::exchange(waiting, {})) tell(given);
        }
        // Three states: true and false are a finished offer, given or not, and empty is one still
        // pending. A test resets it to hold an offer back.
        std::optional<bool> settled = true;
        std::vector<std::function<void(bool)>> waiting;
    } offer;
    CopyOutcomeRoad copyRoad;
    // The existence question is answered from `containerPresent`, so this path is not looked up on
    // disk for it.
    std::filesystem::path folder = "/nonexistent/velmora-test";
    bool testingMode = false;
    bool accountsEnabled = false;
    std::function<void(const PersistedVaultKeyRestore&)> pendingVaultKeyRestore;
    // Starts as false, so initializeSecurity() reports failure unless a test turns it on.
    bool securityAvailable = false;
    bool staleHistory = false;
    bool monitoring = false;
    bool containerPresent = true;
    bool keyAvailable = true;
    bool holdsQuit = false;
    std::function<void()> heldReply;
    std::function<void()> refreshStatus;
    std::optional<CopyOutcomeRecord> copyOutcome;
    std::vector<BootReport> bootReports;
    bool keepsRemovals = true;
    std::int64_t unopenedClips = 0;
    std::optional<CopyFailure> unseenFailure;
    std::optional<HistoryStoreNotice> storeNotice;
    bool paused = false;
    CaptureHealthState health = CaptureHealthState::healthy;
    std::optional<Date> resumeDate;
    SyncStatusSummary sync;
    SlotPasteOutcome slotOutcome = SlotPasteOutcome::started;

    // Writes to its owner's journal, so stack changes appear in order among the service calls. As
    // a nested class it may use the owner's private note().
    class Stack final : public PasteStackControl {
    public:
        explicit Stack(RecordingServices& owner) : owner_(owner) {}
        std::size_t count() const override { return entries; }
        bool isRecording() const override { return recording; }
        void setRecording(bool on) override {
            // Noted on each call, even when the state does not change, as "stack.setRecording:on"
            // or "stack.setRecording:off".
            owner_.note(std::string("stack.setRecording:") + (on ? "on" : "off"));
            recording = on;
        }
        void removeAll() override {
            owner_.note("stack.removeAll");
            entries = 0;
        }
        std::size_t entries = 0;
        bool recording = false;

    private:
        RecordingServices& owner_;
    };
    // `journal_` is declared later and is not bound yet at this point, so the constructor of Stack
    // may store the owner but must not call note().
    Stack stack{*this};
    MemoryPasteboard clipboard;
    // The history's newest clip, which the first-run window's finish step shows.
    std::optional<FirstHistoryClip> newestClip;

private:
    // Const, so that const queries can be journalled too; the entry goes into the referenced
    // journal, not into this object.
    void note(const std::string& call) const { journal_.push_back(call); }
    Journal& journal_;
};

// Grabs what it is asked to unless the combination is listed as taken; a
// test "presses" a combination with release().
class FakeHotkeyGrabber final : public HotkeyGrabber {
public:
    GrabResult grab(const KeyCombination& combination) override {
        // Taken combinations are refused before anything is recorded, so `grabbed` holds
        // successful grabs only. Grabbing the same one twice records it twice.
        for (const auto& held : takenElsewhere) {
            if (held == combination) return GrabResult::takenByAnotherProgram;
        }
        grabbed.push_back(combination);
        return GrabResult::grabbed;
    }
    void ungrab(const KeyCombination& combination) override {
        // Removes all equal entries, so one ungrab undoes repeated grabs; a combination that is
        // not held changes nothing.
        std::erase(grabbed, combination);
    }
    void setReleaseHandler(std::function<void(const KeyCombination&)> handler) override { released = std::move(handler); }
    // Delivers a key-up as the desktop would: only for a combination that is grabbed.
    void release(const KeyCombination& combination) {
        // Without a handler, or after an ungrab, the press is lost silently, so a test can show
        // that a released hotkey no longer acts.
        if (released && std::find(grabbed.begin(), grabbed.end(), combination) != grabbed.end()) released(combination);
    }

    std::vector<KeyCombination> grabbed;
    std::vector<KeyCombination> takenElsewhere;
    std::function<void(const KeyCombination&)> released;
};

// Plays both the desktop host and the popup panel host. It keeps a small model of what would be on
// screen, such as the tray item, the open window, and the popup with its keyboard focus, which the
// delegate's queries read back.
class RecordingHost final : public ShellHost, public PopupPanelHost {
public:
    explicit RecordingHost(Journal& journal) : journal_(journal) {}

    PopupPanelHost& popupHost() override { return *this; }

    void applyAppearance(const std::string& appearance) override { note("host.applyAppearance:" + appearance); }
    bool setupStatusItem(StatusItemEvents trayEvents) override {
        note("host.setupStatusItem");
        // The events are kept even when the tray is unavailable; the result then tells the caller
        // that no item is shown.
        events = std::move(trayEvents);
        statusItemShown = trayAvailable;
        return statusItemShown;
    }
    bool hasStatusItem() const override { return statusItemShown; }
    bool reviveStatusItem() override {
        // A failed attempt leaves no journal entry. A successful one keeps the events from
        // setupStatusItem().
        if (!trayAvailable) return false;
        note("host.reviveStatusItem");
        statusItemShown = true;
        return true;
    }
    void setStatusImage(StatusBadge badge) override { image = std::string(rawValue(badge)); }
    void setStatusFlashImage(StatusFlash flash) override {
        // Indexed by the enumerator's value, so the names must stay in the order of StatusFlash
        // and there must be one for each.
        static const char* const names[] = {"copySaved", "pasteSucceeded", "pasteFailed"};
        image = names[static_cast<int>(flash)];
        // Flashes are journalled and ordinary images are not. Both write `image`, which therefore
        // holds whichever came last.
        note("host.flash:" + image);
    }
    bool prefersReducedMotion() const override { return reducedMotion; }
    void setStatusToolTip(const std::string& text) override { toolTip = text; }
    // The tray menu as the host would show it on a right click.
    StatusMenu rightClick() { return events.menuRequested(); }
    void showNotice(const std::string& title, const std::string& message) override {
        // The title goes to the journal and the text to `noticeMessages`, so a test can check
        // order and wording separately.
        note("host.notice:" + title);
        noticeMessages.push_back(message);
    }
    void showOnboardingWindow(std::unique_ptr<OnboardingFlowModel> model, ChordKeyRelay& keys) override {
        // The terms state is read before the model is moved away two steps later; afterwards
        // `model` is empty.
        note(std::string("host.showOnboardingWindow:") + (model->termsAccepted() ? "accepted" : "awaiting"));
        windowOpen = true;
        onboarding = std::move(model);
        // Only a pointer is kept, so the relay has to outlive its use by the test.
        onboardingKeys = &keys;
    }
    bool hasOnboardingWindow() const override { return windowOpen; }
    // The model stays until the next window: its completion is still running when it closes the window.
    void closeOnboardingWindow() override {
        note("host.closeOnboardingWindow");
        windowOpen = false;
    }
    bool openExternalURL(const std::string& url) override {
        note("host.openExternalURL:" + url);
        return true;
    }
    bool isApplicationActive() const override { return applicationActive; }
    void setWindowEvents(WindowEvents events) override { windowEvents = std::move(events); }
    int regularWindowCount() const override { return regularWindows; }
    void setActivationPolicy(bool regular) override {
        note(std::string("host.activationPolicy:") + (regular ? "regular" : "accessory"));
    }
    void closeWindows() override {
        note("host.closeWindows");
        // Affects the onboarding window only; the popup's state is left as it was.
        windowOpen = false;
    }
    void activate() override { note("host.activate"); }
    bool isPopupVisible() const override { return popupVisible; }
    void showPopup() override {
        note("host.showPopup");
        // With `popupOpens` false the call is still journalled, but the popup is neither visible
        // nor key. With it true, focus follows `keyStaysWithPopup`.
        popupVisible = popupOpens;
        popupKey = popupOpens && keyStaysWithPopup;
    }
    void hidePopup(HideRoute route) override {
        note("host.hidePopup");
        // The route is stored for each call, even when the popup was hidden already, so this list
        // matches the "host.hidePopup" entries one for one.
        hideRoutes.push_back(route);
        popupVisible = false;
        popupKey = false;
    }

    // The popup panel: a pretend panel exists unless a test says otherwise,
    // so delegates that never build one still present. Calls other than
    // showing and hiding go to `popupCalls`, not to the journal.
    bool createPopupPanel(ClipboardPopupViewModel& popupModel, PopupShowing popupShowing) override {
        popupCalls.push_back("createPopupPanel");
        // A refusal returns before anything is stored and does not touch `hasPanel`, which starts
        // as true. A test for a missing panel has to clear that field as well.
        if (!panelCreatable) return false;
        model = &popupModel;
        showing = std::move(popupShowing);
        hasPanel = true;
        return true;
    }
    bool hasPopupPanel() const override { return hasPanel; }
    void buildPopupContent(std::shared_ptr<PopupHostLifetime> lifetime, double glassTintAmount) override {
        popupCalls.push_back("buildPopupContent");
        // Holding the shared pointer keeps each lifetime object alive as long as this host, unless
        // the test clears the list.
        lifetimes.push_back(std::move(lifetime));
        glassAmounts.push_back(glassTintAmount);
    }
    std::vector<WindowPositioner::ScreenGeometry> screens() const override { return screenList; }
    PointerState pointerState() const override { return pointer; }
    Point pointerLocation() const override { return pointer.location; }
    // Reports where the popup was last placed, or the starting 440 by 560 at the origin; empty
    // without a panel.
    std::optional<Rect> popupFrame() const override { return hasPanel ? std::optional<Rect>(frame) : std::nullopt; }
    void placePopup(Rect placed, Point reference, bool anchored) override {
        popupCalls.push_back(anchored ? "placePopup:anchored" : "placePopup:pointer");
        frame = placed;
        placedReference = reference;
    }
    bool isPopupKey() const override { return popupKey; }
    bool hasDialogOverPopup() const override { return dialogOverPopup; }
    void makePopupKey() override {
        popupCalls.push_back("makePopupKey");
        popupKey = keyStaysWithPopup;
    }
    void focusPopupSearchField(bool focus) override { popupCalls.push_back(focus ? "focusSearch" : "unfocusSearch"); }
    std::optional<Rect> statusItemFrame() const override { return trayFrame; }
    bool isScreenReaderRunning() const override { return screenReader; }
    // With `screenReaderAnswersLater` the answers wait in `screenReaderAnswers` for the test to give them.
    void askScreenReaderRunning(std::function<void(bool)> answer) const override {
        // By default the answer comes inside this call. A test that sets
        // `screenReaderAnswersLater` decides itself when, and with which value, each stored answer
        // is given.
        if (!screenReaderAnswersLater) {
            answer(screenReader);
            return;
        }
        screenReaderAnswers.push_back(std::move(answer));
    }
    void installPopupDismissalMonitors(PopupDismissalEvents events) override {
        popupCalls.push_back("installMonitors");
        // Kept so that a test can fire a dismissal itself. Removal resets them to empty handlers,
        // so the flag should be checked before one is called.
        monitors = std::move(events);
        monitorsInstalled = true;
    }
    void removePopupDismissalMonitors() override {
        popupCalls.push_back("removeMonitors");
        monitors = {};
        monitorsInstalled = false;
    }
    bool openSettings() override {
        note("host.openSettings");
        return hasSettingsWindow;
    }
    bool confirmClearHistory(const std::string& message) override {
        // The wording is kept apart from the journal entry, and a later question overwrites it.
        clearMessage = message;
        return note("host.confirmClearHistory"), confirmsClear;
    }
    bool askWhetherBankingWasIntended() override { return note("host.askBanking"), true; }
    ModalAlertResponse runModalAlert(const ModalAlert& alert) override {
        alerts.push_back(alert.title);
        // With no answer queued the last button is pressed: for three buttons that is index 2, for
        // one it is 0. Such an alert must have at least one button, because size() - 1 would wrap
        // around.
        ModalAlertResponse response = alertAnswers.empty() ? ModalAlertResponse{alert.buttons.size() - 1, {}}
                                                           : alertAnswers.front();
        // Each answer is used once, in the order queued, after which alerts fall back to the last
        // button.
        if (!alertAnswers.empty()) alertAnswers.erase(alertAnswers.begin());
        return response;
    }
    void announce(const std::string& text, int priority) override {
        // Text and priority are joined, so "Copied" with priority 1 is kept as "Copied@1".
        spoken.push_back(text + "@" + std::to_string(priority));
    }
    void playSound(const std::string& name) override { sounds.push_back(name); }
    bool isAccessibilityTrusted() override { return trusted; }
    // Only noted: the test goes on after the delegate asks to exit and can check what follows.
    void exitEventLoop(int status) override { note("host.exitEventLoop:" + std::to_string(status)); }

    StatusItemEvents events;
    WindowEvents windowEvents;
    // Whether this build shows a settings window.
    bool hasSettingsWindow = false;
    // The texts of the notices shown, in order.
    std::vector<std::string> noticeMessages;
    int regularWindows = 0;
    std::string image;
    std::string clearMessage;
    std::vector<std::string> spoken;
    // The titles of the alerts run, and the answers given in turn (none left: the last button).
    std::vector<std::string> alerts;
    std::vector<ModalAlertResponse> alertAnswers;
    std::vector<std::string> sounds;
    bool trayAvailable = true;
    bool statusItemShown = false;
    bool reducedMotion = false;
    bool popupOpens = true;
    std::unique_ptr<OnboardingFlowModel> onboarding;
    ChordKeyRelay* onboardingKeys = nullptr;
    bool applicationActive = true;
    std::string toolTip;
    bool windowOpen = false;
    bool popupVisible = false;
    bool confirmsClear = true;
    bool trusted = true;

    std::vector<HideRoute> hideRoutes;
    std::vector<std::string> popupCalls;
    bool hasPanel = true;
    bool panelCreatable = true;
    ClipboardPopupViewModel* model = nullptr;
    PopupShowing showing;
    std::vector<std::shared_ptr<PopupHostLifetime>> lifetimes;
    std::vector<double> glassAmounts;
    std::vector<WindowPositioner::ScreenGeometry> screenList;
    PointerState pointer;
    Rect frame{0, 0, 440, 560};
    std::optional<Point> placedReference;
    bool popupKey = false;
    bool dialogOverPopup = false;
    // False: something takes the keyboard away again each time the panel is made key.
    bool keyStaysWithPopup = true;
    std::optional<Rect> trayFrame;
    bool screenReader = false;
    bool screenReaderAnswersLater = false;
    // Mutable because askScreenReaderRunning() is const and still has to store the answer. Entries
    // stay here after a test has called them.
    mutable std::vector<std::function<void(bool)>> screenReaderAnswers;
    PopupDismissalEvents monitors;
    bool monitorsInstalled = false;

private:
    void note(const std::string& call) { journal_.push_back(call); }
    Journal& journal_;
};

} // namespace velmora::testing
