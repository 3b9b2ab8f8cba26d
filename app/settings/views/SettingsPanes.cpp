#include "app/settings/views/SettingsPanes.hpp"

#include "app/desktop/launch/LaunchAtLoginService.hpp"
#include "app/settings/SettingsViewModel.hpp"
#include "app/settings/StoredDockSetting.hpp"
#include "app/settings/ViewModelDependencies.hpp"
#include "app/settings/views/CategoryRulesSettingsSection.hpp"
#include "app/settings/views/EnhancedAdminDashboardView.hpp"
#include "app/settings/views/GeneralSettingsPane.hpp"
#include "app/settings/views/HotkeySettingsView.hpp"
#include "app/settings/views/StorageSettingsPane.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/security/auth/RevealAuthenticating.hpp"
#include "platform/foundation/Logger.hpp"

#include <stdexcept>

namespace velmora {

SettingsPanes::SettingsPanes(Sources sources) : sources_(std::move(sources)) {
    if (!sources_.main || !sources_.defaults) throw std::invalid_argument("The settings panes need the main executor and the settings");
    if (!sources_.loginItems) sources_.loginItems = std::make_shared<LaunchAtLoginService>(LaunchAtLoginService::forCurrentUser());
    dockSetting_ = std::make_unique<StoredDockSetting>(*sources_.defaults);
    ViewModelDependencies dependencies;
    dependencies.clipboardManager = dockSetting_.get();
    dependencies.accessControlManager = sources_.accessControl;
    factory_ = std::make_unique<ViewModelFactory>(dependencies);
}

SettingsPanes::~SettingsPanes() {
    saveNow();
}

void SettingsPanes::setAccessibility(std::function<bool()> hasAccessibility, std::function<void()> request) {
    sources_.hasAccessibility = std::move(hasAccessibility);
    sources_.requestAccessibilityPermission = std::move(request);
}

void SettingsPanes::setAppearanceTarget(std::function<void(AppAppearance)> apply) {
    sources_.applyAppearance = std::move(apply);
}

SettingsViewModel& SettingsPanes::viewModel() {
    if (!viewModel_) {
        viewModel_ = std::make_unique<SettingsViewModel>(factory_->dependencies(), *sources_.defaults, *sources_.main,
                                                         *sources_.loginItems);
    }
    return *viewModel_;
}

void SettingsPanes::saveNow() {
    if (viewModel_ && viewModel_->hasPendingSave()) viewModel_->saveSettings(false);
}

SettingsForm* SettingsPanes::makePane(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: {
        GeneralSettingsPane::Sources pane;
        pane.main = sources_.main;
        pane.defaults = sources_.defaults;
        pane.viewModel = &viewModel();
        pane.shortcuts = sources_.shortcuts ? sources_.shortcuts() : nullptr;
        pane.notifications = sources_.notifications;
        pane.hasAccessibility = sources_.hasAccessibility;
        pane.requestAccessibilityPermission = sources_.requestAccessibilityPermission;
        pane.applyAppearance = sources_.applyAppearance;
        CategoryRuleList* rules = sources_.categoryRules ? sources_.categoryRules() : nullptr;
        CategoryOrganizationCoordinator* coordinator =
            sources_.categoryCoordinator ? sources_.categoryCoordinator() : nullptr;
        if (rules && coordinator) {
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
    case SettingsTab::security:
    case SettingsTab::privacy:
    case SettingsTab::accountSync:
    case SettingsTab::storage:
        return makeStoragePane();
    case SettingsTab::about:
        break;
    case SettingsTab::enterprise:
        return makeEnterprisePane();
    }
    return nullptr;
}

SettingsForm* SettingsPanes::makeEnterprisePane() {
    const auto& enterprise = sources_.enterprise;
    if (!enterprise.adminPolicy || !enterprise.enterprisePolicy || !enterprise.clock) {
        Logger("SettingsPanes").error("No policy managers were given: the Enterprise tab shows its placeholder");
        return nullptr;
    }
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
    if (!storage.clipboardManager) {
        Logger("SettingsPanes").error("No clipboard manager was given: the History & Storage tab shows its placeholder");
        return nullptr;
    }
    StorageSettingsPane::Sources pane;
    auto& environment = pane.model;
    environment.main = sources_.main;
    environment.background = storage.background;
    environment.defaults = sources_.defaults;
    environment.notifications = sources_.notifications;
    environment.viewModel = &viewModel();
    environment.history = std::make_shared<ClipboardManagerStorageHistory>(*storage.clipboardManager);
    if (SecureStorageManager* payloads = storage.storageManager) {
        environment.scanStorage = [payloads] { return payloads->getStorageStatistics(); };
    }
    environment.revealAuthenticator = storage.revealAuthenticator;
    environment.vaultKeyErasureImpact = storage.vaultKeyErasureImpact;
    environment.eraseStoredVaultKeyCopies = storage.eraseStoredVaultKeyCopies;
    if (!storage.dataFolder.empty()) {
        environment.clearCrashReports = StorageSettingsPaneModel::crashReportRemover(storage.dataFolder);
    }
    pane.openRecentlyDeleted = storage.openRecentlyDeleted;
    pane.openOversizedReview = storage.openOversizedReview;
    pane.openExport = storage.openExport;
    pane.openImport = storage.openImport;
    return new StorageSettingsPane(std::move(pane));
}

} // namespace velmora
