/*
 * Replaces placeholder previews with the details kept in the store. fill walks the clips in order,
 * awaits one row at a time and copies the opened overview in through take; a failure is caught
 * inside the loop, so the clips after it still get theirs. The vector is held by reference across
 * the awaits, so it must stay alive and keep its size until the task ends.
 */
#include "app/history/DeferredRowOverviews.hpp"

#include "app/history/HistoryRowItems.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

bool DeferredRowOverviews::showsPlaceholder(const VelmoraItem& item) {
    // The preview text is compared with one rebuilt from the item, so a change to
    // deferredPreviewText must also reach the place that builds such rows.
    return !item.preview.imageByteCount && item.content.empty() && !item.title &&
           item.preview.text == HistoryRowItems::deferredPreviewText(item);
}

void DeferredRowOverviews::take(VelmoraItem& item, const HistoryStoreOverview& overview) {
    item.preview.text = overview.previewText;
    item.preview.isTruncated = overview.isPreviewTruncated.value_or(false);
    item.preview.imageByteCount = overview.imageByteCount;
    item.title = overview.title;
    item.note = overview.note;
    item.linkTitle = overview.linkTitle;
}

Task<void> DeferredRowOverviews::fill(std::vector<VelmoraItem>& items, std::shared_ptr<HistoryStore> store,
                                      HistoryStoreEnvelope::OpenFunction open) {
    if (!store) co_return;
    static const Logger logger("DeferredRowOverviews");
    for (VelmoraItem& item : items) {
        if (!showsPlaceholder(item)) continue;
        try {
            Task<std::optional<HistoryStore::StoredRow>> reading = store->row(item.id);
            const std::optional<HistoryStore::StoredRow> stored = co_await std::move(reading);
            if (!stored || !stored->overview) continue;
            // The metadata is opened first because openOverview needs its overviewRevision.
            const auto meta = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(
                stored->meta, item.id, HistoryStoreEnvelope::metaLabel, open);
            // take runs once openOverview has returned, so a throw leaves the placeholder whole.
            take(item, HistoryStoreEnvelope::openOverview(*stored->overview, item.id, meta.overviewRevision, open));
        } catch (...) {
            logger.error("The overview of large clip {} did not open ({}); its row shows its kind and size",
                         {priv(item.id), pub(currentExceptionTypeName())});
        }
    }
}

} // namespace velmora
