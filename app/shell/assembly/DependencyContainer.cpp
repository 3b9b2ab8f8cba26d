#include "app/shell/assembly/DependencyContainer.hpp"
#include "app/shell/assembly/AccountParts.hpp"
#include "app/shell/assembly/AutomationParts.hpp"
#include "app/shell/assembly/CaptureParts.hpp"
#include "app/shell/assembly/CategoryParts.hpp"
#include "app/shell/assembly/CollaborationParts.hpp"
#include "app/shell/assembly/DiagnosticsParts.hpp"
#include "app/shell/assembly/HistoryParts.hpp"
#include "app/shell/assembly/KeyRecoveryParts.hpp"
#include "app/shell/assembly/PolicyParts.hpp"
#include "app/shell/assembly/PopupParts.hpp"
#include "app/shell/assembly/ScratchParts.hpp"
#include "app/shell/assembly/SearchParts.hpp"
#include "app/shell/assembly/SecurityParts.hpp"
#include "app/shell/assembly/SelfTestParts.hpp"
#include "app/shell/assembly/SettingsParts.hpp"
#include "app/shell/assembly/SyncParts.hpp"
#include "app/shell/assembly/TeardownPlan.hpp"
#include "app/sync/SyncLedgerRecorder.hpp"

#include "app/automation/AgentHistory.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/recognition/TextRecognitionManager.hpp"
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

namespace {

// What a self-test run that was killed left in the history goes.
Task<void> sweepSelfTestLeftovers(SelfTestParts& selfTest) {
    auto sweeping = selfTest.removeLeftovers();
    (void)co_await std::move(sweeping);
}

} // namespace

struct AppDependencies::Parts {
    // The order the parts stop in at the quit (see declareTeardown).
    TeardownPlan teardown;
    // Executors first: they outlive every service that posts to them.
    std::unique_ptr<ThreadPool> background;
    // The scratch folder's launch sweeps, posted to the background executor (see ScratchParts).
    std::unique_ptr<ScratchParts> scratch;
    // The search: its queue, the index, the semantic search and the manager over them (see
    // SearchParts).
    std::unique_ptr<SearchParts> search;
    // Security: the audit log on its queue and its exports' authorisation, the security manager,
    // the privacy lists and the screen observation (see SecurityParts).
    std::unique_ptr<SecurityParts> security;
    std::unique_ptr<NetworkEgress> egress;
    // The account service's clients and the account facade over them (see AccountParts).
    std::unique_ptr<AccountParts> account;
    std::unique_ptr<LinkHoverMetadataFetcher> linkPreviews;
    // The vault key: the encrypted storage, the encryption manager and the key's recovery (see
    // KeyRecoveryParts).
    std::unique_ptr<KeyRecoveryParts> keyRecovery;
    // Categories: after the encryption manager their stores seal with, so they go first: the
    // stores, the categorizer and its queue, the coordinator and the rule list (see CategoryParts).
    std::unique_ptr<CategoryParts> categories;
    // Sync: the ledgers, before the manager that writes them, the status, the nearby link, the
    // names of the account's devices, and the assembly and the running coordinator (see SyncParts).
    std::unique_ptr<SyncParts> sync;
    // The history: its queues, the text recognition, the paste stack and the tip, and the manager
    // with what it works with and what is built over it (see HistoryParts).
    std::unique_ptr<HistoryParts> history;
    // The capture: the clipboard it watches, the front program's probe, the thumbnails, the text
    // recognition of copied pictures and the capture itself (see CaptureParts).
    std::unique_ptr<CaptureParts> capture;
    std::set<std::string> saidNotAvailable;
    // The popup: its image caches' purge, the file previewer, the writing model and its view model
    // (see PopupParts).
    std::unique_ptr<PopupParts> popup;
    // administrator policy and access control
    std::unique_ptr<PolicyParts> policy;
    // The shared pinboards: the collaboration manager and the invitations over it (see
    // CollaborationParts).
    std::unique_ptr<CollaborationParts> collaboration;
    // Automation: the summaries' queue, the summaries, the history as automation sees it, and the
    // intent server (see AutomationParts).
    std::unique_ptr<AutomationParts> automation;
    // Diagnostics: the metrics sink, the crash archive's reader, the usage telemetry and the crash reporting.
    std::unique_ptr<DiagnosticsParts> diagnostics;
    // The settings window: the history's export and import (see SettingsParts).
    std::unique_ptr<SettingsParts> settings;
    // The self test: a run's harness over these services and the sweep of a killed run's leftovers
    // (see SelfTestParts).
    std::unique_ptr<SelfTestParts> selfTest;
};

