#include "core/account/AccountCapability.hpp"
#include "app/shell/assembly/DependencyContainer.hpp"
#include "app/shell/assembly/AccountParts.hpp"
#include "app/shell/assembly/CaptureParts.hpp"
#include "app/shell/assembly/CategoryParts.hpp"
#include "app/shell/assembly/DiagnosticsParts.hpp"
#include "app/shell/assembly/HistoryPorts.hpp"
#include "app/shell/assembly/HistoryParts.hpp"
#include "app/shell/assembly/PolicyParts.hpp"
#include "app/shell/assembly/PopupParts.hpp"
#include "app/shell/assembly/SelfTestParts.hpp"
#include "app/shell/assembly/SettingsParts.hpp"
#include "app/shell/assembly/SyncParts.hpp"

#include "core/export/ExportArchiveWriter.hpp"
#include "app/collaboration/InvitationManager.hpp"
#include "app/collaboration/InvitationTokens.hpp"
#include "app/collaboration/NoOpCollaborationManager.hpp"

#include "app/capture/ClipboardCapture.hpp"
#include "app/capture/DontSaveAppList.hpp"
#include "app/capture/ExcludedBundleIDFilter.hpp"
#include "app/crypto/EncryptionKeyRecoveryController.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/thumbnails/FileThumbnailProvider.hpp"
#include "app/crypto/thumbnails/FileThumbnailStore.hpp"
#include "app/popup/window/MultiClipPasteTip.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/crypto/keychain/MasterKeyAuditSink.hpp"
#include "app/crypto/storage/ScratchPaths.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/diagnostics/CrashArchive.hpp"
#include "app/diagnostics/CrashReportController.hpp"
#include "app/diagnostics/CrashReportOptions.hpp"
#include "app/diagnostics/MetricKitSink.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/diagnostics/TelemetryService.hpp"
#include "app/diagnostics/TelemetryServiceExporter.hpp"
#include "core/account/service/AccountService.hpp"
#include "core/account/service/AccountServiceFacade.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/service/AccountServiceConfig.hpp"
#include "platform/foundation/BuildIdentity.hpp"
#include "app/history/ClipboardManager.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/categories/CategoryRuleList.hpp"
#include "app/intelligence/categories/CategoryStoreDirectory.hpp"
#include "app/intelligence/categories/SmartCategoryMatcher.hpp"
#include "app/intelligence/recognition/TextRecognitionManager.hpp"
#include "app/sync/SyncLedgerRecorder.hpp"
#include "app/search/CacheManager.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "app/search/ModernAISearchManager.hpp"
#include "app/search/SearchIndexService.hpp"
#include "app/search/SemanticEmbedder.hpp"
#include "app/search/SemanticSearchService.hpp"
// administrator policy and access control
#include "app/security/access/AccessControlManager.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterpriseIntegrationManager.hpp"
#include "app/security/policy/EnterprisePolicyManager.hpp"
#include "app/security/access/OrganizationManager.hpp"
#include "app/security/access/RBACManager.hpp"
#include "app/security/access/SSOManager.hpp"
#include "app/security/audit/AuditError.hpp"
#include "app/security/validation/ContentValidator.hpp"
#include "app/security/protection/ScreenObservationMonitor.hpp"
#include "app/security/audit/AuditExportAuthorizer.hpp"
#include "app/security/audit/AuditExportAuthorizing.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
// Authentication.
#include "app/security/auth/AuthenticationAuditing.hpp"
#include "app/security/auth/DeviceOwnerPolicyEvaluator.hpp"
#include "app/security/threats/DiskEncryptionProbe.hpp"
#include "app/security/SecurityManager.hpp"
#include "platform/auth/PamDeviceOwnerCheck.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/ThreadPool.hpp"
// Automation
#include "app/automation/AgentHistory.hpp"
#include "app/automation/AutomationServer.hpp"
#include "app/intelligence/writing/OnDeviceIntelligence.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/desktop/AppNotifications.hpp"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace velmora {

namespace {

// Audit exports: the audit log is built before the security manager and the administrator
// policy it asks, so it holds this forwarder, which finds the standard authoriser when an export asks.
class ComposedAuditExportAuthorizer final : public AuditExportAuthorizing {
public:
    explicit ComposedAuditExportAuthorizer(std::function<std::shared_ptr<AuditExportAuthorizing>()> resolve)
        : resolve_(std::move(resolve)) {}

    Task<void> authorize(std::string source) override {
        auto target = resolve_();
        if (!target) throw AuditError::exportFailed("the export's authorisation is not available");
        auto asked = target->authorize(std::move(source));
        co_await std::move(asked);
    }

private:
    std::function<std::shared_ptr<AuditExportAuthorizing>()> resolve_;
};

// What a self-test run that was killed left in the history goes.
Task<void> sweepSelfTestLeftovers(SelfTestParts& selfTest) {
    auto sweeping = selfTest.removeLeftovers();
    (void)co_await std::move(sweeping);
}

} // namespace

