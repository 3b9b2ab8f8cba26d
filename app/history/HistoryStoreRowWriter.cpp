/*
 * Seals clip metadata and overviews and writes them to the history database, singly or in batches.
 * upsertRow reads the stored row first, because the next overview revision follows from the one
 * sealed in it, while insertRows starts each row at revision 1. Both get their secret checks
 * through checkSecrets, which moves to another executor when there is one, and hand the answers to
 * makeHistoryStoreOverview before sealing. The opener builds a store for a database path and wraps
 * it in a writer.
 */
#include "app/history/HistoryStoreRowWriter.hpp"

#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <stdexcept>

namespace velmora {

namespace {

// A function-local static is built on first use, so no logger is made during static
// initialisation.
const Logger& rowWriterLogger() {
    static const Logger logger{"HistoryStore"};
    return logger;
}

} // namespace

// holdsSecret may be empty and secretChecks null. Without the function no check is made; without
// the executor the check runs in place.
HistoryStoreRowWriter::HistoryStoreRowWriter(std::shared_ptr<HistoryStore> store, EncryptionKeyProvider& keys,
                                             const EncryptionManager& encryption,
                                             std::function<bool(const VelmoraItem&)> holdsSecret,
                                             Executor* secretChecks)
    : store_(std::move(store)),
      keys_(keys),
      encryption_(encryption),
      holdsSecret_(std::move(holdsSecret)),
      secretChecks_(secretChecks) {}

// Answers come back in the order of the items, one for each. holdsSecret_ must be set when the
// list is not empty, since calling an empty std::function throws; both callers test it first.
Task<std::vector<bool>> HistoryStoreRowWriter::checkSecrets(std::vector<const VelmoraItem*> items) {
    std::vector<bool> found;
    found.reserve(items.size());
    // An empty list returns before the hop, so the caller then stays on the thread it was on.
    if (items.empty()) co_return found;
    if (secretChecks_ == nullptr) {
        // The flag keeps this to one log entry per writer, however many rows follow.
        if (!loggedMissingSecretChecks_) {
            loggedMissingSecretChecks_ = true;
            rowWriterLogger().error("No executor for the overviews' secret checks: they run where the row is written");
        }
        for (const VelmoraItem* item : items) found.push_back(holdsSecret_(*item));
        co_return found;
    }
    // The items belong to the write awaiting this, and the check to the writer it holds:
    // both outlive the hop. The write continues where it awaited.
    const std::function<bool(const VelmoraItem&)>& check = holdsSecret_;
    co_await resumeOn(*secretChecks_);
    for (const VelmoraItem* item : items) found.push_back(check(*item));
    co_return found;
}

// Only a positive finding is passed on as a value: false becomes none, so the overview is not
// given a definite "no secret".
HistoryStoreOverview HistoryStoreRowWriter::makeHistoryStoreOverview(const VelmoraItem& item, bool holdsSecret) {
    HistoryStoreOverview overview =
        HistoryStoreOverview::make(item.preview.text, item.title, item.note, item.linkTitle, item.content,
                                   holdsSecret ? std::optional<bool>(true) : std::nullopt, item.preview.isTruncated);
    // The row read back without its payload is shown with the image's own size.
    if (item.contentTypes.contains(ClipboardContentType::image)) overview.imageByteCount = item.preview.imageByteCount;
    return overview;
}

// Updates the row when its id is already stored and inserts it otherwise. Without overviewOf only
// the meta is sealed anew, and the revision stays as it was.
Task<HistoryRowWrite> HistoryStoreRowWriter::upsertRow(ClipboardHistoryMetadata row,
                                                        std::optional<VelmoraItem> overviewOf) {
    // The key is the one active when the write runs, not when it was requested.
    const HistoryStoreEnvelope::SealFunction seal = [this](std::span<const std::uint8_t> plaintext,
                                                           std::span<const std::uint8_t> associatedData) {
        // Fetched at each seal, so if the key changes during the secret check, the meta and the
        // overview are sealed under different keys, each with its own key id.
        const KeyMaterial material = keys_.currentKeyMaterial();
        return HistoryStoreEnvelope::seal(plaintext, material.key, material.keyId, associatedData);
    };
    const HistoryStoreEnvelope::OpenFunction open = [this](std::span<const std::uint8_t> blob,
                                                           std::span<const std::uint8_t> associatedData) {
        return encryption_.openHistoryEnvelope(blob, associatedData);
    };
    const std::string id = row.id;
    const std::optional<HistoryStore::StoredRow> stored = co_await store_->row(id);
    // The revision is held inside the sealed meta, so the stored row has to be opened to learn it.
    // An exception here ends the call before anything is written.
    const std::int64_t current =
        stored ? HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(stored->meta, id,
                                                                          HistoryStoreEnvelope::metaLabel, open)
                     .overviewRevision
               : 0;
    // A stored revision of 3 becomes 4 with a new overview and stays 3 without one. A new row gets
    // 1 with an overview and 0 without. The max keeps a negative stored value from giving a
    // revision below 1.
    const std::int64_t revision = overviewOf ? std::max<std::int64_t>(current + 1, 1) : current;
    Bytes meta = HistoryStoreEnvelope::sealMeta(row, revision, HistoryStoreEnvelope::metaLabel, seal);
    std::optional<Bytes> overview;
    if (overviewOf) {
        bool secret = false;
        if (holdsSecret_) {
            // The pointer refers to this coroutine's own parameter, which lives in its frame until
            // the write ends, so it stays valid across the await.
            auto checking = checkSecrets({&*overviewOf});
            const std::vector<bool> found = co_await std::move(checking);
            // One item was passed, so there is exactly one answer.
            secret = found.front();
        }
        overview = HistoryStoreEnvelope::sealOverview(makeHistoryStoreOverview(*overviewOf, secret), id, revision, seal);
    }
    HistoryRowWrite written;
    written.overviewRevision = revision;
    if (stored) {
        written.rid = stored->rid;
        // Read before the overview is moved from below. An overview already stored still counts
        // when this write brings none.
        written.hasOverview = overview.has_value() || stored->overview.has_value();
        // Left at its default when there is no new overview, which is distinct from handing over
        // sealed bytes.
        HistoryStore::OverviewUpdate update;
        if (overview) update = std::optional<Bytes>(std::move(*overview));
        co_await store_->updateMeta(id, std::move(meta), std::move(update));
    } else {
        written.hasOverview = overview.has_value();
        written.rid = co_await store_->insert(id, std::move(meta), std::move(overview));
    }
    co_return written;
}

// The vectors run in parallel: index i names the same clip in each. The shared pointer keeps the
// items alive while the coroutine is suspended.
Task<std::vector<HistoryRowWrite>> HistoryStoreRowWriter::insertRows(std::vector<ClipboardHistoryMetadata> rows,
                                                                     std::shared_ptr<const std::vector<VelmoraItem>> overviewsOf,
                                                                     std::vector<std::optional<bool>> overviewSecrets) {
    if (!overviewsOf || rows.size() != overviewsOf->size()) throw std::invalid_argument("a row without its overview");
    // An empty list means the caller checked nothing. Otherwise it needs an entry for each row,
    // with none where the answer is not known.
    if (!overviewSecrets.empty() && overviewSecrets.size() != rows.size()) {
        throw std::invalid_argument("a secret check without its row");
    }
    // Taken once for the whole batch, unlike in upsertRow, so its rows all share one key even if
    // the active key changes meanwhile. The seal function refers to this local, which must outlive
    // the sealing loop.
    const KeyMaterial material = keys_.currentKeyMaterial();
    const HistoryStoreEnvelope::SealFunction seal = [&material](std::span<const std::uint8_t> plaintext,
                                                                std::span<const std::uint8_t> associatedData) {
        return HistoryStoreEnvelope::seal(plaintext, material.key, material.keyId, associatedData);
    };
    // A new row's overview is its first revision.
    constexpr std::int64_t revision = 1;
    // A check the caller made already stands for the one the store would make.
    std::vector<bool> secrets(rows.size(), false);
    if (holdsSecret_) {
        std::vector<const VelmoraItem*> unknown;
        std::vector<std::size_t> unknownAt;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::optional<bool> known = overviewSecrets.empty() ? std::nullopt : overviewSecrets[i];
            if (known) {
                secrets[i] = *known;
            } else {
                unknown.push_back(&(*overviewsOf)[i]);
                // Remembers which row each unchecked item came from. With four rows and answers
                // known for 0 and 2, unknown holds items 1 and 3 and unknownAt holds 1 and 3, so
                // found[1] lands in secrets[3].
                unknownAt.push_back(i);
            }
        }
        // When every answer was known the list is empty and no hop takes place, so the move to the
        // executor after this block is still needed.
        auto checking = checkSecrets(std::move(unknown));
        const std::vector<bool> found = co_await std::move(checking);
        for (std::size_t k = 0; k < unknownAt.size(); ++k) secrets[unknownAt[k]] = found[k];
    }
    // The rows are sealed off the thread that asked for them, which is the main one: a batch of
    // an import is a thousand rows, each sealed twice. The write goes on from the store's queue.
    if (secretChecks_ != nullptr) co_await resumeOn(*secretChecks_);
    std::vector<HistoryStore::ClipInput> inputs;
    inputs.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool secret = secrets[i];
        HistoryStore::ClipInput input;
        input.id = rows[i].id;
        input.meta = HistoryStoreEnvelope::sealMeta(rows[i], revision, HistoryStoreEnvelope::metaLabel, seal);
        // Sealed with the same id and revision as the meta above, so the pair agrees.
        input.overview = HistoryStoreEnvelope::sealOverview(makeHistoryStoreOverview((*overviewsOf)[i], secret),
                                                            rows[i].id, revision, seal);
        inputs.push_back(std::move(input));
    }
    // The whole batch is sealed before the store is called, so an exception while sealing leaves
    // none of its rows written.
    Task<std::vector<std::int64_t>> inserting = store_->insertClipBatch(std::move(inputs));
    const std::vector<std::int64_t> rids = co_await std::move(inserting);
    std::vector<HistoryRowWrite> written;
    written.reserve(rids.size());
    // Each input carried an overview, hence the constant true.
    for (const std::int64_t rid : rids) written.push_back({rid, revision, true});
    co_return written;
}