AppDependencies::AppDependencies(Options options)
    : dataFolder_(std::move(options.dataFolder)), testingMode_(options.testingMode),
      testAccountKeyring_(options.testingMode && options.testAccountKeyring), main_(options.main),
      clock_(options.clock), settings_(options.settings), center_(options.notificationCenter),
      keyRotation_(options.keyRotation), keychain_(options.keychain), platform_(std::move(options.platform)),
      parts_(std::make_unique<Parts>()) {
    parts_->background = std::make_unique<ThreadPool>("com.velmora.background");
    parts_->scratch = ScratchParts::build({parts_->background.get()});
    parts_->search = buildSearchParts();
    parts_->security = buildSecurityParts();
    parts_->keyRecovery = buildKeyRecoveryParts();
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
    // keeps its keys on the session's keyring (--testing-account-keyring): the account's here,
    // the history's in the process-wide keychain front.
    parts_->account = AccountParts::build({&main_, parts_->background.get(), &clock_, &settings_, &center_,
                                           parts_->egress.get(), testingMode_ && !testAccountKeyring_});
    parts_->linkPreviews = std::make_unique<LinkHoverMetadataFetcher>(
        *parts_->background, LinkHoverStreamingProtocol::transport(*parts_->egress));
    parts_->diagnostics =
        DiagnosticsParts::build({&settings_, &main_, parts_->background.get(), parts_->egress.get(), dataFolder_});
    parts_->policy =
        PolicyParts::build({&main_, parts_->background.get(), &clock_, &settings_, &keychain_, testingMode_,
                            [this]() -> SecurityAuditLogger& { return parts_->security->auditLogger(); },
                            [this]() -> SecurityManager& { return parts_->security->securityManager(); }});
    parts_->sync = buildSyncParts();
    parts_->settings = buildSettingsParts();
    parts_->selfTest = buildSelfTestParts();
    parts_->collaboration = buildCollaborationParts();
    parts_->automation = buildAutomationParts();
    declareTeardown();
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
    popup.popupVisibility = &popupVisibilityRoad_;
    popup.shellRequests = &popupShellRequestRoad_;
    popup.securityLockdown = &securityLockdownRoad_;
    popup.pasteStack = &parts_->history->pasteStackManager();
    popup.multiClipTip = &parts_->history->multiClipTip();
    popup.lockBoundaries = platform_.lockBoundaries;
    popup.makeQuickLookPreviewer = platform_.makeQuickLookPreviewer;
    popup.revealInFileManager = platform_.revealInFileManager;
    popup.imageExportCodec = platform_.imageExportCodec;
    popup.chooseImageSavePath = platform_.chooseImageSavePath;
    popup.popupHistory = [this] { return parts_->history->popupHistory(); };
    popup.aiSearchManager = [this]() -> ModernAISearchManager& { return parts_->search->aiSearchManager(); };
    popup.screenObservationMonitor = [this]() -> ScreenObservationMonitor& {
        return parts_->security->screenObservationMonitor();
    };
    popup.adminPolicy = [this]() -> AdminPolicyManager& { return parts_->policy->adminPolicyManager(); };
    popup.categoryRules = [this] { return parts_->categories->categoryRuleMatcher(); };
    popup.categoryCoordinator = [this]() -> CategoryOrganizationCoordinator& {
        return parts_->categories->categoryCoordinator();
    };
    popup.securityManager = [this] { return parts_->security->sharedSecurityManager(); };
    popup.auditLogger = [this] { return parts_->security->sharedAuditLogger(); };
    popup.telemetry = [this]() -> TelemetryService& { return diagnostics().telemetryService(); };
    popup.recordTelemetry = [this](std::string_view event) { parts_->diagnostics->recordTelemetry(event); };
    popup.recordMeasurement = [this](const TelemetryMeasurement& measurement) {
        parts_->diagnostics->recordMeasurement(measurement);
    };
    popup.notAvailable = [this](const char* what) { notAvailable(what); };
    return PopupParts::build(std::move(popup));
}