struct AppDependencies::Parts {
    // Executors first: they outlive every service that posts to them.
    std::unique_ptr<ThreadPool> background;
    std::unique_ptr<SerialQueue> searchQueue;
    std::unique_ptr<SerialQueue> auditQueue;
    std::unique_ptr<NetworkEgress> egress;
    // The account service's clients and the account facade over them (see AccountParts).
    std::unique_ptr<AccountParts> account;
    std::unique_ptr<LinkHoverMetadataFetcher> linkPreviews;
    std::unique_ptr<CacheManager> cacheManager;
    std::unique_ptr<SecureStorageManager> storage;
    std::unique_ptr<EncryptionManager> encryption;
    // Categories: after the encryption manager their stores seal with, so they go first: the
    // stores, the categorizer and its queue, the coordinator and the rule list (see CategoryParts).
    std::unique_ptr<CategoryParts> categories;
    std::shared_ptr<SecurityAuditLogger> audit;
    std::shared_ptr<SearchIndexService> searchIndex;
    std::shared_ptr<SemanticSearchService> semanticSearch;
    std::unique_ptr<ModernAISearchManager> aiSearch;
    std::unique_ptr<SensitiveAppList> sensitiveApps;
    std::unique_ptr<ExcludedBundleIDFilter> excludedApps;
    // Sync: the ledgers, before the manager that writes them, the status, the nearby link, the
    // names of the account's devices, and the assembly and the running coordinator (see SyncParts).
    std::unique_ptr<SyncParts> sync;
    // The history: its queues, the text recognition, the paste stack and the tip, and the manager
    // with what it works with and what is built over it (see HistoryParts).
    std::unique_ptr<HistoryParts> history;
    // The capture: the clipboard it watches, the front program's probe, the thumbnails, the text
    // recognition of copied pictures and the capture itself (see CaptureParts).
    std::unique_ptr<CaptureParts> capture;
    std::shared_ptr<EncryptionKeyRecoveryController> keyRecovery;
    std::set<std::string> saidNotAvailable;
    // The popup: its image caches' purge, the file previewer, the writing model and its view model
    // (see PopupParts).
    std::unique_ptr<PopupParts> popup;
    // Authentication.
    std::shared_ptr<SecurityManager> security;
    std::shared_ptr<AuditExportAuthorizing> auditExportAuthorizer;
    // administrator policy and access control
    std::unique_ptr<PolicyParts> policy;
    std::unique_ptr<InvitationTokens> invitationTokens;
    std::unique_ptr<InvitationManager> invitationManager;
    // Content validation and screen observation.
    std::unique_ptr<SerialQueue> screenObservationQueue;
    std::unique_ptr<ScreenObservationMonitor> screenObservation;
    // Automation: the summaries' transfers, the history as automation sees it, and the intent server.
    std::unique_ptr<SerialQueue> automationQueue;
    std::unique_ptr<OnDeviceIntelligence> summaries;
    std::unique_ptr<AgentHistory> agentHistory;
    std::unique_ptr<AutomationServer> automation;
    // Diagnostics: the metrics sink, the crash archive's reader, the usage telemetry and the crash reporting.
    std::unique_ptr<DiagnosticsParts> diagnostics;
    // The settings window: the history's export and import (see SettingsParts).
    std::unique_ptr<SettingsParts> settings;
    // The self test: a run's harness over these services and the sweep of a killed run's leftovers
    // (see SelfTestParts).
    std::unique_ptr<SelfTestParts> selfTest;
};

