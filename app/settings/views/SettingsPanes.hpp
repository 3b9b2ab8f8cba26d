#pragma once

#include "app/design/AppAppearance.hpp"
#include "app/security/policy/AdminPolicy.hpp"
#include "app/settings/HistoryExportViewModel.hpp"
#include "app/settings/HistoryImportViewModel.hpp"
#include "app/settings/SettingsTab.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace velmora {

class AccessControlManagerProtocol;
class AdminPolicyManager;
class AuditLogExporter;
class Clock;
class EnterprisePolicyManager;
class ExcludedBundleIDFilter;
class SecurityAuditLogger;
class SecurityManager;
class SensitiveAppList;
enum class FileVaultStatus;
enum class KeyProtectionState;
struct AdminAuditExportPolicy;
struct InstalledApplication;
class CategoryOrganizationCoordinator;
class CategoryRuleList;
class RevealAuthenticating;
class SecureStorageManager;
enum class StoredVaultKeyErasureImpact;
class Executor;
class KeyboardShortcuts;
class LaunchAtLoginManaging;
class NotificationCenter;
class PasteStackManager;
class SettingsForm;
class SettingsViewModel;
class StorageSettingsHistory;
class StoredDockSetting;
class ViewModelFactory;
class UserDefaults;

// The panes of the settings window, built from the application's services: a new pane each time
// its tab is selected anew, null for a tab this build has no pane for. The General pane and the
// History & Storage pane share one settings model, made with the first of them and kept while
// this object lives (the window's life).
class SettingsPanes {
public:
    struct Sources {
        Executor* main = nullptr;
        UserDefaults* defaults = nullptr;
        NotificationCenter* notifications = nullptr;
        AccessControlManagerProtocol* accessControl = nullptr;
        // The category rules and their coordinator, asked for when a General pane is built (so the
        // launch reads no category store for the settings).
        std::function<CategoryRuleList*()> categoryRules;
        std::function<CategoryOrganizationCoordinator*()> categoryCoordinator;
        PasteStackManager* pasteStack = nullptr;
        // The global shortcuts, made by the shell once its hotkeys are set up.
        std::function<KeyboardShortcuts*()> shortcuts;
        std::function<bool()> hasAccessibility;
        std::function<void()> requestAccessibilityPermission;
        std::function<void(AppAppearance)> applyAppearance;
        // Launch at login; the XDG autostart entry of this user when none is given.
        std::shared_ptr<LaunchAtLoginManaging> loginItems;

        // What the History & Storage pane works on. Without the history that tab has no pane (the
        // window's placeholder); every other missing part is told where it would act.
        struct Storage {
            // The history's figures and operations, with its removal (the bin, the clears, the
            // retention sweep) and its launch load (the set-aside copies).
            std::shared_ptr<StorageSettingsHistory> history;
            SecureStorageManager* storageManager = nullptr;
            // Where the payload folder is scanned.
            Executor* background = nullptr;
            // The security manager, asked for when Recently Deleted is first opened behind the gate.
            std::function<std::shared_ptr<RevealAuthenticating>()> revealAuthenticator;
            // The account's calls; none in this build (no account key store).
            std::function<Task<StoredVaultKeyErasureImpact>()> vaultKeyErasureImpact;
            std::function<Task<void>()> eraseStoredVaultKeyCopies;
            // The data folder, where the retained crash reports are removed from by "Clear All"
            // when no remover is given.
            std::filesystem::path dataFolder;
            // Removes the retained crash reports for "Clear All": the metrics sink's crash archive.
            std::function<void()> clearCrashReports;
            // The sheets of the removed clips and of the large items, each opened over the given parent.
            std::function<void(QWidget*)> openRecentlyDeleted;
            std::function<void(QWidget*)> openOversizedReview;
            // What the pane's own export and import sheets run: the device owner's fresh check before
            // an export, the export and the import. Without a run its sheet isn't available.
            HistoryExportViewModel::Authorize authorizeExport;
            HistoryExportViewModel::Run exportHistory;
            HistoryImportViewModel::Run importHistory;
        };
        Storage storage;

