#pragma once

#include "app/history/HistoryLoadProgress.hpp"
#include "app/history/HistoryLoadResult.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class ClipHistory;
class Executor;
class HistoryHeaderIndex;
class HistoryOverviewBackfill;
class HistoryStoreWriter;
class HistoryWriteLink;
class StoredClipReads;
class UserDefaults;
class VaultLockCounter;

// The older clips: the stored rows past the launch's window that have no
// overview to be found by, loaded on request in the background, batch by
// batch, into the clip list. It owns the published counts and the load under
// way; a vault lock or a stop ends the load. Main executor only.
class HistoryOlderClips {
public:
    // The steps that list the clips the load read.
    class History {
    public:
        virtual ~History() = default;
        // Installs clips whose order is not known (sortClipboardItems orders them).
        virtual void replaceClipboardItems(std::vector<VelmoraItem> items) = 0;
        virtual void sortClipboardItems() = 0;
        // Posts that the clip list changed.
        virtual void postChange() = 0;
    };

    struct Collaborators {
        Executor& main;
        ClipHistory& clips;
        // Reads the rows into clips, and indexes and scans the clips listed.
        StoredClipReads& reads;
        // Whether the history's rows live in history.sqlite now.
        const HistoryLoadProgress& load;
        // The header table of history.sqlite as it is now (the launch load replaces it).
        const HistoryStoreWriter& storeWriter;
        // Where the Maximum items setting is kept.
        const UserDefaults& settings;
        // Writes the overviews the rows lack, once the older clips are in.
        HistoryOverviewBackfill& overviewBackfill;
        // Counts the vault locks: a lock during a load ends it.
        std::shared_ptr<const VaultLockCounter> locks;
        // The in-memory metadata of a clip id, for the category a row carries now.
        HistoryRowItems::StoredMetadata storedMetadata;
        // Where the batches are read; the main executor when none.
        Executor* background = nullptr;
    };

    HistoryOlderClips(History& history, Collaborators collaborators);
    ~HistoryOlderClips();
    HistoryOlderClips(const HistoryOlderClips&) = delete;
    HistoryOlderClips& operator=(const HistoryOlderClips&) = delete;

    // How many older clips a load would bring in now.
    Published<std::int64_t> olderClipsLoadable{0};
    // How many of the load under way are still to come; none while none runs.
    Published<std::optional<std::int64_t>> olderClipsRemaining{std::nullopt};

    std::vector<ClipboardHistoryMetadata> olderClipsEligible(std::optional<std::int64_t> maxHistoryItems) const;
    static std::vector<ClipboardHistoryMetadata> olderClipsEligible(std::vector<ClipboardHistoryMetadata> history,
                                                                    const std::unordered_set<std::string>& unloadedIDs,
                                                                    std::int64_t maxHistoryItems);
    static std::vector<std::vector<ClipboardHistoryMetadata>> olderClipsBatches(
        const std::vector<ClipboardHistoryMetadata>& rows, double budgetMs);
    void refreshOlderClipsLoadable();
    void loadOlderClips(std::optional<std::int64_t> maxHistoryItems);
    void stopLoadingOlderClips();
    bool isLoadingOlderClips() const { return olderClipsLoadTask_ != nullptr; }

private:
    Task<void> runOlderClipsLoad(std::vector<std::vector<ClipboardHistoryMetadata>> batches, std::int64_t generation,
                                 std::int64_t locksAtStart);
    HistoryLoadResult readOlderClipsBatch(const std::vector<ClipboardHistoryMetadata>& batch) const;
    bool mergeOlderClipsBatch(const HistoryLoadResult& result, const std::vector<ClipboardHistoryMetadata>& readFrom,
                              std::int64_t generation, std::int64_t locksAtStart);

    History& history_;
    const Collaborators collaborators_;
    std::shared_ptr<HistoryWriteLink> olderClipsLoadTask_;
    std::int64_t olderClipsLoadGeneration_ = 0;
    // Lets a load that outlives the component see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
