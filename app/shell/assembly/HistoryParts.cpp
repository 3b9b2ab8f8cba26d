#include "app/shell/assembly/HistoryParts.hpp"

#include "app/automation/AgentHistory.hpp"
#include "app/capture/CaptureHistory.hpp"
#include "app/capture/ClipTextRecognition.hpp"
#include "app/capture/TextRecognitionManagerCapture.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryErasureOutcome.hpp"
#include "app/history/HistoryStoreRecovery.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "app/history/SearchManagerIndex.hpp"
#include "app/history/SecurityAuditHistoryOperationAudit.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/categories/CategoryRuleEngine.hpp"
#include "app/intelligence/categories/CategoryStoreDirectory.hpp"
#include "app/intelligence/recognition/TextRecognitionManager.hpp"
#include "app/intelligence/recognition/VisionTextRecognizer.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/window/MultiClipPasteTip.hpp"
#include "app/search/ModernAISearchManager.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/settings/StorageSettingsHistory.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "app/shell/ShellCategoryHistory.hpp"
#include "app/shell/ShellClipCompanions.hpp"
#include "app/shell/assembly/HistoryPorts.hpp"
#include "app/shell/paste/PasteRoad.hpp"
#include "app/history/CopyOutcomeRoad.hpp"
#include "app/sync/AccountSyncSetting.hpp"
#include "app/sync/OriginDeviceNameCache.hpp"
#include "app/sync/SyncLedgerRecorder.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/vision/LoadableTextLineEngine.hpp"

#include <optional>
#include <stdexcept>

