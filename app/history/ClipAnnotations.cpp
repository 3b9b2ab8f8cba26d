/*
 * Changes a clip's title, note or content-rule category in its stored payload and in the loaded
 * list. A payload rewrite enters the clip's rewrite lane, reads the payload, changes one field,
 * writes it sealed and only then updates the list; title and note changes also record the row,
 * start a save and post a change. The list can change during a wait, so a clip is looked up again
 * by id afterwards instead of keeping its position. The remaining setters touch the loaded list
 * alone and do not wait.
 */
#include "app/history/ClipAnnotations.hpp"

#include "app/history/ClipAuthoringLimits.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/ClipRewriteLane.hpp"
#include "app/history/ClipboardAuthoringError.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/LoadedClipChanges.hpp"

namespace velmora {

ClipAnnotations::ClipAnnotations(ClipHistory& clips, ClipRewriteLane& rewrites, LoadedClipChanges& changes,
                                 HistoryStoreWriter& storeWriter, ClipboardCopyBack& copyBack)
    : clips_(clips), rewrites_(rewrites), changes_(changes), storeWriter_(storeWriter), copyBack_(copyBack) {}

Task<VelmoraItem> ClipAnnotations::retitleItem(std::string id, std::optional<std::string> title) {
    auto rewrite = rewriteAttachedField(std::move(id), std::move(title), true);
    co_return co_await std::move(rewrite);
}

Task<VelmoraItem> ClipAnnotations::annotateItem(std::string id, std::optional<std::string> note) {
    auto rewrite = rewriteAttachedField(std::move(id), std::move(note), false);
    co_return co_await std::move(rewrite);
}

Task<VelmoraItem> ClipAnnotations::rewriteAttachedField(std::string id, std::optional<std::string> value,
                                                        bool isTitle) {
    // The component may be destroyed during a wait, so this weak handle lives in the coroutine's
    // own frame and is checked after a wait before a member is used again.
    std::weak_ptr<bool> alive = alive_;
    // Picks the same field from either a loaded item or a payload, which lets one routine serve
    // both titles and notes.
    auto field = [isTitle](auto& holder) -> auto& { return isTitle ? holder.title : holder.note; };
    const auto index = clips_.indexOf(id);
    if (!index) throw ClipboardAuthoringError::itemNotFound(id);
    const std::optional<std::string> wanted = ClipAuthoringLimits::trimmedOrNone(value);
    // An unchanged value returns before the lane is entered: with the title "Plan" stored, a
    // request for " Plan " trims to the same text and writes nothing.
    if (field(clips_.at(static_cast<std::size_t>(*index))) == wanted) {
        co_return clips_.at(static_cast<std::size_t>(*index));
    }

    // One payload rewrite of a clip at a time: each reads the payload as the
    // one before it left it.
    auto enter = rewrites_.enter(id);
    // The lease is held until the coroutine ends, so the read, the change and the write form one
    // turn in the lane.
    const auto lease = co_await std::move(enter);
    if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);
    const auto current = clips_.indexOf(id);
    if (!current) throw ClipboardAuthoringError::itemNotFound(id);
    // Compared again because a rewrite ahead in the lane may have stored the same value; of two
    // equal requests, the second stops here.
    if (field(clips_.at(static_cast<std::size_t>(*current))) == wanted) {
        co_return clips_.at(static_cast<std::size_t>(*current));
    }

    auto read = copyBack_.retrieveClipboardData(id);
    ClipboardData data = co_await std::move(read);
    if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);
    field(data) = wanted;
    // A new title or note dates the clip as changed (as its row is, below): the payload keeps
    // that date too, for a row lost with history.sqlite to come back with it.
    data.contentModifiedAt = changes_.now();
    // Measured, encoded and sealed off the main thread (a picture's payload runs to tens of
    // megabytes); `data` waits here untouched meanwhile.
    auto measure = rewrites_.encodedSize(data);
    const auto size = static_cast<std::int64_t>(co_await std::move(measure));
    if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);
    // The whole encoded payload is measured, not just the new text, and a size equal to the limit
    // is accepted. Throwing here leaves the stored payload and the list as they were.
    if (size > ClipAuthoringLimits::saveLimit) {
        throw ClipboardAuthoringError::contentTooLarge(size, ClipAuthoringLimits::saveLimit);
    }
    {
        auto write = rewrites_.writeSealedPayload(id, data);
        (void)co_await std::move(write);
    }
    if (!alive.lock()) throw ClipboardAuthoringError::itemNotFound(id);
    const auto afterWrite = clips_.indexOf(id);
    if (!afterWrite) {
        // The clip was removed while its payload was being written, so the write would leave a
        // payload with no clip; it is erased before the failure is reported.
        auto erase = rewrites_.eraseRewrittenPayload(id);
        (void)co_await std::move(erase);
        throw ClipboardAuthoringError::itemNotFound(id);
    }
    const auto position = static_cast<std::size_t>(*afterWrite);
    // There is no wait from the lookup to the return, so `position` stays valid. The item is
    // changed first because the upsert below takes it from the list.
    clips_.modify(position, [&field, &wanted](VelmoraItem& item) { field(item) = wanted; });
    changes_.refreshSnippetCount();
    changes_.bumpSyncRevision(static_cast<std::int64_t>(position));
    storeWriter_.recordHistoryStoreUpsert(clips_.at(position), true, {});
    storeWriter_.saveClipboardHistoryAsync();
    changes_.postChange(HistoryChangeReason::annotation);
    co_return clips_.at(position);
}

Task<void> ClipAnnotations::rewriteContentRuleCategory(std::string id, std::optional<std::string> label) {
    std::weak_ptr<bool> alive = alive_;
    auto enter = rewrites_.enter(id);
    const auto lease = co_await std::move(enter);
    auto read = copyBack_.retrieveClipboardData(id);
    ClipboardData data = co_await std::move(read);
    if (!alive.lock()) co_return;
    // An equal label, including none on both sides, ends the turn without a write.
    if (data.contentRuleCategory.label() == label) co_return;
    data.contentRuleCategory = label;
    {
        // Encoded and sealed off the main thread; `data` waits here untouched until written.
        auto write = rewrites_.writeSealedPayload(id, data);
        (void)co_await std::move(write);
    }
    if (!alive.lock()) co_return;
    const auto index = clips_.indexOf(id);
    // The payload keeps the new label even when the clip is no longer loaded; only the list update
    // is skipped.
    if (!index) co_return;
    clips_.modify(static_cast<std::size_t>(*index), [&label](VelmoraItem& item) { item.contentRuleCategory = label; });
    changes_.refreshSnippetCount();
}

// The id is looked up on each call because positions shift as the list changes; an unknown id
// changes nothing.
bool ClipAnnotations::setLoadedItemMetadata(const std::string& id, const ClipboardMetadata& metadata) {
    const auto index = clips_.indexOf(id);
    if (!index) return false;
    clips_.modify(static_cast<std::size_t>(*index), [&metadata](VelmoraItem& item) { item.metadata = metadata; });
    return true;
}

bool ClipAnnotations::setLoadedItemContentRuleCategory(const std::string& id, std::optional<std::string> label) {
    const auto index = clips_.indexOf(id);
    if (!index) return false;
    clips_.modify(static_cast<std::size_t>(*index),
                  [&label](VelmoraItem& item) { item.contentRuleCategory = std::move(label); });
    return true;
}

bool ClipAnnotations::bumpSyncRevisionOf(const std::string& id) {
    const auto index = clips_.indexOf(id);
    if (!index) return false;
    changes_.bumpSyncRevision(*index);
    return true;
}

} // namespace velmora
