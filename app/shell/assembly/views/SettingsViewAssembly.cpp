/*
 * Wires the settings window, its panes and the feedback window to the application's services by
 * filling plain structs with pointers and callbacks. paneSources() fills the panes' struct,
 * addAboutPane() adds the About links to that same object, and windowSources() takes the
 * SettingsPanes and turns to it for tabs other than Account & Sync. Pointers are taken while a
 * struct is being filled, whereas callbacks generally reach a service when they are called and so
 * see its state at that moment. The container, executor, clock and settings are borrowed
 * throughout and must outlive the structs.
 */
#include "app/shell/assembly/views/SettingsViewAssembly.hpp"

#include "app/account/views/AccountOnboardingView.hpp"
#include "app/account/views/AccountSyncSettingsPane.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/desktop/views/DesktopLinks.hpp"
#include "app/diagnostics/CrashReportController.hpp"
#include "app/diagnostics/MetricKitSink.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/HistoryLaunchLoad.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/HistoryStorageReview.hpp"
#include "app/intelligence/categories/CategoryRuleList.hpp"
#include "app/intelligence/writing/LocalModelServer.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/views/FileManagerRevealer.hpp"
#include "app/security/auth/SecurityManager.hpp"
#include "app/security/access/AccessControlManager.hpp"
#include "app/security/access/OrganizationManager.hpp"
#include "app/security/audit/AuditComplianceReport.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterpriseIntegrationManager.hpp"
#include "app/security/policy/EnterprisePolicyManager.hpp"
#include "app/security/threats/DiskEncryptionProbe.hpp"
#include "app/settings/AboutPaneModel.hpp"
#include "app/settings/AuditExportSheetModel.hpp"
#include "app/settings/SettingsSearchEntry.hpp"
#include "app/shell/assembly/AccountSettingsAssembly.hpp"
#include "app/shell/assembly/CategoryParts.hpp"
#include "app/shell/assembly/DependencyContainer.hpp"
#include "app/shell/assembly/DiagnosticsParts.hpp"
#include "app/shell/assembly/HistoryParts.hpp"
#include "app/shell/assembly/KeyRecoveryParts.hpp"
#include "app/shell/assembly/PolicyParts.hpp"
#include "app/shell/assembly/SecurityParts.hpp"
#include "app/shell/assembly/SettingsParts.hpp"
#include "app/shell/assembly/SyncParts.hpp"
#include "app/shell/assembly/views/DiagnosticsSheetOpener.hpp"
#include "app/shell/assembly/views/StorageSheetOpeners.hpp"
#include "app/shell/views/AcknowledgementsSheet.hpp"
#include "app/shell/views/QtShellHost.hpp"
#include "app/sync/webdav/WebDAVSyncTransport.hpp"
#include "core/account/AccountCapability.hpp"
#include "core/account/AccountServiceConfig.hpp"
#include "core/account/service/FeedbackClient.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/qt/QtMainExecutor.hpp"
#include "platform/runtime/Clock.hpp"

#include <QUrl>

