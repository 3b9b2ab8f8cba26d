#pragma once

#include "app/history/CopyFailure.hpp"
#include "app/history/CopyOutcome.hpp"
#include "app/history/SlotPasteOutcome.hpp"
#include "app/onboarding/FirstHistoryClip.hpp"
#include "app/shell/ShellDiagnosticsServices.hpp"
#include "app/shell/ShellSyncServices.hpp"
#include "app/shell/statusitem/StatusItemPolicy.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class CategoryOrganizationCoordinator;
class NotificationCenter;
class Pasteboard;
class PasteStackControl;
class SelfTestHarness;
struct SelfTestShellPart;
class UserDefaults;
struct BootReport;
struct PersistedVaultKeyRestore;

// What the application delegate asks of the composition root while the
// application starts, runs and quits. The real implementation is
// AppDependencies; a service that this build does not have yet answers by
// logging that it is not available, never by pretending to have worked.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    virtual UserDefaults& settings() = 0;
    virtual NotificationCenter& notificationCenter() = 0;
    virtual const std::filesystem::path& dataFolder() const = 0;
    // Keys held in memory only (the explicit "--testing" launch argument).
    virtual bool isTestingMode() const = 0;

    // --- launch: background clean-ups (not awaited) -------------------------------
    virtual void removeAbandonedExportStaging() = 0;
    virtual void sweepStaleScratchFiles(double olderThanSeconds) = 0;

    // --- launch: migrations of services the container owns ----------------------
    virtual void migrateSensitiveAppListSwitch() = 0;
    // True when the category store was moved out of the settings.
    virtual bool migrateCategoryStore() = 0;

    // --- completing start-up ------------------------------------------------------
    // True when the security services started; false (logged) when this build has none.
    virtual bool initializeSecurity() = 0;
    // Keys in memory only: a history read from disk can never be opened. Empties
    // the loaded list; true when something was removed.
    virtual bool clearStaleHistoryForInMemoryKeys() = 0;
    virtual bool isMonitoring() = 0;
    virtual void startMonitoring() = 0;
    virtual void stopMonitoring() = 0;
    virtual bool startScreenObservation() = 0;
    virtual void stopScreenObservation() = 0;
    // The launch's account work: reads this computer's stored copy of the account's vault key
    // and unlocks the account with it when it can. False when accounts are off (`done` never
    // runs); otherwise `done` runs later on the main executor with what the restore found.
    virtual bool restoreAccountVaultKeyAtLaunch(std::function<void(const PersistedVaultKeyRestore&)> done) = 0;
    virtual bool encryptedDataFolderExists() = 0;
    virtual void recordBootReport(const BootReport& report) = 0;
    // Asks, off the main thread, whether the master key can be had; `done` runs
    // on the main executor with the answer.
    virtual void checkEncryptionKey(std::function<void(bool available)> done) = 0;
    virtual void startKeyRecovery(std::function<void()> refreshStatusAppearance) = 0;
    virtual void stopKeyRecovery() = 0;
    // The user's explicit "try again" for an unavailable key.
    virtual void retryEncryptionKey() = 0;

    // --- diagnostics ----------------------------------------------------------------------
    // The metrics, the usage telemetry and the crash reporting, and the crash archive's reports.
    virtual ShellDiagnosticsServices& diagnosticsServices() = 0;

    // --- sync ---------------------------------------------------------------------------
    // The coordinator's restarts, a forced pass, sync's health and the pairing window's controller.
    virtual ShellSyncServices& syncServices() = 0;

    // --- the history ----------------------------------------------------------------
    // Holds a quit until queued history writes have landed or `timeout` passed;
    // false when there is nothing to wait for (reply then never runs).
    virtual bool holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds timeout, std::function<void()> reply) = 0;
    virtual void clearHistory() = 0;
    // Whether cleared clips go to Recently Deleted.
    virtual bool keepsRemovalsInRecentlyDeleted() = 0;
    virtual std::optional<CopyOutcomeRecord> lastCopyOutcome() = 0;
    virtual std::optional<CopyFailure> unseenCopyFailure() = 0;
    // The user has seen the last copy failure (the menu opened).
    virtual void acknowledgeCopyFailure() = 0;
    // Where the history manager posts its own notifications (copy outcomes).
    virtual NotificationCenter& historyNotificationCenter() = 0;
    // What the history database needs the user to know (a damaged file set
    // aside, a history the disk refuses), as the notice and the icon's tooltip.
    struct HistoryStoreNotice {
        std::string title;
        std::string message;
        std::string toolTip;
    };
    virtual std::optional<HistoryStoreNotice> historyStoreNotice() = 0;
    // The user has seen it (the menu opened): a notice that is shown until seen goes.
    virtual void acknowledgeHistoryStoreNotice() = 0;

    // --- categories -------------------------------------------------------------------
    // The coordinator the category prompts act through; none when this build has none.
    virtual CategoryOrganizationCoordinator* categoryOrganization() = 0;

    // --- capture controls and what the tray icon reports ----------------------------
    virtual bool bootReportHasFaults() = 0;
    virtual bool isActiveKeyUnavailable() = 0;
    virtual bool isCapturePaused() = 0;
    virtual CaptureHealthState captureHealth() = 0;
    // When a timed pause ends by itself; none without one.
    virtual std::optional<Date> timedPauseResumeDate() = 0;
    virtual void pauseCaptureFor(double seconds) = 0;
    virtual void ignoreNextCopyOnce() = 0;
    virtual void restartCapture() = 0;
    // Ends a timed pause and clears a manual one.
    virtual void resumeMonitoring() = 0;

    // --- pasting without the popup ---------------------------------------------------
    virtual SlotPasteOutcome pasteClipboardItemInSlot(int slot) = 0;
    virtual void pasteNextFromStack() = 0;
    virtual PasteStackControl& pasteStack() = 0;
    // The desktop clipboard the history reads (made on first use); null when there is none.
    virtual const Pasteboard* clipboardPasteboard() = 0;
    // The clip copied last among those the history holds; none while it is empty.
    virtual std::optional<FirstHistoryClip> newestHistoryClip() = 0;

    // --- the built-in self test ---------------------------------------------------------
    // A self-test run's harness over these services, given the shell's part of it; none in a
    // shell without the services (the delegate then runs one that reports each as missing).
    virtual std::shared_ptr<SelfTestHarness> makeSelfTestHarness(SelfTestShellPart shell);

    // --- quit ---------------------------------------------------------------------------
    virtual void performSecureCleanup() = 0;
    // Returns once the audit log has written everything queued so far.
    virtual void drainAuditQueue() = 0;
};

} // namespace velmora