Task<std::int64_t> HistoryStoreRowWriter::deleteRows(std::vector<std::string> ids) {
    co_return co_await store_->deleteRows(std::move(ids));
}

Task<void> HistoryStoreRowWriter::close() { co_await store_->close(); }

// The two executors serve different parts: storeQueue goes to the store, secretChecks to the
// writer around it. Both are kept as plain pointers, so they must outlive what is opened with
// them.
HistoryStoreRowWriterOpener::HistoryStoreRowWriterOpener(EncryptionKeyProvider& keys,
                                                         const EncryptionManager& encryption,
                                                         std::function<bool(const VelmoraItem&)> holdsSecret,
                                                         Executor* storeQueue, Executor* secretChecks)
    : keys_(keys),
      encryption_(encryption),
      holdsSecret_(std::move(holdsSecret)),
      storeQueue_(storeQueue),
      secretChecks_(secretChecks) {}

// Each call builds a new store and writer, with no reuse for a path opened before.
std::shared_ptr<HistoryRowStore> HistoryStoreRowWriterOpener::open(const std::filesystem::path& databaseURL) {
    // The open's checkpoint and flush wait for the launch's read (or the first write): they
    // took the main thread through an fsync before the first page could be read.
    auto store = std::make_shared<HistoryStore>(databaseURL, HistoryStore::defaultPragmas(),
                                                HistoryStore::FullfsyncHook{}, storeQueue_,
                                                HistoryStore::OpenCheckpoint::pending);
    // holdsSecret_ is copied, not moved, so the opener can be used again. The writer takes over
    // this function's hold on the store.
    return std::make_shared<HistoryStoreRowWriter>(std::move(store), keys_, encryption_, holdsSecret_, secretChecks_);
}

} // namespace velmora
