#pragma once

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/HistoryStoreBrowser.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class ClipHistory;
class Executor;
class HistoryStorePaging;
class HistoryStoreWriter;

// Searching the whole history, loaded or stored: over history.sqlite's header
// table and keyword index from a frozen snapshot, off the main executor, or
// over the loaded clips while the store cannot be used. Answers nothing when
// the vault locked during a search. Called on the main executor.
class HistoryStoreSearch {
public:
    using WindowOrdering = HistoryStoreBrowser::WindowOrdering;
    using Snapshot = HistoryStoreBrowser::Snapshot;
    using Entries = HistoryStoreBrowser::Entries;

    struct Collaborators {
        Executor& main;
        const ClipHistory& clips;
        // The store's snapshots and pages, and the wait for the whole history at launch.
        HistoryStorePaging& paging;
        // Whether the header table is locked after a vault lock.
        const HistoryStoreWriter& storeWriter;
        // The history's policy as the settings give it now.
        std::function<ClipboardHistoryPolicy()> historyPolicy;
        // Where the store is searched and its keyword index warmed; the main executor when none.
        Executor* background = nullptr;
    };

    explicit HistoryStoreSearch(Collaborators collaborators);
    HistoryStoreSearch(const HistoryStoreSearch&) = delete;
    HistoryStoreSearch& operator=(const HistoryStoreSearch&) = delete;

    // Builds the store's keyword index in the background, so the first search is quick. One
    // build at a time: asked again while one runs (copies coming in), the index is built once
    // more when it ends, for the table as it is then.
    void prewarmStoreKeywordIndexInBackground();
    // A cancelled `cancel` stops the store's search early; the answer is then empty.
    Task<std::vector<VelmoraItem>> searchHistoryStore(std::string query, std::int64_t maxVisible,
                                                      std::function<bool(const VelmoraItem&)> matching,
                                                      WindowOrdering ordering, CancellationToken cancel = {});
    // The clips whose text holds the query (the first page of the history for an empty one).
    Task<std::vector<VelmoraItem>> searchHistoryViaStore(std::string query);

private:
    const Collaborators collaborators_;
    // Lets a search that outlives the component see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Main executor only.
    bool prewarming_ = false;
    bool prewarmAskedAgain_ = false;
};

} // namespace velmora
