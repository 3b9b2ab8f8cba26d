#include "core/account/AccountCapability.hpp"
#include "app/shell/assembly/DependencyContainer.hpp"
#include "app/shell/assembly/AccountParts.hpp"
#include "app/shell/assembly/DiagnosticsParts.hpp"
#include "app/shell/assembly/PolicyParts.hpp"
#include "app/shell/assembly/PopupParts.hpp"
#include "app/shell/assembly/SelfTestAssembly.hpp"
#include "app/shell/assembly/SettingsParts.hpp"
#include "app/shell/assembly/SyncParts.hpp"

#include "core/export/ExportArchiveWriter.hpp"
#include "platform/foundation/Files.hpp"
#include "app/collaboration/InvitationManager.hpp"
#include "app/collaboration/InvitationTokens.hpp"
#include "app/collaboration/NoOpCollaborationManager.hpp"
#include "app/sync/OriginDeviceNameCache.hpp"

#include "app/capture/ActiveApplication.hpp"
#include "app/capture/CaptureSecretScreen.hpp"
#include "app/model/preview/ClipPreviewMaker.hpp"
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
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/ClipboardManager.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryErasureOutcome.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "app/history/SearchManagerIndex.hpp"
#include "app/history/SecurityAuditHistoryOperationAudit.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/categories/CategoryRuleList.hpp"
#include "app/intelligence/categories/CategoryRuleEngine.hpp"
#include "app/intelligence/categories/CategoryStoreDirectory.hpp"
#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "app/intelligence/categories/SmartCategoryMatcher.hpp"
#include "app/intelligence/categories/ClipGenreModel.hpp"
#include "app/intelligence/recognition/TextRecognitionManager.hpp"
#include "app/capture/TextRecognitionManagerCapture.hpp"
#include "app/intelligence/recognition/VisionTextRecognizer.hpp"
#include "app/sync/AccountSyncSetting.hpp"
#include "app/sync/SyncLedgerRecorder.hpp"
#include "app/search/CacheManager.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "app/shell/ShellCategoryHistory.hpp"
#include "app/shell/ShellClipCompanions.hpp"
#include "app/shell/paste/ShellPasteRequester.hpp"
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
#include "app/security/validation/ContentValidationService.hpp"
#include "app/security/validation/ContentValidator.hpp"
#include "app/security/protection/ScreenObservationMonitor.hpp"
#include "app/security/audit/AuditExportAuthorizer.hpp"
#include "app/security/audit/AuditExportAuthorizing.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
// Authentication.
#include "app/security/auth/AuthenticationAuditing.hpp"
#include "app/security/auth/DeviceOwnerPolicyEvaluator.hpp"
#include "app/security/threats/DiskEncryptionProbe.hpp"
#include "app/security/SecurityManager.hpp"
#include "platform/auth/PamDeviceOwnerCheck.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "app/model/ClipboardContent.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/ThreadPool.hpp"
#include "platform/vision/LoadableTextLineEngine.hpp"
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

// Content validation: runs the validation on `background` and hands the result to the security
// manager on `main`, whose verdict it answers. Everything is taken by value: the task outlives the call
// that made it.
Task<bool> validateCapturedContent(std::shared_ptr<SecurityManager> security, ClipboardContent content,
                                   ContentValidationService::Settings settings, Executor& main, Executor& background) {
    co_await resumeOn(background);
    const auto result = security->validationService().validateContent(content, settings);
    co_await resumeOn(main);
    co_return security->recordValidation(result);
}


// The key recovery controller's view of the history: it may set the capture's
// last-chance recovery and reload the history once the key is back.
class RecoveryHooks final : public EncryptionKeyRecoveryController::ClipboardManagerHooks {
public:
    explicit RecoveryHooks(HistoryLaunchLoad& launchLoad) : launchLoad_(launchLoad) {}
    void setAttemptAutomaticKeyRecoveryBeforeCapture(RecoveryHook hook) override { hook_ = std::move(hook); }
    Task<void> loadClipboardHistory() override { return launchLoad_.loadClipboardHistory(); }
    Task<bool> attemptBeforeCapture() {
        if (!hook_) co_return false;
        auto attempt = hook_();
        co_return co_await std::move(attempt);
    }

private:
    HistoryLaunchLoad& launchLoad_;
    RecoveryHook hook_;
};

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

} // namespace

