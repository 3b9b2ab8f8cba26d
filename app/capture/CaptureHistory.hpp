#pragma once

#include "app/history/CopyOutcome.hpp"
#include "app/history/HistoryWriteOutcome.hpp"
#include "app/history/RateLimitResult.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/Task.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace velmora {

class CopyPayloadJournal;

// What the capture asks of the history, on the main executor: the outcome of each copy and the
// copy rate limit, the clips it already holds, and the filing of a new one. The application's is
// made over the history manager by HistoryPorts (app/shell/assembly).
class CaptureHistory {
public:
    virtual ~CaptureHistory() = default;

    // Tells the history how a copy ended (saved, skipped or failed), for the copy feedback.
    virtual void recordCopyOutcome(const CopyOutcome& outcome) = 0;
    // Asks the copy rate limit for one copy.
    virtual RateLimitResult allowCopy() = 0;
    // A copy the rate limit refused: recorded as the copy's failure.
    virtual void recordCopyRefused(const RateLimitResult& answer) = 0;
    // The copy the rate limit refused last is read again now that its hold has ended: it is no
    // longer told as a copy that was not saved (a failure of this read is told as its own).
    virtual void recordRefusedCopyReadAgain() = 0;
    // The clip the history holds with this content, if any.
    virtual std::optional<std::string> duplicateItemID(const ClipboardData& data,
                                                       const std::optional<std::string>& contentHash) const = 0;
    // A copy of that clip again: the clip moves to the top as the newest copy, is saved, and the
    // copy is told saved once its row is written (as a new copy's is), else as not saved.
    virtual Task<HistoryWriteOutcome> promoteRecopiedItem(std::string id) = 0;
    // Whether the history's rules leave this copy out (too short, too rapid).
    virtual bool shouldIgnoreClipboardData(const ClipboardData& data) = 0;
    // Whether a loaded clip has this id (false once it was deleted or cleared).
    virtual bool holdsCapturedItem(const std::string& id) const = 0;
    // Whether listing `item` now would take a clip out at the item cap.
    virtual bool listingPushesOutAClip(const VelmoraItem& item) const = 0;
    // Inserts a new capture, saves it, removes what the item cap evicted and records the outcome.
    // When the item cap must make room, the oldest of the clips in `givingWayFirst` goes first;
    // a `floodCopy` with none of them to go is held back (not kept) rather than push out another.
    virtual Task<HistoryWriteOutcome> finalizeClipboardItemProcessing(
        VelmoraItem item, std::unordered_set<std::string> givingWayFirst, bool floodCopy) = 0;
    // What the listing of the copy `itemID` pushed out at the item cap, taken (asked once, after its
    // finalizing ended): nothing when it pushed out nothing or was not listed.
    virtual ClipsPushedOut takeClipsPushedOutBy(const std::string& itemID) = 0;
    // How many clips kept before the current flood its copies pushed out (0 at a new flood), for the notice.
    virtual void recordClipsPushedOutByAFlood(const ClipsPushedOutByAFlood& pushedOut) = 0;
    // Where a copy's id is recorded while its payload file is written and its row has
    // not landed; none when the history keeps no files.
    virtual std::shared_ptr<CopyPayloadJournal> copyPayloadJournal() const = 0;
};

} // namespace velmora