ShellPartsBasics AppDependencies::partsBasics() {
    ShellPartsBasics basics;
    basics.main = &main_;
    basics.background = parts_->background.get();
    basics.clock = &clock_;
    basics.settings = &settings_;
    basics.notificationCenter = &center_;
    basics.popupVisibility = &popupVisibilityRoad_;
    basics.securityLockdown = &securityLockdownRoad_;
    basics.keychain = &keychain_;
    basics.keyRotation = &keyRotation_;
    basics.dataFolder = dataFolder_;
    basics.testingMode = testingMode_;
    return basics;
}

std::unique_ptr<SearchParts> AppDependencies::buildSearchParts() {
    SearchParts::Inputs search;
    static_cast<ShellPartsBasics&>(search) = partsBasics();
    search.clipboardItems = [this] {
        const auto& items = parts_->history->clips().items();
        return std::vector<VelmoraItem>(items.begin(), items.end());
    };
    search.allKnownHistoryIDs = [this] {
        std::unordered_set<std::string> ids;
        const ClipHistory& clips = parts_->history->clips();
        for (const auto& item : clips.items()) ids.insert(item.id);
        for (const auto& row : clips.unloadedRows()) ids.insert(row.id);
        return ids;
    };
    search.encryptionManager = [this]() -> EncryptionManager& { return parts_->keyRecovery->encryptionManager(); };
    return SearchParts::build(std::move(search));
}

std::unique_ptr<SecurityParts> AppDependencies::buildSecurityParts() {
    SecurityParts::Inputs security;
    static_cast<ShellPartsBasics&>(security) = partsBasics();
    security.passwordPrompt = platform_.passwordPrompt;
    security.screenWindows = platform_.screenWindows;
    security.imageCodec = platform_.imageCodec;
    security.adminAuditExportPolicy = [this] { return parts_->policy->adminAuditExportPolicy(); };
    return SecurityParts::build(std::move(security));
}

std::unique_ptr<KeyRecoveryParts> AppDependencies::buildKeyRecoveryParts() {
    KeyRecoveryParts::Inputs keys;
    static_cast<ShellPartsBasics&>(keys) = partsBasics();
    keys.lockBoundaries = platform_.lockBoundaries;
    keys.recoveryHooks = [this] {
        parts_->capture->clipboardCapture();
        return parts_->capture->recoveryHooks();
    };
    // Categories: the store reads again now that the key may be back,
    // and legacy keys left by an earlier attempt move in.
    keys.reloadCategories = [this] { parts_->categories->categoryCoordinator().reloadAfterKeyRecovery(); };
    keys.notAvailable = [this](const char* what) { notAvailable(what); };
    return KeyRecoveryParts::build(std::move(keys));
}

