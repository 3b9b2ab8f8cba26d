/*
 * Builds the pane for a settings tab by handing the services it needs from the shared sources to
 * that pane's own sources or environment. makePane() picks the maker by tab; a maker that lacks a
 * required service logs an error and returns null, so the caller must be ready for null. Optional
 * services are passed on as they are, replaced by a default, or left as empty callbacks. Panes are
 * created without a parent, so the caller has to take ownership of them. The settings model is
 * made on first use and its pending change is written by saveNow(), also on destruction.
 */
#include "app/settings/views/SettingsPanes.hpp"

#include "app/desktop/launch/LaunchAtLoginService.hpp"
#include "app/settings/SettingsViewModel.hpp"
#include "app/settings/StoredDockSetting.hpp"
#include "app/settings/ViewModelDependencies.hpp"
#include "app/settings/views/AboutSettingsPane.hpp"
#include "app/settings/views/CategoryRulesSettingsSection.hpp"
#include "app/settings/views/EnhancedAdminDashboardView.hpp"
#include "app/settings/views/GeneralSettingsPane.hpp"
#include "app/settings/views/HistoryExportSheet.hpp"
#include "app/settings/views/HistoryImportSheet.hpp"
#include "app/settings/views/HotkeySettingsView.hpp"
#include "app/settings/views/PrivacySettingsPane.hpp"
#include "app/settings/views/StorageSettingsPane.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/intelligence/writing/OnDeviceAIWriting.hpp"
#include "app/security/auth/SecurityManager.hpp"
#include "app/security/auth/RevealAuthenticating.hpp"
#include "app/security/audit/AuditExportPolicy.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/validation/ContentValidationService.hpp"
#include "app/settings/SecurityAuditViewModel.hpp"
#include "app/settings/views/SecuritySettingsPane.hpp"
#include "app/settings/LaunchMigrations.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "app/capture/views/DesktopEntryResolver.hpp"
#include "platform/foundation/Logger.hpp"

#include <QApplication>

#include <stdexcept>

