/*
 * Scans long synced texts for secrets, logs gaps in the sync index and brings a clip's stored sync
 * record up to date. The scan hops to the background executor when there is one and returns to the
 * main one before it answers. The index rewrite compares the held clip with the remote revision
 * and date, and writes only when the clip is behind.
 */
#include "app/history/HistorySyncIngest.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryStoreWriter.hpp"

#include "app/history/SyncIndexGapLog.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <cmath>

namespace velmora {

namespace {

std::int64_t indexWholeSecond(Date date) { return static_cast<std::int64_t>(std::floor(date.timeIntervalSince1970())); }

} // namespace

// The text is taken by value so that the coroutine owns it across both hops. False for a text
// within the bound only means that this scan had nothing to add, not that the text holds no
// secret.
Task<bool> HistorySyncIngest::containsSecretBeyondBoundOffMain(std::string text) {
    // A text within the bound is scanned in full by the ordinary rules.
    if (!SecretScanner::isLongerThanBound(text)) co_return false;
    Executor* background = services_.background;
    if (background == nullptr) {
        if (!loggedMissingSyncBackground_) {
            loggedMissingSyncBackground_ = true;
            logger_.error("No background executor for the sync ingest: long texts are scanned where they arrive");
        }
        co_return SecretScanner::containsSecretBeyondBound(text);
    }
    // The owner may be gone when the scan ends: nothing of it is touched after the hop.
    Executor& main = main_;
    co_await resumeOn(*background);
    const bool found = SecretScanner::containsSecretBeyondBound(text);
    co_await resumeOn(main);
    co_return found;
}

void HistorySyncIngest::logSyncIndexGaps(const std::vector<std::string>& unopened,
                                        const std::unordered_set<std::string>& pendingDeletes) {
    for (const std::string& line : SyncIndexGapLog::lines(unopened, pendingDeletes)) {
        SyncIndexGapLog::logger().notice("{}", {pub(line)});
    }
}

// A clip without a revision counts as revision 1. At equal revisions whole seconds decide: local
// 100.2 against remote 100.9 is 100 on both sides and writes nothing, while local revision 3
// against remote 4 is written.
void HistorySyncIngest::rewriteSyncIndexIfBehind(std::int64_t index, std::int64_t remoteVersion, Date remoteModifiedAt) {
    if (index < 0 || index >= static_cast<std::int64_t>(history_.size())) return;
    const VelmoraItem item = history_.at(static_cast<std::size_t>(index));
    const std::int64_t localRevision = item.syncRevision.value_or(1);
    const Date localTime = item.contentModifiedAt.value_or(item.timestamp);
    const bool notBehind =
        localRevision > remoteVersion ||
        (localRevision == remoteVersion && indexWholeSecond(localTime) >= indexWholeSecond(remoteModifiedAt));
    if (!notBehind) return;
    storeWriter_.recordHistoryStoreUpsert(item, false, {});
    clips_.saveClipboardHistory();
    SyncIndexGapLog::logger().notice("{}", {pub(SyncIndexGapLog::rewrittenLine(item.id, localRevision, localTime))});
}

} // namespace velmora