std::unique_ptr<HistoryParts> AppDependencies::buildHistoryParts() {
    HistoryParts::Inputs history;
    static_cast<ShellPartsBasics&>(history) = partsBasics();
    history.imageCodec = platform_.imageCodec;
    history.imageEncoder = platform_.imageEncoder;
    history.logger = &logger_;
    history.encryptionManager = [this]() -> EncryptionManager& { return parts_->keyRecovery->encryptionManager(); };
    history.storageManager = [this]() -> SecureStorageManager& { return parts_->keyRecovery->storageManager(); };
    history.aiSearchManager = [this]() -> ModernAISearchManager& { return parts_->search->aiSearchManager(); };
    history.auditLogger = [this]() -> SecurityAuditLogger& { return parts_->security->auditLogger(); };
    history.syncLedgerRecorder = [this]() -> SyncLedgerRecorder& { return parts_->sync->ledgerRecorder(); };
    history.categoryStores = [this]() -> CategoryStoreDirectory& { return parts_->categories->categoryStores(); };
    history.categoryCoordinator = [this]() -> CategoryOrganizationCoordinator& {
        return parts_->categories->categoryCoordinator();
    };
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
    capture.storageManager = [this]() -> SecureStorageManager& { return parts_->keyRecovery->storageManager(); };
    capture.encryptionManager = [this]() -> EncryptionManager& { return parts_->keyRecovery->encryptionManager(); };
    capture.excludedApplications = [this]() -> ExcludedBundleIDFilter& {
        return parts_->security->excludedApplications();
    };
    capture.sensitiveAppList = [this]() -> SensitiveAppList& { return parts_->security->sensitiveAppList(); };
    capture.auditLogger = [this]() -> SecurityAuditLogger& { return parts_->security->auditLogger(); };
    capture.categoryStores = [this]() -> CategoryStoreDirectory& { return parts_->categories->categoryStores(); };
    capture.securityManager = [this] { return parts_->security->sharedSecurityManager(); };
    capture.aiSearchManager = [this]() -> ModernAISearchManager& { return parts_->search->aiSearchManager(); };
    capture.notAvailable = [this](const char* what) { notAvailable(what); };
    return CaptureParts::build(std::move(capture));
}

std::unique_ptr<CategoryParts> AppDependencies::buildCategoryParts() {
    CategoryParts::Inputs categories;
    static_cast<ShellPartsBasics&>(categories) = partsBasics();
    categories.history = parts_->history.get();
    categories.encryptionManager = [this]() -> EncryptionManager& { return parts_->keyRecovery->encryptionManager(); };
    return CategoryParts::build(std::move(categories));
}

std::unique_ptr<SyncParts> AppDependencies::buildSyncParts() {
    SyncParts::Inputs sync;
    static_cast<ShellPartsBasics&>(sync) = partsBasics();
    sync.wakeSource = platform_.wakeSource;
    sync.reachability = platform_.reachability;
    sync.syncStatus = &syncStatusRoad_;
    sync.encryptionManager = [this]() -> EncryptionManager& { return parts_->keyRecovery->encryptionManager(); };
    sync.storageManager = [this]() -> SecureStorageManager& { return parts_->keyRecovery->storageManager(); };
    sync.historyComponents = [this]() -> HistoryComponents& { return parts_->history->components(); };
    sync.syncIngest = [this]() -> HistorySyncIngest& { return parts_->history->syncIngest(); };
    sync.adminPolicy = [this]() -> AdminPolicyManager& { return parts_->policy->adminPolicyManager(); };
    sync.auditLogger = [this] { return parts_->security->sharedAuditLogger(); };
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
    settings.history = [this]() -> HistoryParts& { return *parts_->history; };
    settings.encryptionManager = [this]() -> EncryptionManager& { return parts_->keyRecovery->encryptionManager(); };
    settings.securityManager = [this] { return parts_->security->sharedSecurityManager(); };
    return SettingsParts::build(std::move(settings));
}

std::unique_ptr<SelfTestParts> AppDependencies::buildSelfTestParts() {
    SelfTestParts::Inputs selfTest;
    selfTest.main = &main_;
    selfTest.background = parts_->background.get();
    selfTest.settings = &settings_;
    selfTest.keychain = &keychain_;
    selfTest.dataFolder = dataFolder_;
    selfTest.history = [this]() -> HistoryParts& { return *parts_->history; };
    selfTest.popupRoad = &popupRoad_;
    selfTest.clipboardCapture = [this]() -> ClipboardCapture& { return parts_->capture->clipboardCapture(); };
    selfTest.watchedClipboard = [this] { return parts_->capture->watchedClipboard(); };
    selfTest.encryptionManager = [this]() -> EncryptionManager& { return parts_->keyRecovery->encryptionManager(); };
    selfTest.sensitiveAppList = [this]() -> SensitiveAppList& { return parts_->security->sensitiveAppList(); };
    selfTest.forgetDeletion = [this](const std::string& id) { parts_->sync->ledgerRecorder().forgetUserDeletion(id); };
    return SelfTestParts::build(std::move(selfTest));
}

