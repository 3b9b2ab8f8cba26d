#pragma once

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class ClipHistory;
class Executor;
class HistoryLoadState;
class HistoryStorePaging;
class RecentlyDeletedBin;
class SecureStorageManager;
class UserDefaults;

// The storage review of the history: the payload files no clip owns and the
// clips past the image or storage budget. It owns the published review and
// works it out again on request, the folder scan off the main executor; the
// clips and the bin are read, never changed. Main executor only.
class HistoryStorageReview {
public:
    struct Review {
        std::int64_t orphanCount = 0;
        std::int64_t orphanBytes = 0;
        std::vector<ClipboardHistoryPolicy::OversizedItem> oversized;
        bool automaticRemovalActive = false;
        bool operator==(const Review&) const = default;
        static Review empty() { return {}; }
    };

    // What the review reads of the history: its clips, the bin, the item cap, whether the
    // index waits for its key, and the history-limit notice it brings up to date after every refresh.
    struct Collaborators {
        UserDefaults& settings;
        SecureStorageManager& payloadStore;
        const ClipHistory& clips;
        const RecentlyDeletedBin& bin;
        // The size of history.sqlite, and the wait for the whole history at launch.
        HistoryStorePaging& paging;
        // Where the payload folder is scanned; the main executor when none.
        Executor* background = nullptr;
        // Whether the history index waits for its key (the review stays empty meanwhile); never when none.
        HistoryLoadState* loadState = nullptr;
        // Brings the history limit notice up to date with what the review found.
        std::function<void()> refreshHistoryLimitNotice;
    };

    explicit HistoryStorageReview(Collaborators collaborators);
    HistoryStorageReview(const HistoryStorageReview&) = delete;
    HistoryStorageReview& operator=(const HistoryStorageReview&) = delete;

    Published<Review> review{Review::empty()};
    // Works the review out again under `defaults` (the history's settings when none) and publishes it.
    Task<void> refresh(UserDefaults* defaults = nullptr);

private:
    const Collaborators collaborators_;
    const Logger logger_{"ClipboardManager"};
    // Lets a refresh that outlives the review see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