namespace velmora {

SettingsPanes::SettingsPanes(Sources sources) : sources_(std::move(sources)) {
    // Both pointers are dereferenced further on without another check, so a missing one is refused
    // here, before the dock setting is made from the settings.
    if (!sources_.main || !sources_.defaults) throw std::invalid_argument("The settings panes need the main executor and the settings");
    if (!sources_.loginItems) sources_.loginItems = std::make_shared<LaunchAtLoginService>(LaunchAtLoginService::forCurrentUser());
    dockSetting_ = std::make_unique<StoredDockSetting>(*sources_.defaults);
    ViewModelDependencies dependencies;
    // The dependencies hold a plain pointer to the dock setting. dockSetting_ is declared before
    // factory_ and viewModel_, so it is destroyed after both; keep that order when adding members.
    dependencies.clipboardManager = dockSetting_.get();
    dependencies.accessControlManager = sources_.accessControl;
    factory_ = std::make_unique<ViewModelFactory>(dependencies);
}

SettingsPanes::~SettingsPanes() {
    // The destructor's body runs before the members are destroyed, so the model can still save.
    // The settings and the main executor are held by plain pointer and must outlive this object.
    saveNow();
}

// Changes only the stored sources. A General pane receives these callbacks when it is built, so
// one built earlier keeps what it was given then.
void SettingsPanes::setAccessibility(std::function<bool()> hasAccessibility, std::function<void()> request) {
    sources_.hasAccessibility = std::move(hasAccessibility);
    sources_.requestAccessibilityPermission = std::move(request);
}

void SettingsPanes::setAppearanceTarget(std::function<void(AppAppearance)> apply) {
    sources_.applyAppearance = std::move(apply);
}

SettingsViewModel& SettingsPanes::viewModel() {
    // Made on the first call and then reused, so panes built later work on the same model, along
    // with any change it has not saved yet.
    if (!viewModel_) {
        viewModel_ = std::make_unique<SettingsViewModel>(factory_->dependencies(), *sources_.defaults, *sources_.main,
                                                         *sources_.loginItems);
    }
    return *viewModel_;
}

void SettingsPanes::saveNow() {
    // Tests the member instead of calling viewModel(), which would create a model just to find
    // nothing to save. When no pane has asked for the model, or nothing is pending, this does
    // nothing, so repeated calls are harmless.
    if (viewModel_ && viewModel_->hasPendingSave()) viewModel_->saveSettings(false);
}

SettingsForm* SettingsPanes::makePane(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: {
        GeneralSettingsPane::Sources pane;
        pane.main = sources_.main;
        pane.defaults = sources_.defaults;
        pane.viewModel = &viewModel();
        // The getter is called at each build, not once at start, because the shortcuts may come
        // into being after this object. Without a getter the pane gets null.
        pane.shortcuts = sources_.shortcuts ? sources_.shortcuts() : nullptr;
        pane.notifications = sources_.notifications;
        pane.hasAccessibility = sources_.hasAccessibility;
        pane.requestAccessibilityPermission = sources_.requestAccessibilityPermission;
        pane.applyAppearance = sources_.applyAppearance;
        CategoryRuleList* rules = sources_.categoryRules ? sources_.categoryRules() : nullptr;
        CategoryOrganizationCoordinator* coordinator =
            sources_.categoryCoordinator ? sources_.categoryCoordinator() : nullptr;
        // The section needs both the rules and the coordinator; with either one null, the factory
        // stays empty and the pane is built without it.
        if (rules && coordinator) {
            // The factory captures this and two plain pointers, so it may only be called while
            // this object, the rules and the coordinator are alive.
            pane.makeCategoriesSection = [this, rules, coordinator]() -> SettingsSection* {
                CategoryRulesSettingsSection::Sources section;
                section.main = sources_.main;
                section.defaults = sources_.defaults;
                section.rules = rules;
                section.coordinator = coordinator;
                return new CategoryRulesSettingsSection(section);
            };
        }
        return new GeneralSettingsPane(std::move(pane));
    }
    case SettingsTab::hotkeys: {
        HotkeySettingsView::Sources pane;
        pane.main = sources_.main;
        pane.defaults = sources_.defaults;
        pane.shortcuts = sources_.shortcuts ? sources_.shortcuts() : nullptr;
        pane.pasteStack = sources_.pasteStack;
        return new HotkeySettingsView(std::move(pane));
    }
    case SettingsTab::storage:
        return makeStoragePane();
    case SettingsTab::privacy:
        return makePrivacyPane();
    case SettingsTab::security:
        return makeSecurityPane();
    case SettingsTab::enterprise:
        return makeEnterprisePane();
    case SettingsTab::about:
        return makeAboutPane();
    // Has no pane and falls through to the null return. It is listed by name, with no default
    // label, so the compiler can warn when a new tab is not handled.
    case SettingsTab::accountSync:
        break;
    }
    return nullptr;
}

SettingsForm* SettingsPanes::makeAboutPane() {
    AboutSettingsPane::Sources pane;
    pane.appIcon = QApplication::windowIcon();
    // None: the pane draws the program's own mark.
    pane.info = AboutPaneModel::live();
    pane.notifications = sources_.notifications;
    pane.openDiagnostics = sources_.about.openDiagnostics;
    pane.openFeedback = sources_.about.openFeedback;
    pane.openAcknowledgements = sources_.about.openAcknowledgements;
    return new AboutSettingsPane(std::move(pane));
}

