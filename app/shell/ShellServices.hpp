#pragma once

#include "app/shell/ShellCaptureServices.hpp"
#include "app/shell/ShellDiagnosticsServices.hpp"
#include "app/shell/ShellHistoryServices.hpp"
#include "app/shell/ShellScratchServices.hpp"
#include "app/shell/ShellSecurityServices.hpp"
#include "app/shell/ShellSyncServices.hpp"
#include "app/shell/ShellVaultKeyServices.hpp"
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
class PopupRoad;
class PopupVisibilityRoad;
class PopupShellRequestRoad;
class SecurityLockdownRoad;
class SyncStatusRoad;
class SelfTestHarness;
struct SelfTestShellPart;
class UserDefaults;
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
    // The road the requests to show the popup travel to the delegate.
    virtual PopupRoad& popupRoad() = 0;
    // The road the popup's showing and hiding travel from the shell to the parts that act on them.
    virtual PopupVisibilityRoad& popupVisibilityRoad() = 0;
    // The road the popup's requests travel to the delegate: open the settings, compose a
    // category, save a search.
    virtual PopupShellRequestRoad& popupShellRequestRoad() = 0;
    // The road a security lockdown travels from the authentication service.
    virtual SecurityLockdownRoad& securityLockdownRoad() = 0;
    // The road the sync's standing travels: the backend changed, or the client is too old.
    virtual SyncStatusRoad& syncStatusRoad() = 0;
    virtual const std::filesystem::path& dataFolder() const = 0;
    // Keys held in memory only (the explicit "--testing" launch argument).
    virtual bool isTestingMode() const = 0;

    // --- launch: background clean-ups (not awaited) -------------------------------
    // What an earlier run left in the scratch folder.
    virtual ShellScratchServices& scratchServices() = 0;

    // --- launch: migrations of services the container owns ----------------------
    // True when the category store was moved out of the settings.
    virtual bool migrateCategoryStore() = 0;

    // --- completing start-up ------------------------------------------------------
    // The launch's account work: reads this computer's stored copy of the account's vault key
    // and unlocks the account with it when it can. False when accounts are off (`done` never
    // runs); otherwise `done` runs later on the main executor with what the restore found.
    virtual bool restoreAccountVaultKeyAtLaunch(std::function<void(const PersistedVaultKeyRestore&)> done) = 0;

    // --- security -----------------------------------------------------------------------
    // The sensitive-program list's migration, the security manager, the screen observation, and
    // the clean-up and the audit log's last writes at quit.
    virtual ShellSecurityServices& securityServices() = 0;

    // --- the vault key ------------------------------------------------------------------
    // The encrypted folder, the key's check at launch, whether it is unavailable now and its
    // recovery.
    virtual ShellVaultKeyServices& vaultKeyServices() = 0;

    // --- diagnostics ----------------------------------------------------------------------
    // The metrics, the usage telemetry and the crash reporting, the crash archive's reports and
    // the launch's boot report.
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

    // --- capture controls ---------------------------------------------------------------
    // The capture: starting and stopping it, its pauses and health, and the desktop clipboard it
    // watches.
    virtual ShellCaptureServices& captureServices() = 0;

    // --- the built-in self test ---------------------------------------------------------
    // A self-test run's harness over these services, given the shell's part of it; none in a
    // shell without the services (the delegate then runs one that reports each as missing).
    virtual std::shared_ptr<SelfTestHarness> makeSelfTestHarness(SelfTestShellPart shell);
};

} // namespace velmora
