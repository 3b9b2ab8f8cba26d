/*
 * Refuses synced edits and snippets: each method logs the item's id and leaves an exception in
 * lastSyncIngestError. Nothing is thrown, so awaiting a refused edit ends normally and the caller
 * learns of it from that member. The clip and its payload are left untouched.
 */
#include "app/history/ClipboardManager.hpp"

#include <stdexcept>

namespace velmora {

namespace {
constexpr const char* editMergeUnavailable = "merging synced edits is not available in this build";
}

// Until the edit merge is built, a synced edit is refused visibly: the failure
// reaches the sync store, which reports the item and fetches it again.
Task<void> ClipboardManager::settleCopiedClipEdit(std::int64_t, std::string id, EncryptedData, std::int64_t, Date,
                                                  std::vector<std::string>, ClipEditRecord, SyncItemMutableState) {
    logger_.error("Synced edit of {} refused: {}", {pub(id), pub(editMergeUnavailable)});
    // Stored, not thrown; a later refusal replaces the one held here.
    lastSyncIngestError = std::make_exception_ptr(std::runtime_error(editMergeUnavailable));
    // Makes the function a coroutine, which its Task return type needs as there is no co_await.
    co_return;
}

Task<ClipboardManager::CopiedClipMergeOutcome>
ClipboardManager::mergeCopiedClipEdit(std::int64_t, std::string id, EncryptedData, std::int64_t,
                                      std::vector<std::string>, ClipEditRecord, bool) {
    logger_.error("Synced edit of {} refused: {}", {pub(id), pub(editMergeUnavailable)});
    lastSyncIngestError = std::make_exception_ptr(std::runtime_error(editMergeUnavailable));
    // Here the caller is told twice, by the outcome and by lastSyncIngestError.
    co_return CopiedClipMergeOutcome::refused;
}

Task<void> ClipboardManager::replaceAuthoredContent(std::int64_t, std::string id, EncryptedData, std::int64_t,
                                                    bool) {
    logger_.error("Synced snippet {} refused: {}", {pub(id), pub(editMergeUnavailable)});
    lastSyncIngestError = std::make_exception_ptr(std::runtime_error(editMergeUnavailable));
    co_return;
}

} // namespace velmora