SettingsForm* SettingsPanes::makeEnterprisePane() {
    const auto& enterprise = sources_.enterprise;
    // Checked before the exporter is asked for, so none is made for a tab that could not be shown
    // anyway.
    if (!enterprise.adminPolicy || !enterprise.enterprisePolicy || !enterprise.clock) {
        Logger("SettingsPanes").error("No policy managers were given: the Enterprise tab shows its placeholder");
        return nullptr;
    }
    // The exporter is kept in a member and shared by each later dashboard. If the maker returns
    // null nothing is kept, and the next selection of the tab asks again.
    if (!auditExporter_ && enterprise.makeAuditExporter) auditExporter_ = enterprise.makeAuditExporter();
    if (!auditExporter_) {
        Logger("SettingsPanes").error("No audit exporter was given: the Enterprise tab shows its placeholder");
        return nullptr;
    }
    EnhancedAdminDashboardView::Sources pane;
    pane.main = sources_.main;
    pane.adminPolicy = enterprise.adminPolicy;
    pane.enterprisePolicy = enterprise.enterprisePolicy;
    pane.managedPolicy = enterprise.managedPolicy;
    pane.clock = enterprise.clock;
    pane.exporter = auditExporter_;
    pane.organizationId = enterprise.organizationId;
    pane.revealInFileManager = enterprise.revealInFileManager;
    return new EnhancedAdminDashboardView(std::move(pane));
}

SettingsForm* SettingsPanes::makeStoragePane() {
    const auto& storage = sources_.storage;
    // The history is the one service this pane cannot do without; the parts below are optional and
    // are checked or passed on one by one.
    if (!storage.history) {
        Logger("SettingsPanes").error("No history was given: the History & Storage tab shows its placeholder");
        return nullptr;
    }
    StorageSettingsPane::Sources pane;
    auto& environment = pane.model;
    environment.main = sources_.main;
    environment.background = storage.background;
    environment.defaults = sources_.defaults;
    environment.notifications = sources_.notifications;
    environment.viewModel = &viewModel();
    environment.history = storage.history;
    // Without a storage manager scanStorage stays empty. The callback keeps a plain pointer, so
    // the manager must outlive the pane's model.
    if (SecureStorageManager* payloads = storage.storageManager) {
        environment.scanStorage = [payloads] { return payloads->getStorageStatistics(); };
    }
    environment.revealAuthenticator = storage.revealAuthenticator;
    environment.vaultKeyErasureImpact = storage.vaultKeyErasureImpact;
    environment.eraseStoredVaultKeyCopies = storage.eraseStoredVaultKeyCopies;
    // A remover that was given wins over the data folder. With no remover but a folder set, one is
    // made for that folder; with neither, the callback stays empty.
    if (storage.clearCrashReports) {
        environment.clearCrashReports = storage.clearCrashReports;
    } else if (!storage.dataFolder.empty()) {
        environment.clearCrashReports = StorageSettingsPaneModel::crashReportRemover(storage.dataFolder);
    }
    pane.openRecentlyDeleted = storage.openRecentlyDeleted;
    pane.openOversizedReview = storage.openOversizedReview;
    // The opener is set only when there is an export to run; otherwise openExport stays empty. The
    // import below follows the same rule.
    if (storage.exportHistory) {
        pane.openExport = HistoryExportSheet::opener(
            {sources_.main, sources_.defaults, storage.authorizeExport, storage.exportHistory});
    }
    if (storage.importHistory) pane.openImport = HistoryImportSheet::opener({sources_.main, storage.importHistory});
    return new StorageSettingsPane(std::move(pane));
}

