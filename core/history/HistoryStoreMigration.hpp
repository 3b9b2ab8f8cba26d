/*
 * Moves two lists of rows into the store and proves the result before a record of it is kept.
 * migrateIfNeeded looks for a stored record first; without one it seals each row and hands the
 * inputs and a verify callback to HistoryStore::migrate. The callback compares the rows read back
 * with the original lists and seals the digests it collects. Any mismatch is thrown from inside
 * the callback, so no record is sealed for rows that did not match.
 */
#pragma once

#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "core/history/HistoryStoreMigrationFailure.hpp"
#include "platform/foundation/Bytes.hpp"

#include <concepts>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// A one-shot, verified import of a whole history into an empty history
// database: the rows are sealed, inserted, read back, opened and compared
// inside one transaction, and only when all match is a sealed record of the
// imported rows' digests stored under "migration_v1". Later calls return
// that record and touch nothing.
class HistoryStoreMigration {
public:
    using Failure = HistoryStoreMigrationFailure;
    // The lookup in migrateIfNeeded and the pair returned by its callback share this key; with
    // another value a finished migration would look as if it had never run.
    static constexpr const char* storeInfoKey = "migration_v1";

    // Covers the clips only: recently deleted rows are compared too, but leave no digest here.
    struct Record {
        // Clip id -> SHA-256 (lower-case hex) of the row's sorted-keys JSON.
        std::map<std::string, std::string> rowDigests;
        friend bool operator==(const Record&, const Record&) = default;
    };

    // `store` is held by reference across the awaits and must outlive the task; the other
    // arguments belong to the coroutine. Rows must be equality comparable because each opened row
    // is checked against its original.
    template <HistoryStoreRowMetadata ClipRow, HistoryStoreRowMetadata DeletedRow>
        requires std::equality_comparable<ClipRow> && std::equality_comparable<DeletedRow>
    static Task<Record> migrateIfNeeded(HistoryStore& store, std::vector<ClipRow> clips,
                                        std::vector<DeletedRow> recentlyDeleted,
                                        HistoryStoreEnvelope::SealFunction seal,
                                        HistoryStoreEnvelope::OpenFunction open,
                                        HistoryStore::RowIDGenerator ridGenerator = {}) {
        const std::optional<Bytes> stored = co_await store.storeInfo(storeInfoKey);
        // A stored record that cannot be opened or parsed ends the call with that exception; it
        // does not start a second import.
        if (stored) co_return openRecord(*stored, open);

        std::vector<HistoryStore::MetaInput> clipInputs;
        for (const auto& row : clips) {
            // verifyAndBuildRecord accepts only overviewRevision 0, so the 0 passed here and that
            // check have to change together.
            clipInputs.push_back({HistoryStoreRowID<ClipRow>::of(row),
                                  HistoryStoreEnvelope::sealMeta(row, 0, HistoryStoreEnvelope::metaLabel, seal)});
        }
        std::vector<HistoryStore::MetaInput> deletedInputs;
        for (const auto& row : recentlyDeleted) {
            // These rows are sealed under their own label, and verification opens them with the
            // same one.
            deletedInputs.push_back(
                {HistoryStoreRowID<DeletedRow>::of(row),
                 HistoryStoreEnvelope::sealMeta(row, 0, HistoryStoreEnvelope::recentlyDeletedMetaLabel, seal)});
        }
        auto record = std::make_shared<Record>();
        // Captures by reference the lists, `open`, `seal` and `record`, all of which live in this
        // coroutine until the await below is done. None of them may be moved away before then.
        HistoryStore::VerifyAndSealRecord verify = [&](const std::vector<HistoryStore::StoredRow>& storedClips,
                                                       const std::vector<HistoryStore::StoredRow>& storedDeleted) {
            *record = verifyAndBuildRecord(clips, recentlyDeleted, storedClips, storedDeleted, open);
            return std::pair<std::string, Bytes>{storeInfoKey, sealRecord(*record, seal)};
        };
        Task<void> migrating =
            store.migrate(std::move(clipInputs), std::move(deletedInputs), std::move(ridGenerator), std::move(verify));
        co_await std::move(migrating);
        co_return *record;
    }