AppDependencies::AppDependencies(Options options)
    : environment_(options.environment), dataFolder_(std::move(options.dataFolder)), testingMode_(options.testingMode),
      testAccountKeyring_(options.testingMode && options.testAccountKeyring),
      main_(options.main), clock_(options.clock), settings_(options.settings), center_(options.notificationCenter),
      keyRotation_(options.keyRotation), keychain_(options.keychain), platform_(std::move(options.platform)),
      parts_(std::make_unique<Parts>()) {
    parts_->background = std::make_unique<ThreadPool>("com.velmora.background");
    parts_->searchQueue = std::make_unique<SerialQueue>("com.velmora.search");
    parts_->auditQueue = std::make_unique<SerialQueue>("com.velmora.audit");
    parts_->history = buildHistoryParts();
    parts_->capture = buildCaptureParts();
    parts_->categories = buildCategoryParts();
    parts_->popup = buildPopupParts();
    if (options.testEgressPort && testingMode_) {
        const bool overTLS = !options.testEgressCA.empty();
        logger_.notice("Test run: outside requests go to the loopback port {} over {}",
                       {pub(*options.testEgressPort), pub(overTLS ? "https, trusting only the test CA" : "http")});
        parts_->egress = std::make_unique<NetworkEgress>(
            4, NetworkEgress::TestLoopbackRoute{*options.testEgressPort, options.testEgressCA.string()});
    } else {
        parts_->egress = std::make_unique<NetworkEgress>();
    }
    // With --testing every key lives in memory, and so does the account, unless the test run
    // keeps the account on its private keyring.
    parts_->account = AccountParts::build({&main_, parts_->background.get(), &clock_, &settings_, &center_,
                                           parts_->egress.get(), testingMode_ && !testAccountKeyring_});
    parts_->linkPreviews = std::make_unique<LinkHoverMetadataFetcher>(
        *parts_->background, LinkHoverStreamingProtocol::transport(*parts_->egress));
    parts_->diagnostics =
        DiagnosticsParts::build({&settings_, &main_, parts_->background.get(), parts_->egress.get(), dataFolder_});
    parts_->policy = PolicyParts::build({&main_, &clock_, &settings_, &keychain_, testingMode_,
                                         [this]() -> SecurityAuditLogger& { return auditLogger(); },
                                         [this]() -> SecurityManager& { return securityManager(); }});
    parts_->sync = buildSyncParts();
    parts_->settings = buildSettingsParts();
    parts_->selfTest = buildSelfTestParts();
}

// The feature parts, each over what it is handed here; what they need of the container they ask
// for when they first need it.
std::unique_ptr<PopupParts> AppDependencies::buildPopupParts() {
    PopupParts::Inputs popup;
    popup.main = &main_;
    popup.background = parts_->background.get();
    popup.clock = &clock_;
    popup.settings = &settings_;
    popup.notificationCenter = &center_;
    popup.pasteStack = &parts_->history->pasteStackManager();
    popup.multiClipTip = &parts_->history->multiClipTip();
    popup.lockBoundaries = platform_.lockBoundaries;
    popup.makeQuickLookPreviewer = platform_.makeQuickLookPreviewer;
    popup.revealInFileManager = platform_.revealInFileManager;
    popup.imageExportCodec = platform_.imageExportCodec;
    popup.chooseImageSavePath = platform_.chooseImageSavePath;
    popup.clipboardManager = [this]() -> ClipboardManager& { return clipboardManager(); };
    popup.aiSearchManager = [this]() -> ModernAISearchManager& { return aiSearchManager(); };
    popup.screenObservationMonitor = [this]() -> ScreenObservationMonitor& { return screenObservationMonitor(); };
    popup.adminPolicy = [this]() -> AdminPolicyManager& { return adminPolicyManager(); };
    popup.categoryRules = [this] { return categoryRuleMatcher(); };
    popup.categoryCoordinator = [this]() -> CategoryOrganizationCoordinator& { return categoryCoordinator(); };
    popup.securityManager = [this] { return sharedSecurityManager(); };
    popup.auditLogger = [this] {
        auditLogger();
        return parts_->audit;
    };
    popup.telemetry = [this]() -> TelemetryService& { return diagnostics().telemetryService(); };
    popup.recordTelemetry = [this](std::string_view event) { parts_->diagnostics->recordTelemetry(event); };
    popup.recordMeasurement = [this](const TelemetryMeasurement& measurement) {
        parts_->diagnostics->recordMeasurement(measurement);
    };
    popup.notAvailable = [this](const char* what) { notAvailable(what); };
    return PopupParts::build(std::move(popup));
}

ShellPartsBasics AppDependencies::partsBasics() const {
    ShellPartsBasics basics;
    basics.main = &main_;
    basics.background = parts_->background.get();
    basics.clock = &clock_;
    basics.settings = &settings_;
    basics.notificationCenter = &center_;
    basics.keychain = &keychain_;
    basics.keyRotation = &keyRotation_;
    basics.dataFolder = dataFolder_;
    basics.testingMode = testingMode_;
    return basics;
}