namespace velmora {

// Members in the order the container made them: the executors first, then what the manager
// works with, the manager, and what is built over it.
struct HistoryParts::Parts {
    std::unique_ptr<SerialQueue> historyWriteQueue;
    std::unique_ptr<SerialQueue> historyStoreQueue;
    std::unique_ptr<SerialQueue> textRecognitionQueue;
    // Where an import batch's payload files are flushed while the write queue writes the next batch's.
    std::unique_ptr<SerialQueue> payloadFlushQueue;
    std::unique_ptr<SecurityAuditHistoryOperationAudit> operationAudit;
    std::unique_ptr<SearchManagerIndex> historySearchIndex;
    std::unique_ptr<HistoryStoreRowWriterOpener> storeOpener;
    std::unique_ptr<TextRecognitionManager> textRecognition;
    std::unique_ptr<TextRecognitionManagerCapture> captureRecognizer;
    std::unique_ptr<ShellClipCompanions> companions;
    // Where the manager's copy-backs go: the clipboard the capture watches, attached with the capture.
    ClipboardWriteRelay clipboardWrites;
    // The history's and the popup's pastes go to the shell on it.
    PasteRoad pasteRoad;
    // What becomes of the copies goes to the shell on it.
    CopyOutcomeRoad copyOutcomeRoad;
    // The manager and the components around it.
    std::unique_ptr<HistoryComponents> history;
    // The recovery of a damaged or refused history.sqlite: what the shell's notice shows.
    HistoryStoreRecovery* storeRecovery = nullptr;
    std::shared_ptr<ShellCategoryHistory> categoryHistory;
    std::optional<JoinHandle<void>> launchLoad;
    std::unique_ptr<PasteStackManager> pasteStack;
    std::unique_ptr<MultiClipPasteTip> multiClipTip;
};

std::unique_ptr<HistoryParts> HistoryParts::build(Inputs inputs) {
    return std::unique_ptr<HistoryParts>(new HistoryParts(std::move(inputs)));
}

HistoryParts::HistoryParts(Inputs inputs)
    : inputs_(std::move(inputs)), main_(*inputs_.main), clock_(*inputs_.clock), settings_(*inputs_.settings),
      center_(*inputs_.notificationCenter), keychain_(*inputs_.keychain), keyRotation_(*inputs_.keyRotation),
      dataFolder_(inputs_.dataFolder), testingMode_(inputs_.testingMode), logger_(*inputs_.logger),
      parts_(std::make_unique<Parts>()) {
    parts_->historyWriteQueue = std::make_unique<SerialQueue>("com.velmora.clipboardManager.historyWrite");
    parts_->historyStoreQueue = std::make_unique<SerialQueue>("com.velmora.historyStore");
    parts_->textRecognitionQueue = std::make_unique<SerialQueue>("text-recognition");
    parts_->payloadFlushQueue = std::make_unique<SerialQueue>("com.velmora.history.payloadFlush");
    // Tesseract starts on the first image, on the recognition queue.
    auto vision = std::make_shared<VisionTextRecognizer>(LoadableTextLineEngine::tesseract(), clock_);
    parts_->textRecognition = std::make_unique<TextRecognitionManager>(
        [vision](const Bytes& image, OCRCancellation& cancellation) { return vision->recognize(image, cancellation); },
        main_, *parts_->textRecognitionQueue);
    parts_->captureRecognizer = std::make_unique<TextRecognitionManagerCapture>(*parts_->textRecognition);
    parts_->pasteStack = std::make_unique<PasteStackManager>(settings_);
    parts_->multiClipTip = std::make_unique<MultiClipPasteTip>(settings_, main_, clock_, testingMode_);
    parts_->pasteStack->setMultiClipFeatureUse([tip = parts_->multiClipTip.get()] { tip->recordFeatureUsed(); });
}

HistoryParts::~HistoryParts() = default;

ClipboardManager& HistoryParts::clipboardManager() { return components().manager(); }

HistoryComponents& HistoryParts::components() {
    if (parts_->history) return *parts_->history;
    auto& encryption = encryptionManager();
    auto& storage = storageManager();
    // A long text's secret check runs off the main thread while its row is written.
    parts_->storeOpener = std::make_unique<HistoryStoreRowWriterOpener>(keyRotation_, encryption,
                                                                        ClipSecretCheck::holdsSecret,
                                                                        parts_->historyStoreQueue.get(),
                                                                        inputs_.background);
    parts_->historySearchIndex = std::make_unique<SearchManagerIndex>(aiSearchManager());
    parts_->companions = std::make_unique<ShellClipCompanions>(keychain_, *parts_->pasteStack, *parts_->textRecognition,
                                                               inputs_.linkPreviews());
    // Sync: received clips have long texts scanned off the main executor, and the
    // categories that travelled with them filed by the coordinator.
    HistorySyncIngest::Services syncIngest;
    syncIngest.background = inputs_.background;
    syncIngest.writeCategory = [this](const std::string& category, const std::string& id) {
        auto& coordinator = categoryCoordinator();
        coordinator.attachHistoryOwner(parts_->categoryHistory);
        coordinator.writeCategory(category, id, false, false);
    };
    // A received clip folded into a held one of the same content is not taken in again.
    syncIngest.recordFolded = [this](const std::vector<std::string>& ids) { syncLedgerRecorder().recordEvictions(ids); };

    HistoryComponents::LoadingCollaborators loading;
    loading.activeKeyAvailable = [this] { return keyRotation_.prepareActiveKey(); };
    loading.storedMetadata = [this](const std::string& id) { return keychain_.retrieveClipboardMetadata(id); };
    loading.registerSecret = [](const std::string& text) { HeuristicSecretRegistry::shared().registerText(text); };
    loading.auditLogger = &auditLogger();
    loading.background = inputs_.background;
    loading.concurrent = inputs_.background;
    // A test run whose keys are in memory cannot open what an earlier launch wrote; one that
    // keeps them on the session's keyring reads its history as a normal launch does.
    loading.testingMode = keychain_.usesInMemoryStore();
    loading.currentKeyMaterial = [this] { return keyRotation_.currentKeyMaterial(); };
    loading.holdsSecret = ClipSecretCheck::holdsSecret;
    // A clip read back at launch gets the preview its capture made: an image keeps its
    // dimensions and size ("Image 300×200 (1 KB)"), not only the word for its kind, and a
    // picture whose text was recognised shows (and is found by) that text, as it did before
    // the restart.
    loading.makePreview = [codec = inputs_.imageCodec](const ClipboardData& payload) {
        return ClipTextRecognition::createPreviewWithOCR(payload, codec);
    };
    loading.recordEvictions = [this](const std::vector<std::string>& ids) { syncLedgerRecorder().recordEvictions(ids); };

    parts_->operationAudit = std::make_unique<SecurityAuditHistoryOperationAudit>(auditLogger());
    HistoryComponents::OperationServices operations;
    // Copy-backs reach the clipboard once the capture that watches it exists.
    operations.clipboard = &parts_->clipboardWrites;
    operations.audit = parts_->operationAudit.get();
    operations.editDeviceID = [this] { return AccountSyncSetting::deviceID(settings_); };
    operations.clearSearchIndex = [this]() -> Task<void> {
        auto clear = aiSearchManager().clearIndex();
        co_await std::move(clear);
    };
    operations.userName = [] { return ProcessInfo::userName(); };
    operations.background = inputs_.background;
    // Clips made here from a payload (an import, a synced clip, an edit) get
    // the preview a capture gives: an image keeps its dimensions, a picture its recognised text.
    operations.makePreview = [codec = inputs_.imageCodec](const ClipboardData& payload) {
        return ClipTextRecognition::createPreviewWithOCR(payload, codec);
    };
    operations.imageEncoder = inputs_.imageEncoder;
    operations.pasteRequester = &parts_->pasteRoad;
    operations.pasteFeedback = &parts_->pasteRoad;
    operations.copyOutcomeListener = &parts_->copyOutcomeRoad;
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
    HistoryComponents::Inputs dependencies{main_,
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
                                           !keychain_.usesInMemoryStore()};
    // In testing mode new clips are not watched for bursts of copies.
    if (!testingMode_) {
        dependencies.onRapidMultiCopyBurst = [tip = parts_->multiClipTip.get()] { tip->recordRapidBurst(); };
    }
    dependencies.syncIngest = std::move(syncIngest);
    dependencies.loading = std::move(loading);
    dependencies.operations = std::move(operations);
    parts_->history = std::make_unique<HistoryComponents>(std::move(dependencies));
    auto& history = *parts_->history;
    history.importFiling().setPayloadFlushExecutor(*parts_->payloadFlushQueue);
    parts_->storeRecovery = &history.storeRecovery();
    // Categories: each new capture is handed to the coordinator, the manager attached first.
    parts_->categoryHistory = std::make_shared<ShellCategoryHistory>(history);
    parts_->companions->setCategoryFiling([this](const VelmoraItem& item) {
        auto& coordinator = categoryCoordinator();
        coordinator.attachHistoryOwner(parts_->categoryHistory);
        auto filing = coordinator.itemCaptured(item);
        spawn(main_, std::move(filing));
    });

    if (!keychain_.usesInMemoryStore()) {
        // The launch load starts after this accessor has returned, as the first
        // work the main executor runs: the first reader always sees a history
        // that is still loading, and the read is under way while the rest of the
        // launch goes on.
        auto load = runLaunchLoad();
        parts_->launchLoad = spawn(main_, std::move(load));
        // Its first page is read on the background executor from now on, while main makes the
        // rest of the program; the load takes it when main comes to it.
        history.launchLoad().readFirstPageAhead();
    }
    return history;
}

Task<void> HistoryParts::runLaunchLoad() {
    auto& history = *parts_->history;
    auto& manager = history.manager();
    auto load = history.launchLoad().loadClipboardHistory();
    co_await std::move(load);
    logger_.info("History ready: {} clips loaded, {} more in the store, {} left unopened, capture {}",
                 {pub(manager.clipboardItems().size()), pub(manager.unloadedHistoryRows().size()),
                  pub(history.launchLoad().rowsLeftUnopened()), pub(isMonitoring() ? "running" : "not running")});
    // What a self-test run that was killed left in the history goes, at every start.
    if (history.launchLoad().isHistoryLoaded()) {
        auto sweeping = inputs_.removeSelfTestLeftovers();
        co_await std::move(sweeping);
    }
    // Categories: once loaded, the clips still unfiled are labelled (a bounded batch).
    if (history.launchLoad().isHistoryLoaded()) {
        auto& coordinator = categoryCoordinator();
        coordinator.attachHistoryOwner(parts_->categoryHistory);
        auto backfill =
            coordinator.backfillUncategorizedItems(CategoryOrganizationCoordinator::backfillLimitAfterLaunch);
        const std::int64_t labelled = co_await std::move(backfill);
        logger_.info("Backfill labelled {} clips", {pub(labelled)});
    }
}

Task<void> HistoryParts::runClearHistory() {
    auto clear = components().removal().clearHistory(true);
    const auto outcome = co_await std::move(clear);
    if (!outcome.succeeded()) {
        logger_.error("Clearing the history left {} clip(s) on disk; failed steps: {}",
                      {pub(outcome.dataLeftFor.size()), pub(outcome.failedStepsText())});
    }
}

ClipboardManager* HistoryParts::builtManager() { return parts_->history ? &parts_->history->manager() : nullptr; }

const ClipHistory& HistoryParts::clips() { return components().clips(); }

HistoryRemoval& HistoryParts::removal() { return components().removal(); }

HistoryLaunchLoad& HistoryParts::launchLoad() { return components().launchLoad(); }

HistoryStorageReview& HistoryParts::storageReview() { return components().storageReview(); }

ClipboardCopyBack& HistoryParts::copyBack() { return components().copyBack(); }

HistoryClipDeletion& HistoryParts::clipDeletion() { return components().removal(); }

HistorySyncIngest& HistoryParts::syncIngest() { return components().syncIngest(); }

HistoryImportFiling& HistoryParts::importFiling() { return components().importFiling(); }

HistoryChangeRoad& HistoryParts::historyChanges() { return components().manager().historyChanges(); }

RecognizedTextStore& HistoryParts::recognizedText() { return components().recognizedText(); }

std::unique_ptr<CaptureHistory> HistoryParts::captureHistory() { return HistoryPorts::captureHistory(components()); }

std::unique_ptr<AgentHistory> HistoryParts::agentHistory() { return HistoryPorts::agentHistory(components()); }

std::shared_ptr<StorageSettingsHistory> HistoryParts::storageSettingsHistory() {
    return HistoryPorts::storageSettingsHistory(components());
}

HistoryPaste& HistoryParts::paste() { return components().paste(); }

void HistoryParts::restorePin(const std::string& id, bool isPinned, std::optional<Date> pinnedAt) {
    clipboardManager().restorePin(id, isPinned, pinnedAt);
}

std::shared_ptr<PopupHistory> HistoryParts::popupHistory() { return PopupHistoryAdapter::make(components()); }

Task<void> HistoryParts::flushHistoryWrites() {
    HistoryStoreWriter& writer = components().storeWriter();
    auto store = writer.flushPendingHistoryStoreWrites();
    co_await std::move(store);
    auto files = writer.afterQueuedHistoryFileWrites();
    co_await std::move(files);
}

HistoryRevisions HistoryParts::revisions() {
    auto& manager = clipboardManager();
    return {manager.clipboardItemsRevision, manager.unloadedHistoryRowsRevision};
}

bool HistoryParts::isHistoryLoaded() { return launchLoad().isHistoryLoaded(); }

const std::shared_ptr<ShellCategoryHistory>& HistoryParts::categoryHistory() { return parts_->categoryHistory; }

ClipboardWriteRelay& HistoryParts::clipboardWrites() { return parts_->clipboardWrites; }

PasteStackManager& HistoryParts::pasteStackManager() { return *parts_->pasteStack; }

MultiClipPasteTip& HistoryParts::multiClipTip() { return *parts_->multiClipTip; }

TextRecognitionManager& HistoryParts::textRecognition() { return *parts_->textRecognition; }

TextRecognitionManagerCapture& HistoryParts::captureRecognizer() { return *parts_->captureRecognizer; }

// --- ShellHistoryServices --------------------------------------------------------------------

bool HistoryParts::clearStaleHistoryForInMemoryKeys() {
    // Keys on the keyring open what earlier launches wrote: nothing of it is stale.
    if (!keychain_.usesInMemoryStore()) return false;
    auto& manager = clipboardManager();
    if (manager.clipboardItems().empty()) return false;
    manager.adoptLoadedItems({});
    manager.refreshSnippetCount();
    return true;
}

void HistoryParts::afterLaunchFirstPage(std::function<void()> run) {
    if (!parts_->history) {
        main_.post(std::move(run));
        return;
    }
    parts_->history->launchLoad().afterFirstPage(std::move(run));
}

bool HistoryParts::holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds timeout, std::function<void()> reply,
                                                  std::function<void()> progressed) {
    if (!parts_->history) return false;
    return parts_->history->storeWriter().holdQuitUntilHistoryWritesLand(timeout, std::move(reply),
                                                                         std::move(progressed));
}

