#pragma once

#include "app/history/HistoryRevisions.hpp"

namespace velmora {

class ClipHistory;
class HistoryClipDeletion;
class HistoryRemoval;
class HistoryStorageReview;

// What the History & Storage pane's sheets that take clips out of the history (Recently Deleted,
// the review of large items) reach of it: the clip list, the removal, the storage review, the
// deletions and the history's revisions. All of them live as long as the history.
struct RemovalSheetsHistory {
    const ClipHistory& clips;
    HistoryRemoval& removal;
    HistoryStorageReview& storageReview;
    HistoryClipDeletion& deletion;
    HistoryRevisions revisions;
};

} // namespace velmora