std::unique_ptr<HistoryParts> AppDependencies::buildHistoryParts() {
    HistoryParts::Inputs history;
    static_cast<ShellPartsBasics&>(history) = partsBasics();
    history.imageCodec = platform_.imageCodec;
    history.imageEncoder = platform_.imageEncoder;
    history.logger = &logger_;
    history.encryptionManager = [this]() -> EncryptionManager& { return encryptionManager(); };
    history.storageManager = [this]() -> SecureStorageManager& { return storageManager(); };
    history.aiSearchManager = [this]() -> ModernAISearchManager& { return aiSearchManager(); };
    history.auditLogger = [this]() -> SecurityAuditLogger& { return auditLogger(); };
    history.syncLedgerRecorder = [this]() -> SyncLedgerRecorder& { return syncLedgerRecorder(); };
    history.categoryStores = [this]() -> CategoryStoreDirectory& { return categoryStores(); };
    history.categoryCoordinator = [this]() -> CategoryOrganizationCoordinator& { return categoryCoordinator(); };
    history.linkPreviews = [this] { return parts_->linkPreviews.get(); };
    history.isMonitoring = [this] { return parts_->capture->isMonitoring(); };
    history.removeSelfTestLeftovers = [this] { return sweepSelfTestLeftovers(*parts_->selfTest); };
    return HistoryParts::build(std::move(history));
}

std::unique_ptr<CaptureParts> AppDependencies::buildCaptureParts() {
    CaptureParts::Inputs capture;
    static_cast<ShellPartsBasics&>(capture) = partsBasics();
    capture.makePasteboard = platform_.makePasteboard;
    capture.makeActiveApplicationProbe = platform_.makeActiveApplicationProbe;
    capture.thumbnailRenderer = platform_.thumbnailRenderer;
    capture.imageCodec = platform_.imageCodec;
    capture.history = parts_->history.get();
    capture.logger = &logger_;
    capture.storageManager = [this]() -> SecureStorageManager& { return storageManager(); };
    capture.encryptionManager = [this]() -> EncryptionManager& { return encryptionManager(); };
    capture.excludedApplications = [this]() -> ExcludedBundleIDFilter& { return excludedApplications(); };
    capture.sensitiveAppList = [this]() -> SensitiveAppList& { return sensitiveAppList(); };
    capture.auditLogger = [this]() -> SecurityAuditLogger& { return auditLogger(); };
    capture.categoryStores = [this]() -> CategoryStoreDirectory& { return categoryStores(); };
    capture.securityManager = [this] { return sharedSecurityManager(); };
    capture.aiSearchManager = [this]() -> ModernAISearchManager& { return aiSearchManager(); };
    capture.notAvailable = [this](const char* what) { notAvailable(what); };
    return CaptureParts::build(std::move(capture));
}

std::unique_ptr<CategoryParts> AppDependencies::buildCategoryParts() {
    CategoryParts::Inputs categories;
    static_cast<ShellPartsBasics&>(categories) = partsBasics();
    categories.history = parts_->history.get();
    categories.encryptionManager = [this]() -> EncryptionManager& { return encryptionManager(); };
    return CategoryParts::build(std::move(categories));
}

std::unique_ptr<SyncParts> AppDependencies::buildSyncParts() {
    SyncParts::Inputs sync;
    static_cast<ShellPartsBasics&>(sync) = partsBasics();
    sync.wakeSource = platform_.wakeSource;
    sync.reachability = platform_.reachability;
    sync.encryptionManager = [this]() -> EncryptionManager& { return encryptionManager(); };
    sync.storageManager = [this]() -> SecureStorageManager& { return storageManager(); };
    sync.clipboardManager = [this]() -> ClipboardManager& { return clipboardManager(); };
    sync.syncIngest = [this]() -> HistorySyncIngest& { return clipboardManager().syncIngest(); };
    sync.adminPolicy = [this]() -> AdminPolicyManager& { return adminPolicyManager(); };
    sync.auditLogger = [this] {
        auditLogger();
        return parts_->audit;
    };
    sync.recordMeasurement = [this](const TelemetryMeasurement& measurement) {
        parts_->diagnostics->recordMeasurement(measurement);
    };
    sync.accountFacade = [this] { return parts_->account->facade(); };
    sync.accountService = [this] { return parts_->account->service(); };
    sync.egress = parts_->egress.get();
    return SyncParts::build(std::move(sync));
}

std::unique_ptr<SettingsParts> AppDependencies::buildSettingsParts() {
    SettingsParts::Inputs settings;
    settings.main = &main_;
    settings.background = parts_->background.get();
    settings.settings = &settings_;
    settings.clipboardManager = [this]() -> ClipboardManager& { return clipboardManager(); };
    settings.encryptionManager = [this]() -> EncryptionManager& { return encryptionManager(); };
    settings.securityManager = [this] { return sharedSecurityManager(); };
    return SettingsParts::build(std::move(settings));
}

