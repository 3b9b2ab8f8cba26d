#include "app/sync/HistoryFileEncryptedStore.hpp"

#include "app/sync/SyncTombstoneLedger.hpp"
#include "platform/foundation/MissingCollaborators.hpp"

#include <stdexcept>
#include <unordered_set>

namespace velmora {

namespace {

[[noreturn]] void failMissingHistoryFunction(const char* name) {
    throw std::logic_error(std::string("the history gave sync no ") + name + " function");
}

std::vector<StoredClipboardRef> refsOfHistoryRows(const std::vector<ClipboardHistoryMetadata>& rows) {
    std::vector<StoredClipboardRef> refs;
    refs.reserve(rows.size());
    for (const auto& row : rows) refs.push_back(StoredClipboardRef::fromHistoryRow(row));
    return refs;
}

} // namespace

Task<std::vector<StoredClipboardRef>> EncryptedClipboardStore::storedRefsOf(std::vector<std::string> ids) {
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
    auto listing = storedRefs();
    std::vector<StoredClipboardRef> refs = co_await std::move(listing);
    std::erase_if(refs, [&](const StoredClipboardRef& ref) { return !wanted.contains(ref.id); });
    co_return refs;
}

Task<std::vector<std::exception_ptr>> EncryptedClipboardStore::ingestBatch(std::vector<SyncArrival> arrivals) {
    std::vector<std::exception_ptr> outcomes(arrivals.size());
    for (std::size_t k = 0; k < arrivals.size(); ++k) {
        SyncArrival& arrival = arrivals[k];
        try {
            auto call = ingest(std::move(arrival.id), std::move(arrival.encrypted), arrival.version, arrival.modifiedAt,
                               std::move(arrival.contentTypes), std::move(arrival.mutableState));
            co_await std::move(call);
        } catch (...) {
            outcomes[k] = std::current_exception();
        }
    }
    co_return outcomes;
}

HistoryFileEncryptedStore::HistoryFileEncryptedStore(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (!deps_.tombstones) throw std::invalid_argument("HistoryFileEncryptedStore needs the tombstone ledger");
    MissingCollaborators()
        .note(static_cast<bool>(deps_.historyMetadata), "historyMetadata", "every listing fails")
        .note(static_cast<bool>(deps_.retrieveEncrypted), "retrieveEncrypted", "every read fails")
        .note(static_cast<bool>(deps_.ingest), "ingest", "every remote clip fails to apply")
        .note(static_cast<bool>(deps_.removeLocally), "removeLocally", "remote deletions fail")
        .note(static_cast<bool>(deps_.finishApplying), "finishApplying", "no end of apply is announced")
        .note(static_cast<bool>(deps_.hasStoredContent), "hasStoredContent", "no clip counts as stored")
        .note(static_cast<bool>(deps_.historyMetadataFor), "historyMetadataFor",
              "a read re-checks its clips against every row")
        .report(logger_, "HistoryFileEncryptedStore");
}

Task<std::vector<StoredClipboardRef>> HistoryFileEncryptedStore::storedRefs() {
    if (!deps_.historyMetadata) failMissingHistoryFunction("historyMetadata");
    auto listing = deps_.historyMetadata();
    const std::vector<ClipboardHistoryMetadata> rows = co_await std::move(listing);
    co_return refsOfHistoryRows(rows);
}

Task<std::vector<StoredClipboardRef>> HistoryFileEncryptedStore::storedRefsOf(std::vector<std::string> ids) {
    if (!deps_.historyMetadataFor) {
        auto everyRow = EncryptedClipboardStore::storedRefsOf(std::move(ids));
        co_return co_await std::move(everyRow);
    }
    auto listing = deps_.historyMetadataFor(std::move(ids));
    const std::vector<ClipboardHistoryMetadata> rows = co_await std::move(listing);
    co_return refsOfHistoryRows(rows);
}

Task<std::vector<std::string>> HistoryFileEncryptedStore::pendingTombstones() {
    co_return deps_.tombstones->sortedIDs();
}

Task<std::optional<EncryptedData>> HistoryFileEncryptedStore::retrieveEncrypted(std::string id) {
    if (!deps_.retrieveEncrypted) failMissingHistoryFunction("retrieveEncrypted");
    auto read = deps_.retrieveEncrypted(std::move(id));
    co_return co_await std::move(read);
}

Task<void> HistoryFileEncryptedStore::ingest(std::string id, EncryptedData encrypted, std::int64_t version,
                                             Date modifiedAt, std::vector<std::string> contentTypes,
                                             std::optional<SyncItemMutableState> mutableState) {
    if (!deps_.ingest) failMissingHistoryFunction("ingest");
    auto call = deps_.ingest(std::move(id), std::move(encrypted), version, modifiedAt, std::move(contentTypes),
                             std::move(mutableState));
    co_await std::move(call);
}

Task<std::vector<std::exception_ptr>> HistoryFileEncryptedStore::ingestBatch(std::vector<SyncArrival> arrivals) {
    if (!deps_.ingestBatch) {
        auto each = EncryptedClipboardStore::ingestBatch(std::move(arrivals));
        co_return co_await std::move(each);
    }
    auto call = deps_.ingestBatch(std::move(arrivals));
    co_return co_await std::move(call);
}

Task<void> HistoryFileEncryptedStore::removeLocally(std::vector<std::string> ids) {
    if (!deps_.removeLocally) failMissingHistoryFunction("removeLocally");
    auto call = deps_.removeLocally(std::move(ids));
    co_await std::move(call);
}

Task<void> HistoryFileEncryptedStore::finishApplying() {
    if (!deps_.finishApplying) co_return;
    auto call = deps_.finishApplying();
    co_await std::move(call);
}

bool HistoryFileEncryptedStore::hasStoredContent(const std::string& id) {
    return deps_.hasStoredContent && deps_.hasStoredContent(id);
}

SyncTombstoneLedger& HistoryFileEncryptedStore::tombstones() { return *deps_.tombstones; }

} // namespace velmora