void HistoryParts::clearHistory() {
    auto clear = runClearHistory();
    spawn(main_, std::move(clear));
}

bool HistoryParts::keepsRemovalsInRecentlyDeleted() { return components().removal().keepsRemovalsInRecentlyDeleted(); }

std::int64_t HistoryParts::clipsThatDoNotOpen() { return components().launchLoad().rowsLeftUnopened(); }

std::optional<CopyOutcomeRecord> HistoryParts::lastCopyOutcome() {
    if (!parts_->history) return std::nullopt;
    return parts_->history->copyOutcomes().lastCopyOutcome.get();
}

std::optional<CopyFailure> HistoryParts::unseenCopyFailure() {
    if (!parts_->history) return std::nullopt;
    return parts_->history->copyOutcomes().unseenCopyFailure.get();
}

void HistoryParts::acknowledgeCopyFailure() {
    if (parts_->history) parts_->history->copyOutcomes().acknowledgeCopyFailure();
}

std::optional<ShellHistoryServices::HistoryStoreNotice> HistoryParts::historyStoreNotice() {
    if (parts_->storeRecovery == nullptr) return std::nullopt;
    const auto& attention = parts_->storeRecovery->historyStoreAttention.get();
    if (!attention) return std::nullopt;
    return HistoryStoreNotice{attention->title(), attention->message(), attention->toolTip()};
}

