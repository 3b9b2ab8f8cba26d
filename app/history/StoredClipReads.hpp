#pragma once

#include "app/history/HistoryRowItems.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/VelmoraItem.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class ClipHistory;
class EncryptionManager;
class Executor;
class HistorySearchIndex;
class HistoryWriteLink;
class SecureStorageManager;

// The reads that make clips of stored rows and follow a clip's arrival in the
// list: a row's payload read, opened and decoded; the loaded clips' rows; and
// the search indexing and the scan for secrets past the scanner's bound, each
// only while the clip is still held. It owns the chain of those scans, one
// pass after another. Main executor, except rehydrateHistoryRow (any thread).
class StoredClipReads {
public:
    struct Collaborators {
        Executor& main;
        EncryptionManager& encryption;
        SecureStorageManager& payloadStore;
        HistorySearchIndex& searchIndex;
        const ClipHistory& clips;
        // The capture preview maker; a plain text preview when absent.
        HistoryRowItems::PreviewMaker makePreview;
        // The in-memory metadata held for a clip id.
        HistoryRowItems::StoredMetadata storedMetadata;
        // Where a secret found is registered; the shared heuristic registry when absent.
        HistoryRowItems::SecretRegistrar registerSecret;
        // Where the scans for secrets run; the main executor when none.
        Executor* background = nullptr;
    };

    explicit StoredClipReads(Collaborators collaborators);
    ~StoredClipReads();
    StoredClipReads(const StoredClipReads&) = delete;
    StoredClipReads& operator=(const StoredClipReads&) = delete;

    // Reads, opens and decodes the row's payload; throws when any step fails.
    VelmoraItem rehydrateHistoryRow(const ClipboardHistoryMetadata& row) const;
    // The rows of the loaded clips, in list order.
    std::vector<ClipboardHistoryMetadata> loadedHistoryMetadata() const;
    // Whether the clip is loaded with this preview (not edited since it was queued).
    bool holdsItem(const std::string& id, const std::string& previewText) const;
    // Indexes the loaded clips of these ids for search, in order and a few at
    // a time, each as it is held when its turn comes and only while it is
    // still held so.
    void indexLoadedItemsForSearch(std::vector<std::string> ids);
    // Scans, in the background and one pass after another, the loaded clips of
    // these ids whose text is past the scanner's bound, and registers the
    // secrets found there.
    void registerSecretsPastTheBound(const std::vector<std::string>& ids);

private:
    // The loaded clip of this id, looked for from `hint` on (and round from
    // the start), or none; `hint` is left just past it. Ids asked in list
    // order are each found in a step or two.
    const VelmoraItem* loadedItemPointer(const std::string& id, std::size_t& hint) const;

    const Collaborators collaborators_;
    std::shared_ptr<HistoryWriteLink> secretsPastTheBoundRead_;
    // Lets a scan or an indexing that outlives the component see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
