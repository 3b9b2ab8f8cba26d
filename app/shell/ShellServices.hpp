#pragma once

#include "app/shell/ShellCaptureServices.hpp"
#include "app/shell/ShellDiagnosticsServices.hpp"
#include "app/shell/ShellHistoryServices.hpp"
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
    // The launch's clean-up of a history the keys cannot open, the quit's wait for its writes,
    // clearing it, the last copy's outcome, the database's notices and pasting without the popup.
    virtual ShellHistoryServices& historyServices() = 0;

    // --- categories -------------------------------------------------------------------
    // The coordinator the category prompts act through; none when this build has none.
    virtual CategoryOrganizationCoordinator* categoryOrganization() = 0;

    // --- capture controls and what the tray icon reports ----------------------------
    virtual bool bootReportHasFaults() = 0;
    virtual bool isActiveKeyUnavailable() = 0;
    // The capture: starting and stopping it, its pauses and health, and the desktop clipboard it
    // watches.
    virtual ShellCaptureServices& captureServices() = 0;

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