std::unique_ptr<CollaborationParts> AppDependencies::buildCollaborationParts() {
    CollaborationParts::Inputs collaboration;
    collaboration.main = &main_;
    collaboration.clock = &clock_;
    collaboration.settings = &settings_;
    collaboration.keychain = &keychain_;
    collaboration.auditLogger = [this]() -> SecurityAuditLogger& { return parts_->security->auditLogger(); };
    collaboration.encryptionManager = [this]() -> EncryptionManager& {
        return parts_->keyRecovery->encryptionManager();
    };
    return CollaborationParts::build(std::move(collaboration));
}

std::unique_ptr<AutomationParts> AppDependencies::buildAutomationParts() {
    AutomationParts::Inputs automation;
    automation.main = &main_;
    automation.background = parts_->background.get();
    automation.settings = &settings_;
    automation.notificationCenter = &center_;
    automation.popupRoad = &popupRoad_;
    automation.imageCodec = platform_.imageCodec;
    automation.agentHistory = [this] { return parts_->history->agentHistory(); };
    automation.adminPolicy = [this]() -> AdminPolicyManager& { return parts_->policy->adminPolicyManager(); };
    automation.auditLogger = [this]() -> SecurityAuditLogger& { return parts_->security->auditLogger(); };
    automation.textRecognition = [this]() -> TextRecognitionManager& { return parts_->history->textRecognition(); };
    automation.recordTelemetry = [this](std::string_view event) { parts_->diagnostics->recordTelemetry(event); };
    return AutomationParts::build(std::move(automation));
}

// The quit's steps, each with the steps whose parts it still works with while it runs: it runs
// before every one of them. First no more work comes (the flows that start it stop, the executors
// and queues finish what is running and drop what is queued, later posts are dropped); only then
// do the services go. The parts themselves go after every step, with the container.
void AppDependencies::declareTeardown() {
    TeardownPlan& plan = parts_->teardown;
    // A capture pass reads the clipboard on the background executor, waiting on the copy's owner,
    // which may never answer: the reads end first, unread, so that executor's stop does not wait on
    // that program.
    plan.add("clipboard reads", {"background executor"}, [this] { parts_->capture->stopClipboardReads(); });
    // The key's recovery hooks into the capture and works through the recovery's controller.
    plan.add("key recovery", {"key recovery controller", "capture"},
             [this] { parts_->keyRecovery->stopKeyRecovery(); });
    // Sync's passes read and write the history, call out through the egress and ask the account.
    plan.add("sync", {"history queues", "history manager", "account queues", "network egress"},
             [this] { parts_->sync->stop(); });
    // The account-keys layer's policy hooks read the policy manager, which goes with the parts.
    plan.add("policy hooks", {}, [this] { parts_->policy->removeAccountKeyHooks(); });
    // Automation's requests read the history and its recognised text, and record to the audit log.
    plan.add("automation", {"text recognition", "background executor", "audit queue", "history manager"},
             [this] { parts_->automation->stop(); });
    plan.add("text recognition", {"background executor", "history manager"},
             [this] { parts_->history->stopTextRecognition(); });
    // The background work posts to the account's queues, fetches through the egress and reads the
    // history, the search and the audit log.
    plan.add("background executor",
             {"account queues", "network egress", "history queues", "search queue", "audit queue"},
             [this] { parts_->background->shutdown(); });
    // The account's flows call out through the egress (a device list a last sync pass asked for).
    plan.add("account queues", {"network egress"}, [this] { parts_->account->shutDownQueues(); });
    plan.add("network egress", {}, [this] { parts_->egress->shutdown(); });
    // What runs on the history's and the search's queues works with their managers.
    plan.add("history queues", {"history manager"}, [this] { parts_->history->shutDownQueues(); });
    plan.add("search queue", {"search"}, [this] { parts_->search->shutDownQueue(); });
    plan.add("audit queue", {}, [this] { parts_->security->shutDownAuditQueue(); });
    // The categories' coordinator and rule list wrap the history's view of the categories.
    plan.add("categories", {"category history"}, [this] { parts_->categories->stop(); });
    plan.add("category history", {"history manager"}, [this] { parts_->history->releaseCategoryHistory(); });
    plan.add("key recovery controller", {"capture"}, [this] { parts_->keyRecovery->releaseController(); });
    // The capture feeds the history's manager, indexes in the search and asks the security manager.
    plan.add("capture", {"history manager", "search", "security manager"},
             [this] { parts_->capture->releaseCapture(); });
    plan.add("history manager", {"search"}, [this] { parts_->history->releaseManager(); });
    plan.add("search", {}, [this] { parts_->search->release(); });
    // The security manager (and the export authorisation over it) records to the audit log, which
    // goes with the parts.
    plan.add("security manager", {}, [this] { parts_->security->release(); });
    // A plan with no order is refused here, as the container is made, rather than at the quit.
    (void)plan.order();
}