struct AppDependencies::Parts {
    // Executors first: they outlive every service that posts to them.
    std::unique_ptr<ThreadPool> background;
    std::unique_ptr<SerialQueue> historyWriteQueue;
    std::unique_ptr<SerialQueue> historyStoreQueue;
    std::unique_ptr<SerialQueue> searchQueue;
    std::unique_ptr<SerialQueue> auditQueue;
    std::unique_ptr<SerialQueue> textRecognitionQueue;
    std::unique_ptr<NetworkEgress> egress;
    // The account service's clients and the account facade over them (see AccountParts).
    std::unique_ptr<AccountParts> account;
    std::unique_ptr<LinkHoverMetadataFetcher> linkPreviews;
    std::unique_ptr<CacheManager> cacheManager;
    std::unique_ptr<SecureStorageManager> storage;
    std::unique_ptr<EncryptionManager> encryption;
    // Categories: after the encryption manager it seals with, so it goes first.
    std::unique_ptr<CategoryStoreDirectory> categoryStores;
    std::shared_ptr<SecurityAuditLogger> audit;
    std::unique_ptr<SecurityAuditHistoryOperationAudit> operationAudit;
    std::shared_ptr<SearchIndexService> searchIndex;
    std::shared_ptr<SemanticSearchService> semanticSearch;
    std::unique_ptr<ModernAISearchManager> aiSearch;
    std::unique_ptr<SearchManagerIndex> historySearchIndex;
    std::unique_ptr<SensitiveAppList> sensitiveApps;
    std::unique_ptr<ExcludedBundleIDFilter> excludedApps;
    std::unique_ptr<HistoryStoreRowWriterOpener> storeOpener;
    std::unique_ptr<TextRecognitionManager> textRecognition;
    std::unique_ptr<TextRecognitionManagerCapture> captureRecognizer;
    std::unique_ptr<ShellClipCompanions> companions;
    // Sync: the ledgers, before the manager that writes them, the status, the nearby link, the
    // names of the account's devices, and the assembly and the running coordinator (see SyncParts).
    std::unique_ptr<SyncParts> sync;
    // Where the manager's copy-backs go: the clipboard the capture watches, attached with the capture.
    ClipboardWriteRelay clipboardWrites;
    std::unique_ptr<ClipboardManager> manager;
    // Categories: the categorizer's own queue and the coordinator over the manager.
    std::unique_ptr<SerialQueue> categorizerQueue;
    std::unique_ptr<ClipGenreModel> genreModel;
    std::unique_ptr<ClipCategorizer> categorizer;
    std::unique_ptr<KeychainCategoryMetadataTable> categoryMetadata;
    std::shared_ptr<ShellCategoryHistory> categoryHistory;
    std::unique_ptr<CategoryOrganizationCoordinator> categoryCoordinator;
    std::unique_ptr<CategoryRuleList> categoryRuleList;
    std::unique_ptr<Pasteboard> pasteboard;
    std::unique_ptr<ActiveApplicationProbe> probe;
    std::unique_ptr<FileThumbnailProvider> thumbnailProvider;
    std::unique_ptr<FileThumbnailStore> thumbnails;
    std::unique_ptr<ClipTextRecognition> clipTextRecognition;
    std::unique_ptr<ClipboardCapture> capture;
    std::shared_ptr<RecoveryHooks> recoveryHooks;
    std::shared_ptr<EncryptionKeyRecoveryController> keyRecovery;
    std::optional<JoinHandle<void>> launchLoad;
    std::set<std::string> saidNotAvailable;
    std::unique_ptr<PasteStackManager> pasteStack;
    std::unique_ptr<MultiClipPasteTip> multiClipTip;
    std::unique_ptr<ShellPasteRequester> pasteRequester;
    // The popup: its image caches' purge, the file previewer, the writing model and its view model
    // (see PopupParts).
    std::unique_ptr<PopupParts> popup;
    std::optional<Date> pausedUntil;
    std::optional<ObservationToken> resumeObserver;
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
    std::unique_ptr<ClipboardManagerAgentHistory> agentHistory;
    std::unique_ptr<AutomationServer> automation;
    // Diagnostics: the metrics sink, the crash archive's reader, the usage telemetry and the crash reporting.
    std::unique_ptr<DiagnosticsParts> diagnostics;
    // The settings window: the history's export and import (see SettingsParts).
    std::unique_ptr<SettingsParts> settings;
};