std::unique_ptr<SelfTestParts> AppDependencies::buildSelfTestParts() {
    SelfTestParts::Inputs selfTest;
    selfTest.main = &main_;
    selfTest.background = parts_->background.get();
    selfTest.settings = &settings_;
    selfTest.keychain = &keychain_;
    selfTest.dataFolder = dataFolder_;
    selfTest.clipboardManager = [this]() -> ClipboardManager& { return clipboardManager(); };
    selfTest.clipboardCapture = [this]() -> ClipboardCapture& { return parts_->capture->clipboardCapture(); };
    selfTest.watchedClipboard = [this] { return parts_->capture->watchedClipboard(); };
    selfTest.encryptionManager = [this]() -> EncryptionManager& { return encryptionManager(); };
    selfTest.sensitiveAppList = [this]() -> SensitiveAppList& { return sensitiveAppList(); };
    return SelfTestParts::build(std::move(selfTest));
}

AppDependencies::~AppDependencies() {
    // First no more background work: what is running finishes, what is queued
    // is dropped, and later posts are dropped. Only then do the services go,
    // the capture before the manager it feeds.
    if (parts_->keyRecovery) parts_->keyRecovery->stop();
    // Sync: no more passes, before the history they read goes.
    parts_->sync->stop();
    // The account-keys layer's policy hooks read the policy manager, which goes with the container.
    parts_->policy->removeAccountKeyHooks();
    // Automation: no more requests, before the services they use go.
    parts_->automation.reset();
    if (parts_->automationQueue) parts_->automationQueue->shutdown();
    parts_->history->stopTextRecognition();
    parts_->background->shutdown();
    parts_->egress->shutdown();
    parts_->history->shutDownQueues();
    parts_->searchQueue->shutdown();
    parts_->auditQueue->shutdown();
    // Categories: the coordinator goes before the manager its history view wraps.
    parts_->categories->stop();
    parts_->history->releaseCategoryHistory();
    parts_->keyRecovery.reset();
    parts_->capture->releaseCapture();
    parts_->history->releaseManager();
    parts_->aiSearch.reset();
    parts_->semanticSearch.reset();
    parts_->searchIndex.reset();
    // Authentication: the security manager (and the export authorisation over it) goes before the
    // audit log it records to.
    parts_->auditExportAuthorizer.reset();
    parts_->security.reset();
    parts_->audit.reset();
    parts_.reset();
}

void AppDependencies::notAvailable(const char* what) {
    if (parts_->saidNotAvailable.insert(what).second) {
        logger_.notice("{} is not available in this build yet", {pub(what)});
    }
}

// --- members -----------------------------------------------------------------------------

// Automation: the guard, the tools and the intents over the history, the audit log and the administrator's policy.
bool AppDependencies::startAutomation(const std::filesystem::path& socketPath) {
    if (parts_->automation) return true;
    parts_->automationQueue = std::make_unique<SerialQueue>("com.velmora.automation");
    parts_->summaries = std::make_unique<OnDeviceIntelligence>(settings_, *parts_->automationQueue);
    parts_->agentHistory =
        HistoryPorts::agentHistory(clipboardManager());
    AutomationServer::Environment environment{main_, *parts_->agentHistory, settings_};
    environment.adminPolicy = [this] { return adminPolicyManager().effectivePolicy(); };
    environment.audit = [this](const std::map<std::string, std::string>& details) {
        SecurityAuditLogger::Details entry;
        for (const auto& [key, value] : details) entry.emplace(key, value);
        auditLogger().logSecurityEvent(SecurityAuditEvent::EventType::authorization, entry);
    };
    environment.imageCodec = platform_.imageCodec;
    environment.recognizeText = [this](Bytes image, std::string id) {
        return parts_->history->textRecognition().recognizeText(std::move(image), std::move(id));
    };
    environment.summarize = [this](std::string text) { return parts_->summaries->summarize(std::move(text)); };
    environment.unavailableReason = [this] { return parts_->summaries->unavailableReason(); };
    environment.showClipboardHistory = [this] { center_.post(AppNotifications::showClipboardHistory); };
    environment.recordTelemetry = [this](std::string_view event) { parts_->diagnostics->recordTelemetry(event); };
    environment.workers = parts_->background.get();
    environment.activeProcessors = ThreadPool::usableCoreCount();
    environment.pdfHelper = AutomationServer::helperBesideExecutable();
    parts_->automation = std::make_unique<AutomationServer>(std::move(environment));
    return parts_->automation->listen(socketPath);
}

PopupParts& AppDependencies::popup() { return *parts_->popup; }

SettingsParts& AppDependencies::settingsParts() { return *parts_->settings; }

Executor& AppDependencies::backgroundExecutor() { return *parts_->background; }

NetworkEgress& AppDependencies::networkEgress() { return *parts_->egress; }

AccountParts& AppDependencies::account() { return *parts_->account; }

bool AppDependencies::restoreAccountVaultKeyAtLaunch(std::function<void(const PersistedVaultKeyRestore&)> done) {
    return parts_->account->restoreVaultKeyAtLaunch(std::move(done));
}

