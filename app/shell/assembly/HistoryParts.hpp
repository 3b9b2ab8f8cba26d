#pragma once

#include "app/history/HistoryRevisions.hpp"
#include "app/shell/assembly/ShellPartsBasics.hpp"
#include "app/shell/ShellHistoryServices.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AgentHistory;
class CaptureHistory;
class CategoryOrganizationCoordinator;
class CategoryStoreDirectory;
class ClipHistory;
class ClipboardCopyBack;
class ClipboardManager;
class ClipboardWriteRelay;
class Clock;
class EncryptionManager;
class Executor;
class HistoryChangeRoad;
class HistoryClipDeletion;
class HistoryComponents;
class HistoryImportFiling;
class HistoryLaunchLoad;
class HistoryPaste;
class HistoryRemoval;
class HistoryStorageReview;
class HistorySyncIngest;
class ImageCodec;
class KeyRotationManager;
class KeychainManager;
class LinkHoverMetadataFetcher;
class ModernAISearchManager;
class MultiClipPasteTip;
class NotificationCenter;
class PasteStackManager;
class PasteboardImageEncoder;
class PopupHistory;
class RecognizedTextStore;
class SecureStorageManager;
class SecurityAuditLogger;
class ShellCategoryHistory;
class StorageSettingsHistory;
class SyncLedgerRecorder;
class TextRecognitionManager;
class TextRecognitionManagerCapture;
class UserDefaults;

// The history, as the container holds it: the history's write and store queues, the text
// recognition and its queue, the paste stack, the multi-clip tip and the paste requester (made
// with the parts), and, on first read, the store opener, the search index, the companions, the
// operation audit, the manager over them with the clipboard its copy-backs go to, the categories'
// view of it and the launch load; and what the shell asks of the history (ShellHistoryServices).
// Lives on the main executor.
class HistoryParts final : public ShellHistoryServices {
public:
    // Everything here outlives the parts; the services the manager works with are asked for
    // when it is made.
    struct Inputs : ShellPartsBasics {
        // The desktop's image decoding (previews) and the image siblings of a copy-back; either may be null.
        const ImageCodec* imageCodec = nullptr;
        PasteboardImageEncoder* imageEncoder = nullptr;
        // Where the launch load says the history is ready.
        const Logger* logger = nullptr;
        std::function<EncryptionManager&()> encryptionManager;
        std::function<SecureStorageManager&()> storageManager;
        std::function<ModernAISearchManager&()> aiSearchManager;
        std::function<SecurityAuditLogger&()> auditLogger;
        std::function<SyncLedgerRecorder&()> syncLedgerRecorder;
        std::function<CategoryStoreDirectory&()> categoryStores;
        std::function<CategoryOrganizationCoordinator&()> categoryCoordinator;
        std::function<LinkHoverMetadataFetcher*()> linkPreviews;
        // Whether the capture runs, for the launch load's report.
        std::function<bool()> isMonitoring;
        // What a killed self-test run left in the history goes, once the history is loaded.
        std::function<Task<void>()> removeSelfTestLeftovers;
    };
    static std::unique_ptr<HistoryParts> build(Inputs inputs);
    ~HistoryParts() override;
    HistoryParts(const HistoryParts&) = delete;
    HistoryParts& operator=(const HistoryParts&) = delete;