    // Equal counts, unique stored ids and unique expected ids together make the match one to one,
    // so an extra stored row cannot slip through. Expected a, b against stored a, c passes the
    // count and then fails with missingRowID for b.
    template <HistoryStoreRowMetadata ClipRow, HistoryStoreRowMetadata DeletedRow>
    static Record verifyAndBuildRecord(const std::vector<ClipRow>& expectedClips,
                                       const std::vector<DeletedRow>& expectedRecentlyDeleted,
                                       const std::vector<HistoryStore::StoredRow>& storedClips,
                                       const std::vector<HistoryStore::StoredRow>& storedRecentlyDeleted,
                                       const HistoryStoreEnvelope::OpenFunction& open) {
        if (storedClips.size() != expectedClips.size()) {
            throw Failure::rowCountMismatch(static_cast<std::int64_t>(expectedClips.size()),
                                            static_cast<std::int64_t>(storedClips.size()));
        }
        const auto clipsByID = indexStored(storedClips);
        Record record;
        for (const auto& expected : expectedClips) {
            const std::string& id = HistoryStoreRowID<ClipRow>::of(expected);
            const auto found = clipsByID.find(id);
            if (found == clipsByID.end()) throw Failure::missingRowID(id);
            const auto opened = HistoryStoreEnvelope::openMeta<ClipRow>(found->second->meta, found->second->id,
                                                                        HistoryStoreEnvelope::metaLabel, open);
            // The import writes no overviews, so a stored one, or a revision other than 0, is a
            // mismatch even when the row itself is equal.
            if (opened.overviewRevision != 0 || found->second->overview || !(opened.row == expected)) {
                throw Failure::rowContentMismatch(id);
            }
            // Catches an id given twice: expected a, a against stored a, b has equal counts and
            // finds a both times, and b would go unnoticed.
            if (!record.rowDigests.emplace(id, rowDigest(opened.row)).second) {
                throw HistoryStore::Failure::duplicateClipID(id);
            }
        }

        if (storedRecentlyDeleted.size() != expectedRecentlyDeleted.size()) {
            throw Failure::recentlyDeletedCountMismatch(static_cast<std::int64_t>(expectedRecentlyDeleted.size()),
                                                        static_cast<std::int64_t>(storedRecentlyDeleted.size()));
        }
        const auto deletedByID = indexStored(storedRecentlyDeleted);
        // Does for this list what the digest map does for the clips, as no digests are collected
        // here.
        std::set<std::string> seen;
        for (const auto& expected : expectedRecentlyDeleted) {
            const std::string& id = HistoryStoreRowID<DeletedRow>::of(expected);
            if (!seen.insert(id).second) throw HistoryStore::Failure::duplicateClipID(id);
            const auto found = deletedByID.find(id);
            if (found == deletedByID.end()) throw Failure::missingRecentlyDeletedID(id);
            const auto opened = HistoryStoreEnvelope::openMeta<DeletedRow>(
                found->second->meta, found->second->id, HistoryStoreEnvelope::recentlyDeletedMetaLabel, open);
            if (opened.overviewRevision != 0 || found->second->overview || !(opened.row == expected)) {
                throw Failure::recentlyDeletedContentMismatch(id);
            }
        }
        return record;
    }

    // The digest follows toJson, so a change to a row type's JSON changes the digests of otherwise
    // equal rows.
    template <typename Row>
    static std::string rowDigest(const Row& row) {
        return digestOfSortedJSON(row.toJson());
    }

    static Bytes sealRecord(const Record& record, const HistoryStoreEnvelope::SealFunction& seal);
    static Record openRecord(std::span<const std::uint8_t> sealed, const HistoryStoreEnvelope::OpenFunction& open);

private:
    static std::string digestOfSortedJSON(const nlohmann::ordered_json& json);
    static std::map<std::string, const HistoryStore::StoredRow*> indexStored(
        const std::vector<HistoryStore::StoredRow>& rows);
};

} // namespace velmora