LinkHoverMetadataFetcher& AppDependencies::linkHoverMetadataFetcher() { return *parts_->linkPreviews; }

SecureStorageManager& AppDependencies::storageManager() {
    if (!parts_->storage) {
        parts_->storage = std::make_unique<SecureStorageManager>(dataFolder_ / "EncryptedData", main_, *parts_->background);
    }
    return *parts_->storage;
}

EncryptionManager& AppDependencies::encryptionManager() {
    if (!parts_->encryption) {
        parts_->encryption = std::make_unique<EncryptionManager>(keyRotation_, center_, *parts_->background);
    }
    return *parts_->encryption;
}

std::shared_ptr<AuditExportAuthorizing> AppDependencies::auditExportAuthorizer() {
    if (!parts_->auditExportAuthorizer) {
        auditLogger();
        parts_->auditExportAuthorizer = AuditExportAuthorizer::standard(
            [this] { return policy().adminAuditExportPolicy(); }, sharedSecurityManager(), parts_->audit, main_);
    }
    return parts_->auditExportAuthorizer;
}

SecurityAuditLogger& AppDependencies::auditLogger() {
    if (!parts_->audit) {
        SecurityAuditLogger::Environment environment{
            dataFolder_ / "AuditLogs", dataFolder_ / "AuditExports", keychain_, true, *parts_->auditQueue, main_,
            clock_, std::make_shared<ComposedAuditExportAuthorizer>([this] { return auditExportAuthorizer(); }),
            std::string()};
        parts_->audit = SecurityAuditLogger::create(std::move(environment));
        // The master key's events reach this log from now on.
        MasterKeyAuditSink::shared().setDestination(parts_->audit);
    }
    return *parts_->audit;
}

SearchIndexService& AppDependencies::searchIndexService() {
    if (!parts_->searchIndex) {
        parts_->searchIndex = std::make_shared<SearchIndexService>(SemanticEmbedder::shared(), main_, *parts_->background);
    }
    return *parts_->searchIndex;
}

SemanticSearchService& AppDependencies::semanticSearchService() {
    if (!parts_->semanticSearch) {
        searchIndexService();
        if (!parts_->cacheManager) parts_->cacheManager = std::make_unique<CacheManager>(clock_, std::nullopt);
        SemanticSearchService::ClipboardSource source;
        source.clipboardItems = [this] {
            const auto& items = clipboardManager().clipboardItems();
            return std::vector<VelmoraItem>(items.begin(), items.end());
        };
        source.allKnownHistoryIDs = [this] {
            std::unordered_set<std::string> ids;
            for (const auto& item : clipboardManager().clipboardItems()) ids.insert(item.id);
            for (const auto& row : clipboardManager().unloadedHistoryRows()) ids.insert(row.id);
            return ids;
        };
        SemanticSearchService::Dependencies dependencies{parts_->searchIndex,
                                                         std::move(source),
                                                         SemanticEmbedder::shared(),
                                                         encryptionManager(),
                                                         *parts_->cacheManager,
                                                         dataFolder_ / "search_history.encrypted",
                                                         main_,
                                                         *parts_->background,
                                                         *parts_->searchQueue,
                                                         clock_,
                                                         center_};
        parts_->semanticSearch = std::make_shared<SemanticSearchService>(std::move(dependencies));
    }
    return *parts_->semanticSearch;
}

ModernAISearchManager& AppDependencies::aiSearchManager() {
    if (!parts_->aiSearch) {
        semanticSearchService();
        parts_->aiSearch = std::make_unique<ModernAISearchManager>(parts_->searchIndex, parts_->semanticSearch,
                                                                   SemanticEmbedder::shared(), main_,
                                                                   *parts_->background);
    }
    return *parts_->aiSearch;
}

SensitiveAppList& AppDependencies::sensitiveAppList() {
    if (!parts_->sensitiveApps) {
        parts_->sensitiveApps =
            std::make_unique<SensitiveAppList>(settings_, MonitoringPolicy::defaultSensitiveApps());
    }
    return *parts_->sensitiveApps;
}

ExcludedBundleIDFilter& AppDependencies::excludedApplications() {
    if (!parts_->excludedApps) parts_->excludedApps = std::make_unique<ExcludedBundleIDFilter>(settings_);
    return *parts_->excludedApps;
}

SyncLedgerRecorder& AppDependencies::syncLedgerRecorder() { return parts_->sync->ledgerRecorder(); }

SyncParts& AppDependencies::sync() { return *parts_->sync; }

ShellSyncServices& AppDependencies::syncServices() { return *parts_->sync; }

HistoryParts& AppDependencies::history() { return *parts_->history; }