    // The one history manager, made on first read; outside testing mode its launch load then
    // starts, as the first work the main executor runs after this returns.
    ClipboardManager& clipboardManager();
    // The manager when it has been made; null before.
    ClipboardManager* builtManager();
    // The manager and the components around it, made on first read as clipboardManager() is.
    HistoryComponents& components();
    // The history's components, for the callers that use nothing else of it (each makes the
    // history on first read, as clipboardManager() does).
    const ClipHistory& clips();
    HistoryRemoval& removal();
    HistoryLaunchLoad& launchLoad();
    HistoryStorageReview& storageReview();
    ClipboardCopyBack& copyBack();
    HistoryClipDeletion& clipDeletion();
    HistorySyncIngest& syncIngest();
    HistoryImportFiling& importFiling();
    RecognizedTextStore& recognizedText();
    HistoryPaste& paste();
    // The road each change of the clip list is told on (the manager's).
    HistoryChangeRoad& historyChanges();
    // Sets a loaded clip's pin state and time as they were (an undone pin).
    void restorePin(const std::string& id, bool isPinned, std::optional<Date> pinnedAt);
    // The popup's ports over the history, made fresh for each caller.
    std::shared_ptr<PopupHistory> popupHistory();
    // Waits for the history database's queued writes, then for the history's other files (Recently Deleted).
    Task<void> flushHistoryWrites();
    // The ports over the history that callers outside it declare (HistoryPorts): the capture's,
    // automation's and the History & Storage pane's. Each keeps the manager, which must outlive it.
    std::unique_ptr<CaptureHistory> captureHistory();
    std::unique_ptr<AgentHistory> agentHistory();
    std::shared_ptr<StorageSettingsHistory> storageSettingsHistory();
    HistoryRevisions revisions();
    // Whether the launch load of the history has finished (makes the manager).
    bool isHistoryLoaded();
    // Clears the whole history, logging what could not be removed.
    Task<void> runClearHistory();
    // The categories' view of the history; null until the manager is made.
    const std::shared_ptr<ShellCategoryHistory>& categoryHistory();
    // Where the manager's copy-backs go: the clipboard the capture watches, attached with the capture.
    ClipboardWriteRelay& clipboardWrites();
    // The one paste stack of the process, and the tip that suggests the multi-clip features.
    PasteStackManager& pasteStackManager();
    MultiClipPasteTip& multiClipTip();
    // The text recognition of clips' pictures, and the capture's way to it.
    TextRecognitionManager& textRecognition();
    TextRecognitionManagerCapture& captureRecognizer();

    // --- ShellHistoryServices ---------------------------------------------------------------
    bool clearStaleHistoryForInMemoryKeys() override;
    bool holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds timeout, std::function<void()> reply,
                                        std::function<void()> progressed) override;
    void afterLaunchFirstPage(std::function<void()> run) override;
    void clearHistory() override;
    bool keepsRemovalsInRecentlyDeleted() override;
    std::int64_t clipsThatDoNotOpen() override;
    std::optional<CopyOutcomeRecord> lastCopyOutcome() override;
    std::optional<CopyFailure> unseenCopyFailure() override;
    void acknowledgeCopyFailure() override;
    CopyOutcomeRoad& copyOutcomeRoad() override;
    NotificationCenter& historyNotificationCenter() override;
    std::optional<HistoryStoreNotice> historyStoreNotice() override;
    void acknowledgeHistoryStoreNotice() override;
    SlotPasteOutcome pasteClipboardItemInSlot(int slot) override;
    void pasteNextFromStack() override;
    PasteStackControl& pasteStack() override;
    PasteRoad& pasteRoad() override;
    ClipboardOfferSettling& clipboardOffer() override;
    std::optional<FirstHistoryClip> newestHistoryClip() override;

    // Quit, in the container's order: a running recognition stops at its next check and its queue
    // takes no more work; later, the store's and the history's queues; the categories' view goes
    // before the capture, the manager after it.
    void stopTextRecognition();
    void shutDownQueues();
    void releaseCategoryHistory();
    void releaseManager();

private:
    struct Parts;
    explicit HistoryParts(Inputs inputs);
    Task<void> runLaunchLoad();
    EncryptionManager& encryptionManager() { return inputs_.encryptionManager(); }
    SecureStorageManager& storageManager() { return inputs_.storageManager(); }
    ModernAISearchManager& aiSearchManager() { return inputs_.aiSearchManager(); }
    SecurityAuditLogger& auditLogger() { return inputs_.auditLogger(); }
    SyncLedgerRecorder& syncLedgerRecorder() { return inputs_.syncLedgerRecorder(); }
    CategoryStoreDirectory& categoryStores() { return inputs_.categoryStores(); }
    CategoryOrganizationCoordinator& categoryCoordinator() { return inputs_.categoryCoordinator(); }
    bool isMonitoring() { return inputs_.isMonitoring(); }

    Inputs inputs_;
    Executor& main_;
    const Clock& clock_;
    UserDefaults& settings_;
    NotificationCenter& center_;
    KeychainManager& keychain_;
    KeyRotationManager& keyRotation_;
    const std::filesystem::path& dataFolder_;
    const bool testingMode_;
    const Logger& logger_;
    std::unique_ptr<Parts> parts_;
};

} // namespace velmora