AppDependencies::~AppDependencies() {
    parts_->teardown.run([this](const std::string& step) { logger_.debug("Shutting down: {}", {pub(step)}); });
    parts_.reset();
}

const TeardownPlan& AppDependencies::teardownPlan() const { return parts_->teardown; }

void AppDependencies::notAvailable(const char* what) {
    if (parts_->saidNotAvailable.insert(what).second) {
        logger_.notice("{} is not available in this build yet", {pub(what)});
    }
}

// --- members -----------------------------------------------------------------------------

AutomationParts& AppDependencies::automation() { return *parts_->automation; }

PopupParts& AppDependencies::popup() { return *parts_->popup; }

SettingsParts& AppDependencies::settingsParts() { return *parts_->settings; }

Executor& AppDependencies::backgroundExecutor() { return *parts_->background; }

NetworkEgress& AppDependencies::networkEgress() { return *parts_->egress; }

AccountParts& AppDependencies::account() { return *parts_->account; }

bool AppDependencies::restoreAccountVaultKeyAtLaunch(std::function<void(const PersistedVaultKeyRestore&)> done) {
    return parts_->account->restoreVaultKeyAtLaunch(std::move(done));
}

LinkHoverMetadataFetcher& AppDependencies::linkHoverMetadataFetcher() { return *parts_->linkPreviews; }

SyncParts& AppDependencies::sync() { return *parts_->sync; }

ShellSyncServices& AppDependencies::syncServices() { return *parts_->sync; }

HistoryParts& AppDependencies::history() { return *parts_->history; }

ClipboardManager& AppDependencies::clipboardManager() { return parts_->history->clipboardManager(); }

ShellHistoryServices& AppDependencies::historyServices() { return *parts_->history; }

CaptureParts& AppDependencies::capture() { return *parts_->capture; }

CategoryParts& AppDependencies::categories() { return *parts_->categories; }

CategoryOrganizationCoordinator* AppDependencies::categoryOrganization() {
    return &parts_->categories->categoryCoordinator();
}

bool AppDependencies::migrateCategoryStore() { return parts_->categories->migrateCategoryStore(); }

ShellCaptureServices& AppDependencies::captureServices() { return *parts_->capture; }

std::shared_ptr<SelfTestHarness> AppDependencies::makeSelfTestHarness(SelfTestShellPart shell) {
    return parts_->selfTest->makeHarness(std::move(shell));
}

// --- ShellServices ---------------------------------------------------------------------------

ShellScratchServices& AppDependencies::scratchServices() { return *parts_->scratch; }

// --- security, the audit log and screen observation -----------------------------------------

SecurityParts& AppDependencies::security() { return *parts_->security; }

ShellSecurityServices& AppDependencies::securityServices() { return *parts_->security; }

SearchParts& AppDependencies::search() { return *parts_->search; }

DiagnosticsParts& AppDependencies::diagnostics() { return *parts_->diagnostics; }

ShellDiagnosticsServices& AppDependencies::diagnosticsServices() { return *parts_->diagnostics; }

// --- the vault key --------------------------------------------------------------------------

KeyRecoveryParts& AppDependencies::keyRecovery() { return *parts_->keyRecovery; }

ShellVaultKeyServices& AppDependencies::vaultKeyServices() { return *parts_->keyRecovery; }

// --- administrator policy and access control ---------------------------------------------------

PolicyParts& AppDependencies::policy() { return *parts_->policy; }

CollaborationParts& AppDependencies::collaboration() { return *parts_->collaboration; }

} // namespace velmora