        // What the Privacy pane works on. Without both don't-save lists and the policy manager
        // that tab has no pane (the window's placeholder); without the security manager its
        // malicious-content switch says the service is missing.
        struct Privacy {
            ExcludedBundleIDFilter* exclusions = nullptr;
            SensitiveAppList* sensitiveApps = nullptr;
            SecurityManager* securityManager = nullptr;
            AdminPolicyManager* adminPolicy = nullptr;
            // The crash reporter's destination as configured for this build; none here by default.
            std::optional<std::string> crashReportDataSourceName;
            // The installed applications; the desktop entries of this session when none is given.
            std::function<std::vector<InstalledApplication>()> installedApplications;
        };
        Privacy privacy;
        // What the Security pane works on. Without the security manager that tab has no pane (the
        // window's placeholder); without the audit logger its viewer says the log isn't available.
        struct Security {
            SecurityManager* securityManager = nullptr;
            // Where the posture probes run.
            Executor* background = nullptr;
            const Clock* clock = nullptr;
            // Blocking probes: the data folder's disk encryption and where the active key is kept.
            std::function<FileVaultStatus()> probeDiskEncryption;
            std::function<KeyProtectionState()> probeKeyProtection;
            SecurityAuditLogger* auditLogger = nullptr;
            // The administrator policy's word on audit exports, read at every redraw.
            std::function<AdminAuditExportPolicy()> auditExportPolicy;
        };
        Security security;
        // What the Enterprise tab (the administrator dashboard) works on. Without the policy
        // managers, the clock or the exporter that tab has no pane (the window's placeholder).
        struct Enterprise {
            AdminPolicyManager* adminPolicy = nullptr;
            EnterprisePolicyManager* enterprisePolicy = nullptr;
            // The managed policy read now.
            std::function<std::optional<AdminPolicy>()> managedPolicy;
            const Clock* clock = nullptr;
            // Makes the one audit exporter of the tab, asked for when the tab is first shown.
            std::function<std::shared_ptr<AuditLogExporter>()> makeAuditExporter;
            std::function<std::optional<Uuid>()> organizationId;
            std::function<void(const std::filesystem::path&, std::function<void(bool shown)>)> revealInFileManager;
        };
        Enterprise enterprise;
        // What the About tab's buttons open; a missing one says, when pressed, that it isn't available.
        struct About {
            std::function<void(QWidget*)> openDiagnostics;
            std::function<void()> openFeedback;
            std::function<void(QWidget*)> openAcknowledgements;
        };
        About about;
    };

    explicit SettingsPanes(Sources sources);
    ~SettingsPanes();
    SettingsPanes(const SettingsPanes&) = delete;
    SettingsPanes& operator=(const SettingsPanes&) = delete;

    // The shell's parts that come after the panes: whether keystrokes can be sent and the request
    // for that, and where a chosen appearance is applied.
    void setAccessibility(std::function<bool()> hasAccessibility, std::function<void()> request);
    void setAppearanceTarget(std::function<void(AppAppearance)> apply);

    SettingsForm* makePane(SettingsTab tab);
    // Writes a change the model has not saved yet (the window is closing, or the program quits).
    void saveNow();

    SettingsViewModel& viewModel();

private:
    Sources sources_;
    std::unique_ptr<StoredDockSetting> dockSetting_;
    // The bundle the panes' view models are made from.
    std::unique_ptr<ViewModelFactory> factory_;
    std::unique_ptr<SettingsViewModel> viewModel_;
    SettingsForm* makeStoragePane();
    SettingsForm* makePrivacyPane();
    SettingsForm* makeSecurityPane();
    SettingsForm* makeEnterprisePane();
    SettingsForm* makeAboutPane();
    std::shared_ptr<AuditLogExporter> auditExporter_;
};

} // namespace velmora