ClipboardManager& AppDependencies::clipboardManager() { return parts_->history->clipboardManager(); }

ShellHistoryServices& AppDependencies::historyServices() { return *parts_->history; }

CaptureParts& AppDependencies::capture() { return *parts_->capture; }

CategoryParts& AppDependencies::categories() { return *parts_->categories; }

CategoryStoreDirectory& AppDependencies::categoryStores() { return parts_->categories->categoryStores(); }

CategoryOrganizationCoordinator& AppDependencies::categoryCoordinator() {
    return parts_->categories->categoryCoordinator();
}

CategoryRuleList& AppDependencies::categoryRuleList() { return parts_->categories->categoryRuleList(); }

SmartCategoryMatcher AppDependencies::categoryRuleMatcher() { return parts_->categories->categoryRuleMatcher(); }

bool AppDependencies::migrateCategoryStore() { return parts_->categories->migrateCategoryStore(); }

ShellCaptureServices& AppDependencies::captureServices() { return *parts_->capture; }

std::shared_ptr<SelfTestHarness> AppDependencies::makeSelfTestHarness(SelfTestShellPart shell) {
    return parts_->selfTest->makeHarness(std::move(shell));
}

// --- ShellServices ---------------------------------------------------------------------------

// Staging files of exports and imports that an earlier run left behind (a crash, a kill); a
// file still locked by a live writer stays. The staging folder itself is kept.
void AppDependencies::removeAbandonedExportStaging() {
    parts_->background->post([] {
        try {
            const std::filesystem::path folder = ScratchPaths::container() / ScratchPaths::exportStagingName;
            std::error_code error;
            if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) return;
            ExportArchiveWriter::removeAbandonedStagingFiles(folder);
        } catch (const std::exception& error) {
            Logger("ScratchPaths").error("Export staging sweep failed: {}", {pub(error.what())});
        }
    });
}

void AppDependencies::sweepStaleScratchFiles(double olderThanSeconds) {
    parts_->background->post([olderThanSeconds] {
        try {
            ScratchPaths::sweepStale(olderThanSeconds, Date::now());
        } catch (const std::exception& error) {
            Logger("ScratchPaths").error("Stale scratch sweep failed: {}", {pub(error.what())});
        }
    });
}

void AppDependencies::migrateSensitiveAppListSwitch() { sensitiveAppList().migrateRetiredSwitch(); }

// --- authentication ---------------------------------------------------------------------------

bool AppDependencies::initializeSecurity() {
    securityManager();
    return true;
}

SecurityManager& AppDependencies::securityManager() { return *sharedSecurityManager(); }

std::shared_ptr<SecurityManager> AppDependencies::sharedSecurityManager() {
    if (!parts_->security) {
        if (!platform_.passwordPrompt) {
            logger_.notice("No password prompt on this desktop: device-owner checks cannot be shown");
        }
        // The PAM configuration folder is the system's unless VELMORA_PAM_CONFIG_DIR names
        // another (a private test desktop gives its own "velmora" service there).
        PamDeviceOwnerCheck::Options pam;
        if (const char* folder = std::getenv("VELMORA_PAM_CONFIG_DIR"); folder != nullptr && *folder != '\0') {
            pam.configurationDirectory = folder;
            logger_.notice("Device-owner checks read the PAM configuration in {}", {pub(std::string(folder))});
        }
        auto evaluator = std::make_shared<DeviceOwnerPolicyEvaluator>(DeviceOwnerPolicyEvaluator::Environment{
            main_, *parts_->background, platform_.passwordPrompt, std::make_shared<PamDeviceOwnerCheck>(pam)});
        auditLogger();
        KeyRotationManager& keyRotation = keyRotation_;
        parts_->security = std::make_shared<SecurityManager>(SecurityManager::Environment{
            main_, *parts_->background, clock_, center_, settings_, std::move(evaluator),
            std::make_shared<AuditLoggerAuthenticationAuditing>(parts_->audit),
            [folder = dataFolder_] { return DiskEncryptionProbe::detectBlocking(folder); },
            [&keyRotation] { return SecurityManager::currentKeyProtection(keyRotation.isActiveKeyInLoginKeychain()); },
            false, nullptr, platform_.screenWindows, &ContentValidator::shared(platform_.imageCodec)});
    }
    return parts_->security;
}

// --- content validation and screen observation ---------------------------------------------


