/*
 * Lists the header table's rows without an overview, builds each overview from the loaded clip or
 * from a fresh read, seals it and writes it to the database on condition that the row is
 * unchanged. The header entry is marked only after the write succeeded. Other work can run at each
 * await, so the code returns to the main executor and checks again that the component, the store,
 * the lock count and the row's revision still hold.
 */
#include "app/history/HistoryOverviewBackfill.hpp"

#include "platform/foundation/ErrorTypeName.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/HistoryRowStore.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/StoredClipReads.hpp"
#include "app/search/VaultLockCounter.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <vector>

namespace velmora {

HistoryOverviewBackfill::HistoryOverviewBackfill(HistoryStoreWriter& store, Collaborators collaborators)
    : store_(store), collaborators_(std::move(collaborators)) {}

HistoryOverviewBackfill::~HistoryOverviewBackfill() { alive_.reset(); }

Task<std::int64_t> HistoryOverviewBackfill::backfillMissingOverviews(std::function<Task<void>(std::string)> observer) {
    std::weak_ptr<bool> alive = alive_;
    Executor& main = collaborators_.main;
    const VaultLockCounter& locks = *collaborators_.locks;
    Task<void> flushing = store_.flushPendingHistoryStoreWrites();
    co_await std::move(flushing);
    co_await resumeOn(main);
    if (!alive.lock()) co_return 0;
    if (!store_.takesWrites()) co_return 0;
    const auto rowStore = store_.openHistoryStoreIfNeeded(true);
    const auto store = rowStore ? rowStore->database() : nullptr;
    if (!store || !collaborators_.currentKeyMaterial) co_return 0;
    if (store_.isHeaderTableLocked()) co_return 0;
    // Taken after the first flush: a lock from here on ends the backfill, even if the vault is
    // unlocked again before the next check.
    const std::int64_t epoch = locks.value();
    std::vector<HistoryHeaderIndex::Entry> missing;
    const auto entries = store_.headerTable().sharedEntries();
    for (const auto& entry : *entries) {
        // Entries are copied because the table can change while the loop is suspended; the copy
        // keeps the revision its overview will be built for.
        if (!entry.hasOverview) missing.push_back(entry);
    }
    auto stillOn = [&] {
        return store_.stillWritesTo(rowStore) && locks.value() == epoch;
    };
    const HistoryStoreEnvelope::OpenFunction open = [&encryption = collaborators_.encryption](
                                                         std::span<const std::uint8_t> blob,
                                                         std::span<const std::uint8_t> aad) {
        return encryption.openHistoryEnvelope(blob, aad);
    };
    const HistoryStoreEnvelope::SealFunction seal = [keys = collaborators_.currentKeyMaterial](
                                                        std::span<const std::uint8_t> plaintext,
                                                        std::span<const std::uint8_t> associatedData) {
        // The key is asked for at each sealing, not once for the whole run, so the material is
        // held only for that call.
        const KeyMaterial material = keys();
        return HistoryStoreEnvelope::seal(plaintext, material.key, material.keyId, associatedData);
    };
    std::int64_t written = 0;
    for (const auto& entry : missing) {
        if (!stillOn()) break;
        const auto& row = entry.row;
        std::optional<VelmoraItem> clip;
        // A large row without text may be listed as a deferred item, so the loaded list is passed
        // over and the clip is read through rehydrateHistoryRow().
        if (!HistoryRowItems::isLargeWithoutText(row)) {
            for (const auto& item : collaborators_.clips.items()) {
                if (item.id == row.id) {
                    clip = item;
                    break;
                }
            }
        }
        if (!clip) {
            try {
                clip = collaborators_.reads.rehydrateHistoryRow(row);
            } catch (...) {
                logger_.error("The clip of {} could not be read to backfill its overview ({}); the row stays without one",
                              {pub(row.id), pub(currentExceptionTypeName())});
                // One unreadable clip does not end the run. Its row keeps lacking an overview, so
                // a later backfill tries it again.
                continue;
            }
        }
        const bool secret = collaborators_.holdsSecret && collaborators_.holdsSecret(*clip);
        const HistoryStoreOverview overview = HistoryStoreRowWriter::makeHistoryStoreOverview(*clip, secret);
        const std::int64_t revision = entry.overviewRevision;
        if (observer) {
            Task<void> observing = observer(row.id);
            co_await std::move(observing);
            co_await resumeOn(main);
            if (!alive.lock()) co_return written;
        }
        // Writes queued since the first flush go out before the revision is compared and the
        // overview written.
        Task<void> flushingAgain = store_.flushPendingHistoryStoreWrites();
        co_await std::move(flushingAgain);
        co_await resumeOn(main);
        if (!alive.lock()) co_return written;
        if (!stillOn() || !store_.holdsHistoryRowInMemory(row.id)) continue;
        const auto current = store_.headerTable().entry(row.id);
        // The overview describes the clip as it was at the listed revision. If that was 3 and the
        // table now says 4, it is out of date and is dropped, as it is when the row has gained an
        // overview meanwhile.
        if (!current || current->hasOverview || current->overviewRevision != revision) continue;
        bool stored = false;
        // A catch handler cannot contain co_await, so the failure is carried out as a name and
        // dealt with back on the main executor.
        std::optional<std::string> failed;
        try {
            const Bytes sealed = HistoryStoreEnvelope::sealOverview(overview, row.id, revision, seal);
            Task<bool> writing = store->backfillOverviewIfUnchanged<ClipboardHistoryMetadata>(row.id, revision, sealed,
                                                                                            open);
            stored = co_await std::move(writing);
        } catch (...) {
            failed = currentExceptionTypeName();
        }
        co_await resumeOn(main);
        if (!alive.lock()) co_return written;
        if (failed) {
            logger_.error("Overview backfill skipped for {} ({})", {pub(row.id), pub(*failed)});
            continue;
        }
        // The row changed between the check above and the write, so the database refused the
        // overview.
        if (!stored) continue;
        ++written;
        // The write is counted already, but a lock or a removal during it means the header table
        // must be left alone.
        if (!store_.isHeaderTableLocked() && locks.value() == epoch && store_.holdsHistoryRowInMemory(row.id)) {
            HistoryHeaderIndex& table = store_.headerTable();
            // The entry is read afresh and only its flag changed, so that other changes made
            // during the write are kept.
            if (auto now = table.entry(row.id); now && now->overviewRevision == revision) {
                now->hasOverview = true;
                table.upsert(*now);
                store_.headerTableChanged();
            }
        }
    }
    // Reached also when nothing was missing or a lock broke off the loop, but not from the early
    // returns above.
    if (collaborators_.backfilled) collaborators_.backfilled();
    co_return written;
}

} // namespace velmora