void HistoryParts::acknowledgeHistoryStoreNotice() {
    if (parts_->storeRecovery != nullptr) parts_->storeRecovery->acknowledgeHistoryStoreAttention();
}

SlotPasteOutcome HistoryParts::pasteClipboardItemInSlot(int slot) {
    return components().paste().pasteClipboardItemInSlot(slot);
}

void HistoryParts::pasteNextFromStack() { components().paste().pasteNextFromStack(); }

PasteStackControl& HistoryParts::pasteStack() { return *parts_->pasteStack; }

PasteRoad& HistoryParts::pasteRoad() { return parts_->pasteRoad; }
ClipboardOfferSettling& HistoryParts::clipboardOffer() { return copyBack(); }

CopyOutcomeRoad& HistoryParts::copyOutcomeRoad() { return parts_->copyOutcomeRoad; }

std::optional<FirstHistoryClip> HistoryParts::newestHistoryClip() {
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

NotificationCenter& HistoryParts::historyNotificationCenter() { return center_; }

// --- quit -------------------------------------------------------------------------------------

void HistoryParts::stopTextRecognition() {
    parts_->textRecognition->cancelAllRecognitions(); // a running recognition stops at its next check
    parts_->textRecognitionQueue->shutdown();
}

void HistoryParts::shutDownQueues() {
    parts_->historyStoreQueue->shutdown();
    // The write queue's last batch hands its files to the flush queue: it goes after.
    parts_->historyWriteQueue->shutdown();
    parts_->payloadFlushQueue->shutdown();
}

void HistoryParts::releaseCategoryHistory() { parts_->categoryHistory.reset(); }

void HistoryParts::releaseManager() {
    parts_->storeRecovery = nullptr;
    parts_->history.reset();
}

} // namespace velmora