ScreenObservationMonitor& AppDependencies::screenObservationMonitor() {
    if (parts_->screenObservation) return *parts_->screenObservation;
    const auto& windows = platform_.screenWindows;
    MissingCollaborators missing;
    missing.note(static_cast<bool>(windows.windows), "the desktop's window list",
                 "capturing and sharing windows are not seen");
    missing.note(static_cast<bool>(windows.applications), "the running programs", "recorders are not seen");
    missing.report(logger_, "Screen observation");
    parts_->screenObservationQueue = std::make_unique<SerialQueue>("com.velmora.screen-observation.check");
    parts_->screenObservation = std::make_unique<ScreenObservationMonitor>(ScreenObservationMonitor::Dependencies{
        .main = main_,
        .checkQueue = *parts_->screenObservationQueue,
        .notificationCenter = center_,
        .signals = ScreenObservationMonitor::defaultSignals(windows),
        .backgroundCheck = ScreenObservationMonitor::backgroundCheck(windows)});
    return *parts_->screenObservation;
}

bool AppDependencies::startScreenObservation() {
    screenObservationMonitor().start();
    return true;
}

void AppDependencies::stopScreenObservation() {
    if (parts_->screenObservation) parts_->screenObservation->stop();
}

DiagnosticsParts& AppDependencies::diagnostics() { return *parts_->diagnostics; }

ShellDiagnosticsServices& AppDependencies::diagnosticsServices() { return *parts_->diagnostics; }

bool AppDependencies::encryptedDataFolderExists() {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(dataFolder_ / "EncryptedData", error));
}

void AppDependencies::recordBootReport(const BootReport& report) {
    if (bootReport.get()) {
        logger_.error("Boot report already recorded — ignoring a second evaluation.");
        return;
    }
    bootReport.set(report);
}

void AppDependencies::checkEncryptionKey(std::function<void(bool)> done) {
    KeyRotationManager* keys = &keyRotation_;
    Executor* main = &main_;
    parts_->background->post([keys, main, done = std::move(done)] {
        const bool available = keys->prepareActiveKey();
        main->post([done, available] { done(available); });
    });
}

void AppDependencies::startKeyRecovery(std::function<void()> refreshStatusAppearance) {
    if (!platform_.lockBoundaries) {
        notAvailable("Key recovery at unlock");
        return;
    }
    parts_->capture->clipboardCapture();
    EncryptionKeyRecoveryController::Dependencies dependencies{
        keyRotation_, parts_->capture->recoveryHooks(), *platform_.lockBoundaries, center_, main_, *parts_->background,
        [this] {
            // Categories: the store reads again now that the key may be back,
            // and legacy keys left by an earlier attempt move in.
            categoryCoordinator().reloadAfterKeyRecovery();
        },
        std::move(refreshStatusAppearance)};
    parts_->keyRecovery = EncryptionKeyRecoveryController::create(std::move(dependencies));
    parts_->keyRecovery->start();
}

void AppDependencies::stopKeyRecovery() {
    if (parts_->keyRecovery) parts_->keyRecovery->stop();
}

void AppDependencies::retryEncryptionKey() {
    if (!parts_->keyRecovery) {
        notAvailable("Key recovery at unlock");
        return;
    }
    auto retry = parts_->keyRecovery->recoverOnUserActionIfEligible();
    spawn(main_, std::move(retry));
}

bool AppDependencies::bootReportHasFaults() {
    const auto& report = bootReport.get();
    return report && !report->faults().empty();
}

bool AppDependencies::isActiveKeyUnavailable() { return keyRotation_.isActiveKeyUnavailable(); }

PasteStackManager& AppDependencies::pasteStackManager() { return parts_->history->pasteStackManager(); }

// --- administrator policy and access control ---------------------------------------------------

PolicyParts& AppDependencies::policy() { return *parts_->policy; }

AdminPolicyManager& AppDependencies::adminPolicyManager() { return parts_->policy->adminPolicyManager(); }

CollaborationManagerProtocol& AppDependencies::collaborationManager() { return NoOpCollaborationManager::shared(); }

InvitationManager& AppDependencies::invitationManager() {
    if (!parts_->invitationManager) {
        parts_->invitationTokens = std::make_unique<InvitationTokens>(
            std::make_shared<KeychainInvitationSigningKeyStore>(keychain_), clock_, settings_);
        InvitationManager::Environment environment;
        environment.main = &main_;
        environment.clock = &clock_;
        environment.auditLogger = &auditLogger();
        environment.collaborationManager = &collaborationManager();
        environment.openEnvelope = [this](const EncryptedData& envelope) {
            return encryptionManager().decrypt(envelope);
        };
        environment.tokens = parts_->invitationTokens.get();
        parts_->invitationManager = std::make_unique<InvitationManager>(std::move(environment));
    }
    return *parts_->invitationManager;
}

void AppDependencies::performSecureCleanup() {
    if (parts_->security) parts_->security->performSecureCleanup();
}

void AppDependencies::drainAuditQueue() {
    if (parts_->audit) parts_->auditQueue->sync([] {});
}

} // namespace velmora
