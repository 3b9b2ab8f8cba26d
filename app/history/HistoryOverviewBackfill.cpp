#include "app/history/ClipboardManager.hpp"

#include "platform/foundation/ErrorTypeName.hpp"

#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

Task<std::int64_t> ClipboardManager::backfillMissingOverviews(std::function<Task<void>(std::string)> observer) {
    std::weak_ptr<bool> alive = alive_;
    Task<void> flushing = flushPendingHistoryStoreWrites();
    co_await std::move(flushing);
    co_await resumeOn(main_);
    if (!alive.lock()) co_return 0;
    if (!hasActivatedHistoryStore_ || !isHistoryLoaded_ || erasuresInFlight_ != 0 || historyStoreCutOverTask_) {
        co_return 0;
    }
    const auto rowStore = openHistoryStoreIfNeeded(true);
    const auto store = databaseOf(rowStore);
    if (!store || !loading_.currentKeyMaterial) co_return 0;
    if (isHeaderTableLocked_) co_return 0;
    const std::int64_t epoch = vaultLocksSeen_->value();
    std::vector<StoreEntry> missing;
    const auto entries = sharedHeaderTableEntries();
    for (const auto& entry : *entries) {
        if (!entry.hasOverview) missing.push_back(entry);
    }
    auto stillOn = [&] {
        return isHistoryLoaded_ && erasuresInFlight_ == 0 && historyStore_ == rowStore && !isHeaderTableLocked_ &&
               vaultLocksSeen_->value() == epoch;
    };
    const auto open = envelopeOpener();
    const HistoryStoreEnvelope::SealFunction seal = [keys = loading_.currentKeyMaterial](
                                                        std::span<const std::uint8_t> plaintext,
                                                        std::span<const std::uint8_t> associatedData) {
        const KeyMaterial material = keys();
        return HistoryStoreEnvelope::seal(plaintext, material.key, material.keyId, associatedData);
    };
    std::int64_t written = 0;
    for (const auto& entry : missing) {
        if (!stillOn()) break;
        const auto& row = entry.row;
        std::optional<VelmoraItem> clip;
        if (!HistoryRowItems::isLargeWithoutText(row)) {
            for (const auto& item : history_.items()) {
                if (item.id == row.id) {
                    clip = item;
                    break;
                }
            }
        }
        if (!clip) {
            try {
                clip = rehydrateHistoryRow(row);
            } catch (...) {
                logger_.error("The clip of {} could not be read to backfill its overview ({}); the row stays without one",
                              {pub(row.id), pub(currentExceptionTypeName())});
                continue;
            }
        }
        const bool secret = loading_.holdsSecret && loading_.holdsSecret(*clip);
        const HistoryStoreOverview overview = HistoryStoreRowWriter::makeHistoryStoreOverview(*clip, secret);
        const std::int64_t revision = entry.overviewRevision;
        if (observer) {
            Task<void> observing = observer(row.id);
            co_await std::move(observing);
            co_await resumeOn(main_);
            if (!alive.lock()) co_return written;
        }
        Task<void> flushingAgain = flushPendingHistoryStoreWrites();
        co_await std::move(flushingAgain);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return written;
        if (!stillOn() || !holdsHistoryRowInMemory(row.id)) continue;
        const auto current = historyHeaderTable_->entry(row.id);
        if (!current || current->hasOverview || current->overviewRevision != revision) continue;
        bool stored = false;
        std::optional<std::string> failed;
        try {
            const Bytes sealed = HistoryStoreEnvelope::sealOverview(overview, row.id, revision, seal);
            Task<bool> writing = store->backfillOverviewIfUnchanged<ClipboardHistoryMetadata>(row.id, revision, sealed,
                                                                                            open);
            stored = co_await std::move(writing);
        } catch (...) {
            failed = currentExceptionTypeName();
        }
        co_await resumeOn(main_);
        if (!alive.lock()) co_return written;
        if (failed) {
            logger_.error("Overview backfill skipped for {} ({})", {pub(row.id), pub(*failed)});
            continue;
        }
        if (!stored) continue;
        ++written;
        if (!isHeaderTableLocked_ && vaultLocksSeen_->value() == epoch && holdsHistoryRowInMemory(row.id)) {
            if (auto now = historyHeaderTable_->entry(row.id); now && now->overviewRevision == revision) {
                now->hasOverview = true;
                historyHeaderTable_->upsert(*now);
                refreshSnippetCount();
            }
        }
    }
    olderClips_.refreshOlderClipsLoadable();
    co_return written;
}

} // namespace velmora