SettingsForm* SettingsPanes::makePrivacyPane() {
    const auto& privacy = sources_.privacy;
    // All three are required, unlike the security manager further down, whose absence only leaves
    // two callbacks empty.
    if (!privacy.exclusions || !privacy.sensitiveApps || !privacy.adminPolicy) {
        Logger("SettingsPanes").error("The don't-save lists or the policy manager were not given: the Privacy tab shows its placeholder");
        return nullptr;
    }
    PrivacySettingsPaneModel::Environment environment;
    environment.defaults = sources_.defaults;
    environment.exclusions = privacy.exclusions;
    environment.sensitiveApps = privacy.sensitiveApps;
    AdminPolicyManager* policy = privacy.adminPolicy;
    // Passed as a callback, not as a value, so the pane gets the policy in force at the time it
    // asks and not the one from when it was built.
    environment.effectivePolicy = [policy] { return policy->effectivePolicy(); };
    if (SecurityManager* security = privacy.securityManager) {
        // The switch is read through the manager but written through its validation service.
        environment.blockMaliciousContent = [security] { return security->blockMaliciousContent(); };
        environment.setBlockMaliciousContent = [security](bool on) {
            security->validationService().setBlockMaliciousContent(on);
        };
    }
    // Worked out each time the pane is built. Asking for the availability runs nothing on the
    // worker, so the main executor stands in for it here.
    environment.aiWritingEligibleDevice = PrivacySettingsPaneModel::aiWritingEligible(
        OnDeviceAIWritingEnvironment::makeLive(*sources_.defaults, *sources_.main, *sources_.main).hardwareAvailability());
    // Only whether a destination name results is passed on, not the name itself.
    environment.offersCrashReports =
        PrivacySettingsPaneModel::crashReportDataSourceName(privacy.crashReportDataSourceName).has_value();
    environment.installedApplications = privacy.installedApplications;
    if (!environment.installedApplications) {
        // The fallback reads the desktop entries when the list is asked for, not while the pane is
        // being built.
        environment.installedApplications = [] {
            std::vector<InstalledApplication> apps;
            // The resolver owns the entries it reads: it must outlive the loop over them.
            const DesktopEntryResolver resolver = DesktopEntryResolver::forThisSession();
            for (const auto& entry : resolver.entries()) {
                apps.push_back({entry.id, entry.name, entry.icon});
            }
            return apps;
        };
    }
    return new PrivacySettingsPane(std::move(environment));
}

SettingsForm* SettingsPanes::makeSecurityPane() {
    const auto& security = sources_.security;
    // Only the security manager decides whether there is a pane. A missing logger or clock costs
    // just the audit log viewer, and the rest of the pane is still built.
    if (!security.securityManager) {
        Logger("SettingsPanes").error("No security manager was given: the Security tab shows its placeholder");
        return nullptr;
    }
    SecuritySettingsPane::Sources pane;
    auto& model = pane.model;
    model.main = sources_.main;
    model.background = security.background;
    model.defaults = sources_.defaults;
    model.securityManager = security.securityManager;
    model.probeDiskEncryption = security.probeDiskEncryption;
    model.probeKeyProtection = security.probeKeyProtection;
    UserDefaults* defaults = sources_.defaults;
    using Retirement = LaunchMigrations::ComplianceModeRetirement;
    // Looks the notice up in the settings at each call, and gives nullopt when none is pending.
    // Only the title goes to the pane's model.
    model.pendingRetirementNotice = [defaults]() -> std::optional<std::string> {
        const auto notice = Retirement::pendingNotice(*defaults);
        if (!notice) return std::nullopt;
        return notice->title();
    };
    // Records that the notice was shown and also removes the stored modes, so they can no longer
    // be read from the settings after this call.
    model.markRetirementNoticeShown = [defaults] {
        defaults->set(Retirement::noticeShownKey, true);
        defaults->removeObject(Retirement::modesKey);
    };
    if (security.auditLogger && security.clock) {
        SecurityAuditViewModel::Environment viewer;
        viewer.main = sources_.main;
        viewer.clock = security.clock;
        viewer.background = security.background;
        // shared_from_this() requires that a shared_ptr already owns the logger; otherwise it
        // throws std::bad_weak_ptr.
        viewer.logger = security.auditLogger->shared_from_this();
        viewer.exportPolicy = security.auditExportPolicy;
        // Held by shared_ptr because the environment is copied for the viewers: the copies of the
        // callback all use this one formatter.
        auto formatter = std::make_shared<DateFormatter>(DateFormatter::Style::mediumStyle, DateFormatter::Style::mediumStyle);
        viewer.formatDateTime = [formatter](Date date) { return formatter->format(date); };
        // Captures the environment by value, since the local one ends with this block. Each call
        // makes a new model from it, so one opening of the viewer does not share its model with
        // the next.
        pane.makeAuditViewer = [viewer] { return std::make_unique<SecurityAuditViewModel>(viewer); };
    } else {
        Logger("SettingsPanes").error("No audit logger was given: the Security pane's audit log viewer is not available");
    }
    return new SecuritySettingsPane(std::move(pane));
}

} // namespace velmora