AppDependencies::AppDependencies(Options options)
    : environment_(options.environment), dataFolder_(std::move(options.dataFolder)), testingMode_(options.testingMode),
      testAccountKeyring_(options.testingMode && options.testAccountKeyring),
      main_(options.main), clock_(options.clock), settings_(options.settings), center_(options.notificationCenter),
      keyRotation_(options.keyRotation), keychain_(options.keychain), platform_(std::move(options.platform)),
      parts_(std::make_unique<Parts>()) {
    parts_->background = std::make_unique<ThreadPool>("com.velmora.background");
    parts_->historyWriteQueue = std::make_unique<SerialQueue>("com.velmora.clipboardManager.historyWrite");
    parts_->historyStoreQueue = std::make_unique<SerialQueue>("com.velmora.historyStore");
    parts_->searchQueue = std::make_unique<SerialQueue>("com.velmora.search");
    parts_->auditQueue = std::make_unique<SerialQueue>("com.velmora.audit");
    parts_->textRecognitionQueue = std::make_unique<SerialQueue>("text-recognition");
    // Tesseract starts on the first image, on the recognition queue.
    auto vision = std::make_shared<VisionTextRecognizer>(LoadableTextLineEngine::tesseract(), clock_);
    parts_->textRecognition = std::make_unique<TextRecognitionManager>(
        [vision](const Bytes& image, OCRCancellation& cancellation) { return vision->recognize(image, cancellation); },
        main_, *parts_->textRecognitionQueue);
    parts_->captureRecognizer = std::make_unique<TextRecognitionManagerCapture>(*parts_->textRecognition);
    parts_->pasteStack = std::make_unique<PasteStackManager>(settings_, center_);
    parts_->multiClipTip = std::make_unique<MultiClipPasteTip>(settings_, main_, clock_, testingMode_);
    parts_->pasteStack->setMultiClipFeatureUse([tip = parts_->multiClipTip.get()] { tip->recordFeatureUsed(); });
    parts_->pasteRequester = std::make_unique<ShellPasteRequester>(center_);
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
    popup.pasteStack = parts_->pasteStack.get();
    popup.multiClipTip = parts_->multiClipTip.get();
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

std::unique_ptr<SyncParts> AppDependencies::buildSyncParts() {
    SyncParts::Inputs sync;
    sync.main = &main_;
    sync.background = parts_->background.get();
    sync.clock = &clock_;
    sync.settings = &settings_;
    sync.notificationCenter = &center_;
    sync.keychain = &keychain_;
    sync.keyRotation = &keyRotation_;
    sync.dataFolder = dataFolder_;
    sync.testingMode = testingMode_;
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
    parts_->textRecognition->cancelAllRecognitions(); // a running recognition stops at its next check
    parts_->textRecognitionQueue->shutdown();
    parts_->background->shutdown();
    parts_->egress->shutdown();
    parts_->historyStoreQueue->shutdown();
    parts_->historyWriteQueue->shutdown();
    parts_->searchQueue->shutdown();
    parts_->auditQueue->shutdown();
    // Categories: the coordinator goes before the manager its history view wraps.
    if (parts_->categorizerQueue) parts_->categorizerQueue->shutdown();
    parts_->categoryRuleList.reset();
    parts_->categoryCoordinator.reset();
    parts_->categoryHistory.reset();
    parts_->keyRecovery.reset();
    parts_->capture.reset();
    parts_->clipTextRecognition.reset();
    parts_->thumbnails.reset();
    parts_->probe.reset();
    parts_->manager.reset();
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
        std::make_unique<ClipboardManagerAgentHistory>(clipboardManager(), clipboardManager().removal());
    AutomationServer::Environment environment{main_, *parts_->agentHistory, settings_};
    environment.adminPolicy = [this] { return adminPolicyManager().effectivePolicy(); };
    environment.audit = [this](const std::map<std::string, std::string>& details) {
        SecurityAuditLogger::Details entry;
        for (const auto& [key, value] : details) entry.emplace(key, value);
        auditLogger().logSecurityEvent(SecurityAuditEvent::EventType::authorization, entry);
    };
    environment.imageCodec = platform_.imageCodec;
    environment.recognizeText = [this](Bytes image, std::string id) {
        return parts_->textRecognition->recognizeText(std::move(image), std::move(id));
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

FileThumbnailProvider* AppDependencies::fileThumbnailProvider() { return parts_->thumbnailProvider.get(); }

FileThumbnailStore* AppDependencies::fileThumbnailStore() { return parts_->thumbnails.get(); }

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

ClipboardManager& AppDependencies::clipboardManager() {
    if (parts_->manager) return *parts_->manager;
    auto& encryption = encryptionManager();
    auto& storage = storageManager();
    parts_->storeOpener = std::make_unique<HistoryStoreRowWriterOpener>(keyRotation_, encryption,
                                                                        ClipSecretCheck::holdsSecret,
                                                                        parts_->historyStoreQueue.get());
    parts_->historySearchIndex = std::make_unique<SearchManagerIndex>(aiSearchManager());
    parts_->companions = std::make_unique<ShellClipCompanions>(keychain_, *parts_->pasteStack, *parts_->textRecognition,
                                                               parts_->linkPreviews.get());
    // Sync: received clips have long texts scanned off the main executor, and the
    // categories that travelled with them filed by the coordinator.
    ClipboardManager::SyncIngestServices syncIngest;
    syncIngest.background = parts_->background.get();
    syncIngest.writeCategory = [this](const std::string& category, const std::string& id) {
        auto& coordinator = categoryCoordinator();
        coordinator.attachHistoryOwner(parts_->categoryHistory);
        coordinator.writeCategory(category, id, false, false);
    };

    ClipboardManager::LoadingCollaborators loading;
    loading.activeKeyAvailable = [this] { return keyRotation_.prepareActiveKey(); };
    loading.storedMetadata = [this](const std::string& id) { return keychain_.retrieveClipboardMetadata(id); };
    loading.registerSecret = [](const std::string& text) { HeuristicSecretRegistry::shared().registerText(text); };
    loading.auditLogger = &auditLogger();
    loading.background = parts_->background.get();
    loading.concurrent = parts_->background.get();
    loading.testingMode = testingMode_;
    loading.currentKeyMaterial = [this] { return keyRotation_.currentKeyMaterial(); };
    loading.holdsSecret = ClipSecretCheck::holdsSecret;
    // A clip read back at launch gets the preview its capture made: an image keeps its
    // dimensions and size ("Image 300×200 (1 KB)"), not only the word for its kind.
    loading.makePreview = [codec = platform_.imageCodec](const ClipboardData& payload) {
        return ClipPreviewMaker::makePreview(payload, codec);
    };
    loading.recordEvictions = [this](const std::vector<std::string>& ids) { syncLedgerRecorder().recordEvictions(ids); };

    parts_->operationAudit = std::make_unique<SecurityAuditHistoryOperationAudit>(auditLogger());
    ClipboardManager::OperationServices operations;
    // Copy-backs reach the clipboard once the capture that watches it exists.
    operations.clipboard = &parts_->clipboardWrites;
    operations.audit = parts_->operationAudit.get();
    operations.editDeviceID = [this] { return AccountSyncSetting::deviceID(settings_); };
    operations.clearSearchIndex = [this]() -> Task<void> {
        auto clear = aiSearchManager().clearIndex();
        co_await std::move(clear);
    };
    operations.userName = [] { return ProcessInfo::userName(); };
    operations.background = parts_->background.get();
    // Clips made here from a payload (an import, a synced clip, an edit) get
    // the preview a capture gives: an image keeps its dimensions.
    operations.makePreview = [codec = platform_.imageCodec](const ClipboardData& payload) {
        return ClipPreviewMaker::makePreview(payload, codec);
    };
    operations.imageEncoder = platform_.imageEncoder;
    operations.pasteRequester = parts_->pasteRequester.get();
    operations.pasteFeedback = parts_->pasteRequester.get();
    operations.pasteStack = parts_->pasteStack.get();
    operations.cancelAllRecognitions = [recognition = parts_->textRecognition.get()] { recognition->cancelAllRecognitions(); };
    // Categories: an edited clip keeps its rule's label while the same rule still matches first.
    operations.firstMatchingContentRuleLabel = [this](const std::string& text, std::int64_t payloadSize,
                                                      const std::optional<std::string>& sourceApplication) {
        return CategoryRuleEngine::firstMatchingLabel(
            CategoryRuleEngine::evaluableRules(categoryStores().shared().record().rules),
            ClipboardContentTypeSet{ClipboardContentType::text}, payloadSize, sourceApplication, text,
            Date::fromTimePoint(clock_.wallNow()), *Calendar::current());
    };
    // Categories: total erasure removes the store's files and the legacy keys.
    operations.removeCategoryData = [this] {
        if (!categoryStores().shared().eraseAllFiles(&settings_)) {
            throw std::runtime_error("Some category files could not be removed");
        }
    };
    // Sync: total erasure forgets the names of the user's other computers, the sealed file and
    // the legacy copy in the settings.
    operations.clearOriginDeviceNames = [this] {
        settings_.removeObject(OriginDeviceNameCache::legacyDefaultsKey);
        Files::removeIfExists(dataFolder_ / OriginDeviceNameCache::fileName);
    };
    ClipboardManager::Dependencies dependencies{main_,
                                                *parts_->historyWriteQueue,
                                                const_cast<Clock&>(clock_),
                                                settings_,
                                                center_,
                                                encryption,
                                                storage,
                                                *parts_->storeOpener,
                                                std::make_unique<HeaderTableIndex>(),
                                                *parts_->historySearchIndex,
                                                *parts_->companions,
                                                syncLedgerRecorder(),
                                                dataFolder_ / "history.json",
                                                !testingMode_};
    // In testing mode new clips are not watched for bursts of copies.
    if (!testingMode_) {
        dependencies.onRapidMultiCopyBurst = [tip = parts_->multiClipTip.get()] { tip->recordRapidBurst(); };
    }
    dependencies.syncIngest = std::move(syncIngest);
    dependencies.loading = std::move(loading);
    dependencies.operations = std::move(operations);
    parts_->manager = std::make_unique<ClipboardManager>(std::move(dependencies));
    auto& manager = *parts_->manager;
    // Categories: each new capture is handed to the coordinator, the manager attached first.
    parts_->categoryHistory = std::make_shared<ShellCategoryHistory>(manager);
    parts_->companions->setCategoryFiling([this](const VelmoraItem& item) {
        auto& coordinator = categoryCoordinator();
        coordinator.attachHistoryOwner(parts_->categoryHistory);
        auto filing = coordinator.itemCaptured(item);
        spawn(main_, std::move(filing));
    });

    if (!testingMode_) {
        // The launch load starts after this accessor has returned, as the first
        // work the main executor runs: the first reader always sees a history
        // that is still loading, and the read is under way while the rest of the
        // launch goes on.
        auto load = runLaunchLoad();
        parts_->launchLoad = spawn(main_, std::move(load));
    }
    return manager;
}

ClipboardCapture& AppDependencies::clipboardCapture() {
    if (parts_->capture) return *parts_->capture;
    auto& manager = clipboardManager();
    if (!platform_.makePasteboard) throw std::logic_error("the desktop clipboard was not provided");
    if (!parts_->pasteboard) parts_->pasteboard = platform_.makePasteboard();
    if (platform_.makeActiveApplicationProbe) parts_->probe = platform_.makeActiveApplicationProbe();
    if (platform_.thumbnailRenderer) {
        const auto home = ProcessInfo::homeDirectory().value_or(dataFolder_);
        parts_->thumbnailProvider =
            std::make_unique<FileThumbnailProvider>(*platform_.thumbnailRenderer, *parts_->background, home);
        parts_->thumbnails = std::make_unique<FileThumbnailStore>(
            *parts_->thumbnailProvider, storageManager(),
            [this](const EncryptedData& sealed) { return encryptionManager().decrypt(sealed); }, *parts_->background);
    } else {
        notAvailable("File thumbnails");
    }
    parts_->recoveryHooks = std::make_shared<RecoveryHooks>(manager.launchLoad());

    ClipboardCapture::Dependencies dependencies{.main = main_,
                                                .concurrent = *parts_->background,
                                                .clock = const_cast<Clock&>(clock_),
                                                .pasteboard = *parts_->pasteboard,
                                                .manager = manager,
                                                .removal = manager.removal(),
                                                .encryption = encryptionManager(),
                                                .storage = storageManager(),
                                                .notificationCenter = center_,
                                                .excludedApps = excludedApplications(),
                                                .sensitiveApps = sensitiveAppList(),
                                                .codec = platform_.imageCodec,
                                                .settings = settings_,
                                                .passwordRuleDefaults = settings_,
                                                .screen = CaptureSecretScreen::live()};
    dependencies.audit = &auditLogger();
    dependencies.encryptionKeyAvailable = [this] { return keyRotation_.prepareActiveKey(); };
    std::weak_ptr<RecoveryHooks> hooks = parts_->recoveryHooks;
    dependencies.attemptAutomaticKeyRecovery = [hooks]() -> Task<bool> {
        auto strong = hooks.lock();
        if (!strong) co_return false;
        auto attempt = strong->attemptBeforeCapture();
        co_return co_await std::move(attempt);
    };
    if (parts_->probe) {
        ActiveApplicationProbe* probe = parts_->probe.get();
        dependencies.frontmostApp = [probe] { return probe->frontmostApplication(); };
    }
    dependencies.ownApplicationID = AppDelegate::ownBundleID;
    dependencies.storeClipboardMetadata = [this](const ClipboardMetadata& metadata, const std::string& id) {
        keychain_.storeClipboardMetadata(metadata, id);
    };
    dependencies.thumbnails = parts_->thumbnails.get();
    // Categories: the user's rules file each copy as it is made.
    dependencies.categoryRules = [this] {
        return CategoryRuleEngine::evaluableRules(categoryStores().shared().record().rules);
    };
    // Content validation: every kept copy is validated off the main executor.
    dependencies.contentValidation = [this](const ClipboardData& data) {
        auto security = sharedSecurityManager();
        const ContentValidationService::Settings settings{security->blockMaliciousContent()};
        ClipboardContent content = Signposts::interval(Signposts::capture(), "capture.convert", [&] {
            return ClipboardContent::derived(data, Date::fromTimePoint(clock_.wallNow()));
        });
        return validateCapturedContent(std::move(security), std::move(content), settings, main_, *parts_->background);
    };
    ClipTextRecognition::Dependencies recognition{.recognizer = *parts_->captureRecognizer,
                                                  .store = manager.recognizedText()};
    recognition.screen = CaptureSecretScreen::live();
    recognition.codec = platform_.imageCodec;
    recognition.indexText = [this, &manager](const std::string& text, const std::string& id) {
        aiSearchManager().indexOCRText(text, id, [&manager, id] { return manager.holdsCapturedItem(id); });
    };
    parts_->clipTextRecognition = std::make_unique<ClipTextRecognition>(std::move(recognition));
    dependencies.textRecognition = parts_->clipTextRecognition.get();
    // An imported image is recognised like a copied one: the archive carries no text of it.
    manager.setImportedImageRecognizer([this](std::string id, Bytes image) {
        if (parts_->clipTextRecognition) {
            spawn(main_, parts_->clipTextRecognition->recognizeAndStoreText(std::move(image), std::move(id)));
        }
    });
    parts_->capture = std::make_unique<ClipboardCapture>(std::move(dependencies));
    if (parts_->probe) parts_->capture->setupActiveAppMonitoring(*parts_->probe);

    // Copy-back writes go to the same clipboard, and the capture skips them.
    ClipboardCapture* capture = parts_->capture.get();
    parts_->clipboardWrites.attach(*parts_->pasteboard, [capture](std::int64_t changeCount) {
        capture->adoptOwnPasteboardWrite(changeCount);
    });
    return *parts_->capture;
}

bool AppDependencies::copyOwnText(const std::string& text) {
    try {
        clipboardCapture(); // attaches the clipboard and the capture's own-write hook
    } catch (const std::logic_error&) {
        return false;
    }
    Pasteboard* pasteboard = parts_->clipboardWrites.pasteboard();
    if (pasteboard == nullptr) return false;
    const Bytes bytes(text.begin(), text.end());
    std::int64_t written = 0;
    try {
        written = pasteboard->write(
            {{std::string(PasteboardTypes::plainTextUTF8), bytes}, {std::string(PasteboardTypes::plainText), bytes}});
    } catch (const PasteboardUnavailableError& error) {
        logger_.error("Nothing was put on the clipboard: {}", {pub(error.what())});
        return false;
    }
    parts_->clipboardWrites.adoptSelfWrite(written);
    return true;
}

bool AppDependencies::isHistoryLoaded() { return clipboardManager().isHistoryLoaded(); }

Pasteboard* AppDependencies::watchedClipboard() {
    try {
        clipboardCapture(); // attaches the clipboard and the capture's own-write hook
    } catch (const std::logic_error&) {
        return nullptr;
    }
    return parts_->clipboardWrites.pasteboard();
}

std::shared_ptr<SelfTestHarness> AppDependencies::makeSelfTestHarness(SelfTestShellPart shell) {
    return SelfTestAssembly::make(*this, std::move(shell));
}

Task<void> AppDependencies::runLaunchLoad() {
    auto& manager = *parts_->manager;
    auto load = manager.launchLoad().loadClipboardHistory();
    co_await std::move(load);
    logger_.info("History ready: {} clips loaded, {} more in the store, capture {}",
                 {pub(manager.clipboardItems().size()), pub(manager.unloadedHistoryRows().size()),
                  pub(isMonitoring() ? "running" : "not running")});
    // What a self-test run that was killed left in the history goes, at every start.
    if (manager.isHistoryLoaded()) {
        auto sweeping = SelfTestAssembly::removeLeftovers(*this);
        (void)co_await std::move(sweeping);
    }
    // Categories: once loaded, the clips still unfiled are labelled (a bounded batch).
    if (manager.isHistoryLoaded()) {
        auto& coordinator = categoryCoordinator();
        coordinator.attachHistoryOwner(parts_->categoryHistory);
        auto backfill =
            coordinator.backfillUncategorizedItems(CategoryOrganizationCoordinator::backfillLimitAfterLaunch);
        const std::int64_t labelled = co_await std::move(backfill);
        logger_.info("Backfill labelled {} clips", {pub(labelled)});
    }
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

// Categories: the legacy category keys move into the sealed store once its
// replacement is on disk, flushed and read back equal.
bool AppDependencies::migrateCategoryStore() {
    const auto outcome = categoryStores().shared().migrateFromDefaults(settings_, testingMode_,
                                                                       HistoryLaunchLoad::flushToPermanentStorage);
    return outcome == CategoryStore::MigrationOutcome::migrated;
}

// Categories: the coordinator observes the vault where the shared store does, so
// in testing mode it hears the store's private centre.
CategoryRuleList& AppDependencies::categoryRuleList() {
    if (!parts_->categoryRuleList) {
        // The list hears the store's change notices where the coordinator posts them.
        auto& store = categoryStores().shared();
        NotificationCenter& center = store.notificationCenter() != nullptr ? *store.notificationCenter() : center_;
        parts_->categoryRuleList = std::make_unique<CategoryRuleList>(store, center, main_);
    }
    return *parts_->categoryRuleList;
}

CategoryOrganizationCoordinator& AppDependencies::categoryCoordinator() {
    if (parts_->categoryCoordinator) return *parts_->categoryCoordinator;
    auto& store = categoryStores().shared();
    parts_->categorizerQueue = std::make_unique<SerialQueue>("com.velmora.clipCategorizer");
    parts_->genreModel = std::make_unique<ClipGenreModel>(*parts_->categorizerQueue);
    parts_->categorizer = std::make_unique<ClipCategorizer>(
        *parts_->categorizerQueue, settings_, *parts_->genreModel,
        ClipCategorizerModel::makeLive(settings_, *parts_->background));
    parts_->categoryMetadata = std::make_unique<KeychainCategoryMetadataTable>(keychain_);
    NotificationCenter& center = store.notificationCenter() != nullptr ? *store.notificationCenter() : center_;
    CategoryOrganizationCoordinator::Dependencies dependencies{
        .main = main_,
        .defaults = settings_,
        .categoryStore = store,
        .categorizer = *parts_->categorizer,
        .notificationCenter = center,
        .metadataTable = *parts_->categoryMetadata,
        .clock = clock_,
        .background = parts_->background.get(),
        .embedder = nullptr,
        .migrateLegacyCategories = [this] { migrateCategoryStore(); },
    };
    parts_->categoryCoordinator = std::make_unique<CategoryOrganizationCoordinator>(std::move(dependencies));
    if (parts_->categoryHistory) parts_->categoryCoordinator->attachHistoryOwner(parts_->categoryHistory);
    return *parts_->categoryCoordinator;
}

SmartCategoryMatcher AppDependencies::categoryRuleMatcher() {
    return SmartCategoryMatcher(categoryStores().shared().record().rules);
}

CategoryStoreDirectory& AppDependencies::categoryStores() {
    if (!parts_->categoryStores) {
        CategoryStoreDirectory::Environment environment;
        environment.dataFolder = dataFolder_;
        environment.encryption = &encryptionManager();
        environment.isKeyUnavailable = [this] { return !keyRotation_.prepareActiveKey(); };
        environment.notificationCenter = &center_;
        environment.isTestingMode = testingMode_;
        environment.clock = &clock_;
        parts_->categoryStores = std::make_unique<CategoryStoreDirectory>(std::move(environment), settings_);
        // A test run never opens, sets aside or overwrites a file another build wrote.
        if (testingMode_) parts_->categoryStores->shared().leaveToTheBuildThatWroteIt();
    }
    return *parts_->categoryStores;
}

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

bool AppDependencies::clearStaleHistoryForInMemoryKeys() {
    auto& manager = clipboardManager();
    if (manager.clipboardItems().empty()) return false;
    manager.adoptLoadedItems({});
    manager.refreshSnippetCount();
    return true;
}

bool AppDependencies::isMonitoring() { return parts_->capture && parts_->capture->isMonitoring(); }

void AppDependencies::startMonitoring() { clipboardCapture().startMonitoring(); }

void AppDependencies::stopMonitoring() {
    if (parts_->capture) parts_->capture->stopMonitoring();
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
    clipboardCapture();
    EncryptionKeyRecoveryController::Dependencies dependencies{
        keyRotation_, parts_->recoveryHooks, *platform_.lockBoundaries, center_, main_, *parts_->background,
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

bool AppDependencies::holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds timeout, std::function<void()> reply) {
    if (!parts_->manager) return false;
    return parts_->manager->holdQuitUntilHistoryWritesLand(timeout, std::move(reply));
}

void AppDependencies::clearHistory() {
    auto clear = runClearHistory();
    spawn(main_, std::move(clear));
}

Task<void> AppDependencies::runClearHistory() {
    auto clear = clipboardManager().removal().clearHistory(true);
    const auto outcome = co_await std::move(clear);
    if (!outcome.succeeded()) {
        logger_.error("Clearing the history left {} clip(s) on disk; failed steps: {}",
                      {pub(outcome.dataLeftFor.size()), pub(outcome.failedStepsText())});
    }
}

bool AppDependencies::keepsRemovalsInRecentlyDeleted() {
    return clipboardManager().removal().keepsRemovalsInRecentlyDeleted();
}

std::optional<CopyOutcomeRecord> AppDependencies::lastCopyOutcome() {
    if (!parts_->manager) return std::nullopt;
    return parts_->manager->lastCopyOutcome.get();
}

std::optional<CopyFailure> AppDependencies::unseenCopyFailure() {
    if (!parts_->manager) return std::nullopt;
    return parts_->manager->unseenCopyFailure.get();
}

void AppDependencies::acknowledgeCopyFailure() {
    if (parts_->manager) parts_->manager->acknowledgeCopyFailure();
}

std::optional<ShellServices::HistoryStoreNotice> AppDependencies::historyStoreNotice() {
    if (!parts_->manager) return std::nullopt;
    const auto& attention = parts_->manager->historyStoreAttention.get();
    if (!attention) return std::nullopt;
    return HistoryStoreNotice{attention->title(), attention->message(), attention->toolTip()};
}

void AppDependencies::acknowledgeHistoryStoreNotice() {
    if (parts_->manager) parts_->manager->acknowledgeHistoryStoreAttention();
}

bool AppDependencies::bootReportHasFaults() {
    const auto& report = bootReport.get();
    return report && !report->faults().empty();
}

bool AppDependencies::isActiveKeyUnavailable() { return keyRotation_.isActiveKeyUnavailable(); }

bool AppDependencies::isCapturePaused() { return parts_->capture && parts_->capture->isPaused(); }

CaptureHealthState AppDependencies::captureHealth() {
    // Capture that was never started (terms pending, saving off) has nothing to report.
    if (!parts_->capture) return CaptureHealthState::healthy;
    switch (parts_->capture->captureHealth().kind) {
    case MonitoringPolicy::CaptureHealth::Kind::stalled: return CaptureHealthState::stalled;
    case MonitoringPolicy::CaptureHealth::Kind::dropping: return CaptureHealthState::dropping;
    case MonitoringPolicy::CaptureHealth::Kind::paused: return CaptureHealthState::paused;
    case MonitoringPolicy::CaptureHealth::Kind::healthy: break;
    }
    return CaptureHealthState::healthy;
}

std::optional<Date> AppDependencies::timedPauseResumeDate() {
    // The capture keeps its timer's fire date to itself: the date recorded when
    // the pause was asked for here stands for it while that pause lasts.
    if (!isCapturePaused()) parts_->pausedUntil.reset();
    return parts_->pausedUntil;
}

void AppDependencies::pauseCaptureFor(double seconds) {
    clipboardCapture().pauseFor(seconds);
    parts_->pausedUntil = Date::fromTimePoint(clock_.wallNow()).addingTimeInterval(seconds);
    if (!parts_->resumeObserver) {
        parts_->resumeObserver = center_.addObserver(ClipboardCapture::clipboardMonitoringResumed,
                                                     [this](const Notification&) { parts_->pausedUntil.reset(); });
    }
}

void AppDependencies::ignoreNextCopyOnce() { clipboardCapture().ignoreNextCopyOnce(); }

void AppDependencies::restartCapture() { clipboardCapture().restartCapture(); }

void AppDependencies::resumeMonitoring() {
    if (parts_->capture) parts_->capture->resumeMonitoring();
    parts_->pausedUntil.reset();
}

SlotPasteOutcome AppDependencies::pasteClipboardItemInSlot(int slot) {
    return clipboardManager().paste().pasteClipboardItemInSlot(slot);
}

void AppDependencies::pasteNextFromStack() { clipboardManager().paste().pasteNextFromStack(); }

PasteStackControl& AppDependencies::pasteStack() { return *parts_->pasteStack; }

const Pasteboard* AppDependencies::clipboardPasteboard() {
    if (!parts_->pasteboard && platform_.makePasteboard) parts_->pasteboard = platform_.makePasteboard();
    return parts_->pasteboard.get();
}

std::optional<FirstHistoryClip> AppDependencies::newestHistoryClip() {
    const VelmoraItem* newest = nullptr;
    for (const VelmoraItem& item : clipboardManager().clipboardItems()) {
        if (newest == nullptr || item.timestamp > newest->timestamp) newest = &item;
    }
    if (newest == nullptr) return std::nullopt;
    FirstHistoryClip clip;
    clip.text = newest->content.empty() ? newest->preview.text : newest->content;
    clip.isSecret = newest->metadata && newest->metadata->hasSensitiveData.value_or(false);
    return clip;
}

PasteStackManager& AppDependencies::pasteStackManager() { return *parts_->pasteStack; }

MultiClipPasteTip& AppDependencies::multiClipPasteTip() { return *parts_->multiClipTip; }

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