namespace velmora {

// The four pointers in `inputs` are dereferenced unchecked, so they must be set although the
// struct starts them as null. `shortcuts` and `announce` are copied along and not called here, so
// what they reach need not exist yet.
SettingsPanes::Sources SettingsViewAssembly::paneSources(const Inputs& inputs) {
    // These locals are references, and a lambda below that captures one with & binds to the object
    // behind it, not to the local. That is why the callbacks stay valid after this function
    // returns, for as long as the object itself lives.
    AppDependencies& dependencies = *inputs.dependencies;
    QtMainExecutor& main = *inputs.main;
    const Clock& clock = *inputs.clock;
    UserDefaults& settings = *inputs.settings;
    const std::filesystem::path& dataFolder = inputs.dataFolder;
    SettingsPanes::Sources paneSources;
    paneSources.main = &main;
    paneSources.defaults = &settings;
    paneSources.notifications = &NotificationCenter::defaultCenter();
    paneSources.accessControl = &dependencies.policy().accessControlManager();
    // The rule list and the coordinator are handed over as callbacks, so the container is asked
    // for them when a pane wants them and not during assembly. The paste stack below is fetched
    // right away.
    paneSources.categoryRules = [&dependencies] { return &dependencies.categories().categoryRuleList(); };
    paneSources.categoryCoordinator = [&dependencies] { return &dependencies.categories().categoryCoordinator(); };
    paneSources.pasteStack = &dependencies.history().pasteStackManager();
    paneSources.shortcuts = inputs.shortcuts;
    paneSources.storage.history = dependencies.history().storageSettingsHistory();
    paneSources.storage.storageManager = &dependencies.keyRecovery().storageManager();
    paneSources.storage.background = &dependencies.backgroundExecutor();
    // The return type is spelled out so that the shared pointer is handed over as the
    // RevealAuthenticating interface the pane works with. The caller gets a share in the
    // ownership, unlike the raw pointers around it.
    paneSources.storage.revealAuthenticator = [&dependencies]() -> std::shared_ptr<RevealAuthenticating> {
        return dependencies.security().sharedSecurityManager();
    };
    paneSources.storage.dataFolder = dataFolder;
    paneSources.storage.clearCrashReports = [&dependencies] {
        dependencies.diagnostics().metricKitSink().crashArchive().clear();
    };
    // The pane's sheets; announcements go through the shell.
    StorageSheetOpeners::Services storage;
    HistoryParts& history = dependencies.history();
    // The optional starts empty and the sheet openers dereference it without a test, so it has to
    // be filled before `storage` is handed to make().
    storage.history.emplace(RemovalSheetsHistory{history.clips(), history.removal(), history.storageReview(),
                                                 history.clipDeletion(), history.revisions()});
    storage.main = &main;
    storage.settings = &settings;
    // `storage` is moved from here and must not be used afterwards. The result is not const, so
    // that its two openers can be moved out into the pane's sources.
    auto storageSheets = StorageSheetOpeners::make(std::move(storage), inputs.announce);
    paneSources.storage.openRecentlyDeleted = std::move(storageSheets.openRecentlyDeleted);
    paneSources.storage.openOversizedReview = std::move(storageSheets.openOversizedReview);
    // The export and import sheets the pane opens run straight over the settings parts.
    SettingsParts& transfer = dependencies.settingsParts();
    paneSources.storage.authorizeExport = [&transfer] { return transfer.authorizeHistoryExport(); };
    // The arguments arrive by value and are moved on, so the hook keeps nothing between two
    // exports. A missing password is passed on as nullopt and not turned into an empty string.
    paneSources.storage.exportHistory = [&transfer](std::filesystem::path destination,
                                                    std::optional<std::string> password,
                                                    HistoryTransferProgress progress, CancellationToken cancellation) {
        return transfer.exportHistory(std::move(destination), std::move(password), std::move(progress),
                                      std::move(cancellation));
    };
    paneSources.storage.importHistory = [&transfer](std::filesystem::path file, std::optional<std::string> password,
                                                    HistoryTransferProgress progress, CancellationToken cancellation) {
        return transfer.importHistory(std::move(file), std::move(password), std::move(progress),
                                      std::move(cancellation));
    };
    paneSources.privacy.exclusions = &dependencies.security().excludedApplications();
    paneSources.privacy.sensitiveApps = &dependencies.security().sensitiveAppList();
    paneSources.privacy.securityManager = &dependencies.security().securityManager();
    paneSources.privacy.adminPolicy = &dependencies.policy().adminPolicyManager();
    // "Share crash reports" is offered only when reports have somewhere to go.
    paneSources.privacy.crashReportDataSourceName = dependencies.diagnostics().crashReportingController().destination();
    // This is the same manager the privacy sources hold, so both panes act on one shared state.
    paneSources.security.securityManager = &dependencies.security().securityManager();
    paneSources.security.background = &dependencies.backgroundExecutor();
    paneSources.security.clock = &clock;
    // `dataFolder` is captured by copy because the local is a reference into `inputs`, which the
    // caller may drop before the probe runs. The detection blocks, so it is only wrapped here and
    // costs nothing until the pane calls it.
    paneSources.security.probeDiskEncryption = [dataFolder] { return DiskEncryptionProbe::detectBlocking(dataFolder); };
    // Both the manager and the key's whereabouts are looked up inside the probe, so a key that has
    // moved since the window was assembled is reported where it is now.
    paneSources.security.probeKeyProtection = [] {
        return SecurityManager::currentKeyProtection(KeyRotationManager::shared().isActiveKeyInLoginKeychain());
    };
    paneSources.security.auditLogger = &dependencies.security().auditLogger();
    // The export policy is fetched at each call, so a policy changed while the settings are open
    // applies to the next export.
    paneSources.security.auditExportPolicy = [&dependencies] { return dependencies.policy().adminAuditExportPolicy(); };
    // The Enterprise tab: the policy managers, and its audit exporter (which always asks the owner afresh).
    paneSources.enterprise.adminPolicy = &dependencies.policy().adminPolicyManager();
    paneSources.enterprise.enterprisePolicy = &dependencies.policy().enterprisePolicyManager();
    // The policy is worked out for the wall-clock time of the call. A Date taken here during
    // assembly would freeze the answer at the moment the panes were built.
    paneSources.enterprise.managedPolicy = [&dependencies, &clock] {
        return dependencies.policy().enterpriseIntegrationManager().managedAdminPolicy(
            Date::fromTimePoint(clock.wallNow()));
    };
    paneSources.enterprise.clock = &clock;
    // Each call builds a new exporter with its own report builder. The services are captured by
    // reference, but the folder is copied, since the struct it came from may be gone by then.
    paneSources.enterprise.makeAuditExporter = [&dependencies, &main, &clock, &settings, dataFolder] {
        DashboardAuditExporter::Inputs exporter;
        // The exporter shares ownership of the logger and so keeps it alive while it works.
        // shared_from_this() needs the logger to be held by a shared_ptr already; otherwise it
        // throws std::bad_weak_ptr.
        exporter.auditLogger = dependencies.security().auditLogger().shared_from_this();
        exporter.policy = [&dependencies] { return dependencies.policy().adminAuditExportPolicy(); };
        // The manager is fetched once, when the exporter is made, and held by a shared pointer.
        // The authentication itself runs each time the check is called.
        exporter.freshOwnerCheck = [security = dependencies.security().sharedSecurityManager()] {
            return security->authenticateFresh(AuthBoundary::exportAuditLog);
        };
        // For a data folder /home/u/data this gives /home/u/data/Exports. The path is only put
        // together here; nothing in this function creates the folder.
        exporter.exportDirectory = dataFolder / "Exports";
        exporter.main = &main;
        exporter.clock = &clock;
        AuditComplianceReport::Inputs report;
        // The setting is read when the report asks for it, so the report shows the switch as it
        // stands then and not as it stood when the exporter was made.
        report.isRevealAuthEnabled = [&settings] { return settings.boolForKey("requireBiometricUnlock"); };
        report.diskEncryption = [&dependencies] {
            return dependencies.security().securityManager().diskEncryptionStatus();
        };
        report.integrityReports = [&dependencies] {
            return dependencies.security().auditLogger().generateFullIntegrityReport();
        };
        report.now = [&clock] { return Date::fromTimePoint(clock.wallNow()); };
        report.formatDate = [](Date date) {
            // Being static, the formatter is built at the first call and then shared by later
            // reports. The language makes that first construction thread-safe.
            static const DateFormatter formatter(DateFormatter::Style::longStyle, DateFormatter::Style::shortStyle);
            return formatter.format(date);
        };
        // The report's inputs must be complete by this line, because they are moved into the
        // builder. The builder in turn has to be set before `exporter` is moved into make().
        exporter.complianceReport = AuditComplianceReport::builder(std::move(report));
        return DashboardAuditExporter::make(std::move(exporter));
    };
    // The organization is read once, so the test and the id come from the same reading. Without a
    // current organization the answer is nullopt, not an empty id.
    paneSources.enterprise.organizationId = [&dependencies]() -> std::optional<Uuid> {
        const auto organization = dependencies.policy().organizationManager().currentOrganization.get();
        return organization ? std::optional(organization->id) : std::nullopt;
    };
    // `shown` may be empty, so it is tested before each call. The folder is worked out here and
    // stored in the callback, because `file` is a reference that may no longer be valid when the
    // answer arrives.
    paneSources.enterprise.revealInFileManager = [](const std::filesystem::path& file, std::function<void(bool)> shown) {
        // A desktop without the file manager's show-items service opens the folder instead.
        FileManagerRevealer::reveal({file.string()}, [folder = file.parent_path(), shown = std::move(shown)](bool done) {
            // Returning here keeps `shown` to one call per request. Past this point its answer
            // tells whether the folder opened, not whether the file was shown in it.
            if (done) {
                if (shown) shown(true);
                return;
            }
            const std::string link =
                QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString(QUrl::FullyEncoded).toStdString();
            DesktopLinks::shared()->open(link, [shown](bool opened) { if (shown) shown(opened); }, false);
        });
    };
    return paneSources;
}

FeedbackWindowController::SourcesFactory SettingsViewAssembly::feedbackSources(AppDependencies& dependencies,
                                                                               QtMainExecutor& main,
                                                                               UserDefaults& settings) {
    // The body runs anew for each set of sources, so a change of the configured account service
    // shows in the next feedback window, while one already open keeps what it was given.
    return [&main, &settings, &dependencies] {
        FeedbackWindow::Sources feedback;
        auto& environment = feedback.environment;
        environment.main = &main;
        const auto build = AboutPaneModel::live();
        // Without a configured service `send` stays empty, which leaves the form with the mail
        // route. That route is set further down in either case.
        if (const auto service = AccountServiceConfig::configured(settings)) {
            auto execute =
                FeedbackClient::egressExecute(dependencies.networkEgress(), dependencies.backgroundExecutor());
            const std::string client =
                FeedbackClient::defaultClientIdentifier({build.shortVersion, build.buildVersion});
            // The service's settings, `execute` and `client` are captured by copy, since they are
            // locals of this block and are gone long before the user presses Send.
            environment.send = [config = *service, execute,
                                client](FeedbackClient::Topic topic, std::string message, std::string email,
                                        Date openedAt, std::optional<std::string> diagnostics,
                                        std::vector<FeedbackClient::Attachment> attachments) {
                // A new client for every send, as the form expects.
                return FeedbackClient::sendWithNewClient(config, client, execute, topic, std::move(message),
                                                         std::move(email), openedAt, std::move(diagnostics),
                                                         std::move(attachments));
            };
        }
        // The alert goes over the active window: the feedback window when one of its buttons was pressed.
        environment.mail = liveProblemReportEnvironment(dependencies, nullptr);
        feedback.openDiagnosticsPreview = makeDiagnosticsExportOpener(dependencies);
        environment.recordEvent = [&dependencies](std::string_view event) {
            dependencies.diagnostics().recordTelemetry(event);
        };
        return feedback;
    };
}

// Fills the sources in place, so it has to run before they are copied or handed on; an earlier
// copy would lack these links. The controller is captured by reference and must outlive the pane.
void SettingsViewAssembly::addAboutPane(SettingsPanes::Sources& paneSources, FeedbackWindowController& feedbackWindows,
                                        AppDependencies& dependencies) {
    paneSources.about.openFeedback = [&feedbackWindows] {
        feedbackWindows.presentFeedbackWindow(FeedbackPreset::problem);
    };
    paneSources.about.openAcknowledgements = [](QWidget* parent) { AcknowledgementsSheet::open(parent); };
    paneSources.about.openDiagnostics = makeDiagnosticsExportOpener(dependencies);
}

// All seven pointers must be set, as with paneSources(). The host may still be without a settings
// window at this point, because the window is made from the result.
VelmoraSettingsWindow::Sources SettingsViewAssembly::windowSources(const WindowInputs& inputs) {
    AppDependencies& dependencies = *inputs.dependencies;
    QtMainExecutor& main = *inputs.main;
    const Clock& clock = *inputs.clock;
    UserDefaults& settings = *inputs.settings;
    LockBoundarySource& lockBoundaries = *inputs.lockBoundaries;
    QtShellHost& host = *inputs.host;
    SettingsPanes& settingsPanes = *inputs.panes;
    VelmoraSettingsWindow::Sources settingsSources;
    settingsSources.main = &main;
    settingsSources.defaults = &settings;
    settingsSources.pairingController = [&dependencies] { return dependencies.sync().localPairingController(); };
    settingsSources.webDAV.defaults = &settings;
    settingsSources.webDAV.clock = &clock;
    // The sessions run over the container's network egress and background executor, the same pair
    // the feedback messages use.
    settingsSources.webDAV.sessions =
        WebDAVSyncTransport::egressSessionFactory(dependencies.networkEgress(), dependencies.backgroundExecutor());
    // The Account & Sync tab is the account screens' own; every other tab is the settings panes'.
    AccountSettingsAssembly::Inputs account;
    // `account` has to be filled completely before `makePane` below, which captures a copy. A
    // field set after that would not reach the pane.
    account.dependencies = &dependencies;
    account.main = &main;
    account.settings = &settings;
    account.lockBoundaries = &lockBoundaries;
    account.openURL = &AccountOnboardingView::openInDesktopBrowser;
    // The window is looked up at each call, since it does not exist yet while its sources are
    // assembled and may be absent later. Without one the answer is false, and closing the sheet
    // below does nothing.
    account.isWebDAVSheetShowing = [&host] {
        auto* window = host.settingsWindow();
        return window && window->advancedModel().isWebDAVSheetShowing();
    };
    account.closeWebDAVSheet = [&host] {
        if (auto* window = host.settingsWindow()) window->advancedModel().dismissWebDAVSheet();
    };
    // The explicit return type lets both branches return their pointer as SettingsForm*. The
    // account pane is created without a parent, so whoever calls this takes charge of the raw
    // pointer.
    settingsSources.makePane = [&settingsPanes, &dependencies, &clock, account](SettingsTab tab) -> SettingsForm* {
        if (tab != SettingsTab::accountSync) return settingsPanes.makePane(tab);
        AccountSyncSettingsPane::Widgets widgets;
        widgets.screenMonitor = &dependencies.security().screenObservationMonitor();
        widgets.copySecret = [&dependencies](const std::string& text) {
            dependencies.history().copyBack().copyToClipboard(text, true);
            return true;
        };
        widgets.openExternalURL = account.openURL;
        // The hooks are taken apart below: each of the three functions is moved into its own
        // place, so `issues` is used up once the widgets are filled.
        auto issues = AccountSettingsAssembly::issueHooks(account, clock);
        // The history is read once per call, so the four values passed on belong to the same
        // reading.
        widgets.issueHistory = [history = std::move(issues.history)] {
            const auto found = history();
            return AccountSyncSettingsPane::Widgets::IssueHistory{found.loaded, found.unloaded, found.excluded,
                                                                  found.redactionPolicy};
        };
        widgets.performIssueAction = std::move(issues.perform);
        widgets.watchHistory = std::move(issues.watchHistory);
        return new AccountSyncSettingsPane(AccountSettingsAssembly::paneSources(account), std::move(widgets));
    };
    // Worked out afresh at each call, so the search follows changes made while the window is open,
    // such as a storage review that has found something.
    settingsSources.availability = [&dependencies, &settings] {
        SettingsSearchAvailability availability;
        availability.showsEnterprise = true;
        availability.isAccountEnabled = AccountCapability::isEnabled();
        const auto switches = VelmoraSettingsWindow::switchesOfThisRun();
        availability.isWebDAVEnabled = switches.webDAV;
        availability.isLocalPairingEnabled = switches.localPairing;
        auto& history = dependencies.history();
        const auto review = history.storageReview().review.get();
        // One kind of finding is enough: no orphans and no oversized items but a set-aside history
        // still gives true. The launch load is asked only when the first two find nothing, because
        // || stops at the first true.
        availability.hasReviewItems = review.orphanCount > 0 || !review.oversized.empty() ||
                                      !history.launchLoad().setAsideHistoryStatus().isEmpty();
        availability.keepsRemovedClips = history.removal().keepsRemovalsInRecentlyDeleted();
        // No crash-report destination and no updater in this build.
        availability.isCrashReportingAvailable = false;
        availability.isUpdaterAvailable = false;
        // This goes by whether an endpoint is configured for the local model server in the
        // settings, so setting one makes the entry available at the next call.
        availability.isOnDeviceAIAvailable = LocalModelServer::configuredEndpoint(settings).has_value();
        return availability;
    };
    settingsSources.recordTelemetry = [&dependencies](std::string_view event) {
        dependencies.diagnostics().recordTelemetry(event);
    };
    return settingsSources;
}

} // namespace velmora
