/*
 * Reads and writes the clips, recently_deleted and store_info tables over one SQLite connection.
 * The coroutines move to the store's queue before they use the connection, while the plain helpers
 * such as insertOne and putStoreInfo stay on the caller's thread and count on it being there
 * already. Row changes run as a body passed to writeTransaction, together with a rule for the
 * flush after the commit, and report failure by throwing out of that body. Reads return complete
 * results or throw, so a partial list does not reach the caller.
 */
#include "core/history/HistoryStore.hpp"

#include "core/history/SQLiteStatement.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/foundation/Text.hpp"

#include <sqlite3.h>

#include <set>

namespace velmora {

namespace {

// Counts the first try too, so a row gets at most three replacement row ids.
constexpr int insertAttempts = 4;

// A uniformly random row id from 1 to 2^63 - 1.
std::int64_t randomRowID() {
    for (;;) {
        const Bytes bytes = Random::bytes(8);
        std::uint64_t value = 0;
        for (const auto b : bytes) value = (value << 8) | b;
        // Clearing the top bit keeps the signed result from being negative. Zero is drawn again
        // rather than mapped to another value, which keeps the remaining values equally likely.
        value &= 0x7FFF'FFFF'FFFF'FFFFULL;
        if (value != 0) return static_cast<std::int64_t>(value);
    }
}

} // namespace

Task<std::string> HistoryStore::pragmaValue(std::string name) {
    co_await resumeOn(queue());
    co_return Text::lowercased(SQLiteStatement::querySingleText(connection(), "PRAGMA " + name + ";"));
}

// Inserts one row and returns the row id it got, drawing a new one when the first is taken. It
// opens no transaction, so callers run it inside theirs. An empty ridGenerator selects random row
// ids, and overview is ignored when hasOverview is false.
std::int64_t HistoryStore::insertOne(const char* table, bool hasOverview, const std::string& id, const Bytes& meta,
                                     const std::optional<Bytes>& overview, const RowIDGenerator& ridGenerator) {
    sqlite3* db = connection();
    const std::string sql = std::string("INSERT INTO ") + table +
                            (hasOverview ? "(rid, id, meta, overview) VALUES (?1, ?2, ?3, ?4);"
                                         : "(rid, id, meta) VALUES (?1, ?2, ?3);");
    SQLiteStatement statement(db, sql.c_str());
    for (int attempt = 1;; ++attempt) {
        const std::int64_t rid = ridGenerator ? ridGenerator() : randomRowID();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
        // retry starts here.
        statement.reset();
        statement.bindInt64(1, rid);
        statement.bindText(2, id);
        statement.bindBlob(3, meta);
        if (hasOverview) statement.bindBlob(4, overview);
        if (statement.step() == SQLITE_DONE) return rid;
        // The extended code is needed because a taken row id and a taken clip id share the same
        // primary code, SQLITE_CONSTRAINT. Only the first is worth retrying: another row id cannot
        // cure a duplicate clip id. A constraint failure undoes just the failed INSERT, so the
        // surrounding transaction is still usable for the next try.
        const int code = sqlite3_extended_errcode(db);
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY) {
            if (attempt == insertAttempts) throw Failure::ridCollisionExhausted();
            continue;
        }
        if (code == SQLITE_CONSTRAINT_UNIQUE) throw Failure::duplicateClipID(id);
        throw sqliteFailureOf(db);
    }
}

// The arguments are taken by value because the coroutine outlives the call expression once it
// moves to the queue; references to a caller's temporaries could dangle there.
Task<std::int64_t> HistoryStore::insert(std::string id, Bytes meta, std::optional<Bytes> overview,
                                        RowIDGenerator ridGenerator) {
    co_await resumeOn(queue());
    std::int64_t rid = 0;
    writeTransaction(FlushRule::whenPending,
                     [&] { rid = insertOne("clips", true, id, meta, overview, ridGenerator); });
    co_return rid;
}

// Inserts all rows in one transaction and returns their row ids in input order. One duplicate clip
// id throws out of the body, so the batch does not succeed in part.
Task<std::vector<std::int64_t>> HistoryStore::insertClipBatch(std::vector<ClipInput> rows,
                                                              RowIDGenerator ridGenerator) {
    co_await resumeOn(queue());
    std::vector<std::int64_t> rids;
    rids.reserve(rows.size());
    writeTransaction(FlushRule::whenPending, [&] {
        // Starting from empty keeps the result to the ids of a single pass over the rows, however
        // often this body is run.
        rids.clear();
        for (const auto& row : rows) {
            rids.push_back(insertOne("clips", true, row.id, row.meta, row.overview, ridGenerator));
        }
    });
    co_return rids;
}

Task<void> HistoryStore::updateMeta(std::string id, Bytes meta, OverviewUpdate overview) {
    co_await resumeOn(queue());
    // Replacing or clearing an overview asks for an unconditional flush; a change to the meta
    // alone uses the same rule as an insert.
    const FlushRule rule = overview.has_value() ? FlushRule::always : FlushRule::whenPending;
    writeTransaction(rule, [&] {
        sqlite3* db = connection();
        // Without an overview update the column is left out of the statement, so its stored value
        // stays. The parameters are numbered so that the id is ?2 in both forms.
        const std::string sql =
            std::string("UPDATE clips SET meta = ?1") + (overview ? ", overview = ?3" : "") + " WHERE id = ?2;";
        SQLiteStatement statement(db, sql.c_str());
        statement.bindBlob(1, meta);
        statement.bindText(2, id);
        if (overview) statement.bindBlob(3, *overview);
        if (statement.step() != SQLITE_DONE) throw sqliteFailureOf(db);
        // SQLite counts a matched row as changed even when the new values equal the old ones, so a
        // count of zero means that no row has this id.
        if (sqlite3_changes64(db) != 1) throw Failure::clipNotFound(id);
    });
}

// Deletes the named clips in one transaction and returns how many rows went. Unknown and repeated
// ids add nothing: with a and b stored, the list a, a, b gives 1 + 0 + 1 = 2.
Task<std::int64_t> HistoryStore::deleteRows(std::vector<std::string> ids) {
    co_await resumeOn(queue());
    // An empty list still asks for the unconditional flush, but opens no transaction.
    if (ids.empty()) {
        connection();
        flushAfterCommit(FlushRule::always);
        co_return 0;
    }
    std::int64_t deleted = 0;
    writeTransaction(FlushRule::always, [&] {
        sqlite3* db = connection();
        SQLiteStatement statement(db, "DELETE FROM clips WHERE id = ?1;");
        for (const auto& id : ids) {
            statement.reset();
            statement.bindText(1, id);
            if (statement.step() != SQLITE_DONE) throw sqliteFailureOf(db);
            deleted += sqlite3_changes64(db);
        }
    });
    co_return deleted;
}

Task<std::optional<HistoryStore::StoredRow>> HistoryStore::row(std::string id) {
    co_await resumeOn(queue());
    SQLiteStatement statement(connection(), "SELECT rid, id, meta, overview FROM clips WHERE id = ?1;");
    statement.bindText(1, id);
    const int result = statement.step();
    // No matching row is an ordinary answer here, not an error; any result other than a row or the
    // end is thrown.
    if (result == SQLITE_DONE) co_return std::nullopt;
    if (result != SQLITE_ROW) throw Failure::sqliteError(result);
    co_return StoredRow{statement.columnInt64(0), statement.columnText(1), statement.columnBlobOrEmpty(2),
                        statement.columnBlob(3)};
}

// Loads a whole table into memory in row id order. With random row ids that order is stable but
// says nothing about when a row was added. The table name goes into the SQL text, since it cannot
// be bound.
std::vector<HistoryStore::StoredRow> HistoryStore::selectAllRows(const char* table, bool hasOverview) {
    const std::string sql = hasOverview
                                ? std::string("SELECT rid, id, meta, overview FROM ") + table + " ORDER BY rid ASC;"
                                : std::string("SELECT rid, id, meta FROM ") + table + " ORDER BY rid ASC;";
    SQLiteStatement statement(connection(), sql.c_str());
    std::vector<StoredRow> rows;
    int result;
    while ((result = statement.step()) == SQLITE_ROW) {
        // The shorter query has no fourth column, so column 3 is read only when hasOverview is
        // true.
        rows.push_back({statement.columnInt64(0), statement.columnText(1), statement.columnBlobOrEmpty(2),
                        hasOverview ? statement.columnBlob(3) : std::nullopt});
    }
    // The loop also stops on an error, so the last result decides whether the list is complete;
    // otherwise the rows gathered so far are discarded.
    if (result != SQLITE_DONE) throw Failure::sqliteError(result);
    return rows;
}

Task<std::vector<HistoryStore::StoredRow>> HistoryStore::allClipRows() {
    co_await resumeOn(queue());
    sqlite3* db = connection();
    try {
        auto rows = selectAllRows("clips", true);
        // A full read can fill the connection's page cache, so SQLite is asked to give back what
        // it can, here and on the failure path. By now selectAllRows has returned and its
        // statement is out of scope.
        sqlite3_db_release_memory(db);
        co_return rows;
    } catch (...) {
        sqlite3_db_release_memory(db);
        throw;
    }
}

Task<std::vector<HistoryStore::StoredMetaRow>> HistoryStore::allClipMetaRows() {
    co_await resumeOn(queue());
    sqlite3* db = connection();
    try {
        auto rows = selectClipMetaRows(db);
        sqlite3_db_release_memory(db);
        co_return rows;
    } catch (...) {
        sqlite3_db_release_memory(db);
        throw;
    }
}

// Adapts a callback that only consumes slices to the exchange form, which must return a vector:
// each slice is moved into the callback and an empty vector goes back. The count comes from
// allClipMetaRowSlices.
Task<std::size_t> HistoryStore::allClipMetaRows(std::size_t chunkRows, MetaRowChunk chunk) {
    Task<std::size_t> reading = allClipMetaRowSlices(chunkRows, [chunk = std::move(chunk)](std::vector<StoredMetaRow> slice) {
        chunk(std::move(slice));
        return std::vector<StoredMetaRow>{};
    });
    co_return co_await std::move(reading);
}

Task<std::size_t> HistoryStore::allClipMetaRowSlices(std::size_t chunkRows, MetaRowExchange exchange,
                                                     PageReads pageReads) {
    co_await resumeOn(queue());
    sqlite3* db = connection();
    // The mapping covers the whole file, and goes with the read: the
    // connection's other work keeps its copied reads.
    const bool mapped = pageReads == PageReads::mapped;
    // The value is an upper limit in bytes, 4 GiB, and SQLite may lower it to its built-in
    // maximum.
    if (mapped) execute("PRAGMA mmap_size = 4294967296;");
    const auto unmap = [db, mapped] {
        if (mapped) sqlite3_exec(db, "PRAGMA mmap_size = 0;", nullptr, nullptr, nullptr);
        sqlite3_db_release_memory(db);
    };
    try {
        const std::size_t handed = selectClipMetaRows(db, chunkRows, exchange);
        unmap();
        co_return handed;
    } catch (...) {
        unmap();
        throw;
    }
}

// Changes no rows: it only runs the flush that normally follows a commit, with the unconditional
// rule. flushPending does the same with the conditional one.
Task<void> HistoryStore::checkpointToDisk() {
    co_await resumeOn(queue());
    connection();
    flushAfterCommit(FlushRule::always);
}

Task<void> HistoryStore::flushPending() {
    co_await resumeOn(queue());
    connection();
    flushAfterCommit(FlushRule::whenPending);
}

// The automatic checkpoint threshold belongs to the connection and is not saved in the database,
// so it lasts until resumeCheckpoints or until the connection closes. Pair the two calls.
Task<void> HistoryStore::deferCheckpoints() {
    co_await resumeOn(queue());
    sqlite3* db = connection();
    if (sqlite3_wal_autocheckpoint(db, deferredCheckpointPages) != SQLITE_OK) throw sqliteFailureOf(db);
}

Task<void> HistoryStore::resumeCheckpoints() {
    co_await resumeOn(queue());
    sqlite3* db = connection();
    if (sqlite3_wal_autocheckpoint(db, ordinaryCheckpointPages) != SQLITE_OK) throw sqliteFailureOf(db);
    // The ordinary threshold is back in place before this flush, so a flush that throws does not
    // leave checkpoints deferred.
    flushAfterCommit(FlushRule::always);
}

Task<std::vector<HistoryStore::OverviewRow>> HistoryStore::overviewsByRID(std::vector<std::int64_t> rids) {
    co_await resumeOn(queue());
    std::vector<OverviewRow> rows;
    if (rids.empty()) co_return rows;
    sqlite3* db = connection();
    // One read transaction for the whole batch: the lookups share one snapshot
    // and one shared lock, rather than each taking and dropping its own.
    execute("BEGIN DEFERRED TRANSACTION;");
    try {
        SQLiteStatement statement(db, "SELECT id, overview FROM clips WHERE rid = ?1 AND overview IS NOT NULL;");
        // The set removes repeats and sorts, so the result follows row id order and not the
        // caller's: 7, 3, 7 is looked up as 3, then 7. Rows that are missing or have no overview
        // are left out, so callers must match results by rid.
        for (const std::int64_t rid : std::set<std::int64_t>(rids.begin(), rids.end())) {
            statement.reset();
            statement.bindInt64(1, rid);
            const int result = statement.step();
            if (result == SQLITE_DONE) continue;
            if (result != SQLITE_ROW) throw Failure::sqliteError(result);
            rows.push_back({rid, statement.columnText(0), statement.columnBlobOrEmpty(1)});
        }
    } catch (...) {
        // The statement has already been destroyed on leaving the try block. The rollback's own
        // result is ignored so that the first error is the one rethrown.
        sqlite3_exec(db, "ROLLBACK TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_db_release_memory(db);
        throw;
    }
    // The commit has its own try block so that its failure does not run the rollback above as
    // well.
    try {
        commitOrRollBack(db);
    } catch (...) {
        sqlite3_db_release_memory(db);
        throw;
    }
    sqlite3_db_release_memory(db);
    co_return rows;
}

// Both ends are included, so first equal to last reads at most one row, and a reversed range gives
// an empty list without using the connection. A single SELECT sees one snapshot by itself, so no
// explicit transaction is opened.
Task<std::vector<HistoryStore::OverviewRow>> HistoryStore::overviewsInRIDRange(std::int64_t first, std::int64_t last) {
    co_await resumeOn(queue());
    std::vector<OverviewRow> rows;
    if (first > last) co_return rows;
    sqlite3* db = connection();
    // A mapping of the file for each batch cost more (its pages faulted in again every time,
    // and counted as the process's own while mapped) than the copied reads it saves.
    try {
        SQLiteStatement statement(
            db, "SELECT rid, id, overview FROM clips WHERE rid BETWEEN ?1 AND ?2 AND overview IS NOT NULL ORDER BY rid;");
        statement.bindInt64(1, first);
        statement.bindInt64(2, last);
        for (;;) {
            const int result = statement.step();
            if (result == SQLITE_DONE) break;
            if (result != SQLITE_ROW) throw Failure::sqliteError(result);
            rows.push_back({statement.columnInt64(0), statement.columnText(1), statement.columnBlobOrEmpty(2)});
        }
    } catch (...) {
        sqlite3_db_release_memory(db);
        throw;
    }
    sqlite3_db_release_memory(db);
    co_return rows;
}

// Adds an overview to an existing row if the row is still at the expected revision, and tells
// whether it did. It does not switch to the queue, so the caller must already be on it. The check
// and the update share one transaction, so the meta that was checked is the one the overview is
// stored beside.
bool HistoryStore::backfillOverviewLocked(const std::string& id, std::int64_t expectedRevision,
                                          const Bytes& sealedOverview, const HistoryStoreEnvelope::OpenFunction& open,
                                          const std::function<std::int64_t(const Bytes& meta)>& revisionOf) {
    bool written = false;
    writeTransaction(FlushRule::whenPending, [&] {
        sqlite3* db = connection();
        Bytes meta;
        {
            SQLiteStatement select(db, "SELECT meta FROM clips WHERE id = ?1;");
            select.bindText(1, id);
            const int result = select.step();
            // Returning leaves only the body, not the function; written stays false and the caller
            // learns that the row is gone.
            if (result == SQLITE_DONE) return;
            if (result != SQLITE_ROW) throw Failure::sqliteError(result);
            meta = select.columnBlobOrEmpty(0);
        }
        // An edit since the overview was made wins: if 4 was expected and the row is now at 5,
        // nothing is written.
        if (revisionOf(meta) != expectedRevision) return;
        // Proves the overview was sealed for this row and revision before it is kept.
        HistoryStoreEnvelope::openOverview(sealedOverview, id, expectedRevision, open);
        SQLiteStatement update(db, "UPDATE clips SET overview = ?1 WHERE id = ?2;");
        update.bindBlob(1, sealedOverview);
        update.bindText(2, id);
        if (update.step() != SQLITE_DONE) throw sqliteFailureOf(db);
        written = sqlite3_changes64(db) == 1;
    });
    return written;
}

// The rows come back with no overview, since this table is read without that column.
Task<std::vector<HistoryStore::StoredRow>> HistoryStore::allRecentlyDeletedRows() {
    co_await resumeOn(queue());
    co_return selectAllRows("recently_deleted", false);
}

Task<std::optional<Bytes>> HistoryStore::storeInfo(std::string key) {
    co_await resumeOn(queue());
    SQLiteStatement statement(connection(), "SELECT value FROM store_info WHERE key = ?1;");
    statement.bindText(1, key);
    const int result = statement.step();
    if (result == SQLITE_ROW) co_return statement.columnBlob(0);
    if (result == SQLITE_DONE) co_return std::nullopt;
    throw Failure::sqliteError(result);
}

// Stores a value under a key, replacing an earlier one. It opens no transaction, which lets
// migrate commit its record together with the rows it describes.
void HistoryStore::putStoreInfo(const std::string& key, const Bytes& value) {
    sqlite3* db = connection();
    SQLiteStatement statement(db, "INSERT OR REPLACE INTO store_info(key, value) VALUES (?1, ?2);");
    statement.bindText(1, key);
    statement.bindBlob(2, value);
    if (statement.step() != SQLITE_DONE) throw sqliteFailureOf(db);
}

Task<void> HistoryStore::setStoreInfo(Bytes value, std::string key) {
    co_await resumeOn(queue());
    writeTransaction(FlushRule::whenPending, [&] { putStoreInfo(key, value); });
}

Task<void> HistoryStore::setLaunchPage(Bytes sealed) {
    co_await resumeOn(queue());
    // The final true marks this as the one write that keeps the launch page record; other write
    // transactions remove it.
    writeTransaction(
        FlushRule::whenPending, [&] { putStoreInfo(launchPageKey, sealed); }, true);
}

// Results follow the order of ids, which keeps a page in its display order. Unknown ids are
// skipped and a repeated id gives a repeated row, unlike overviewsByRID, so positions need not
// line up with the input.
Task<std::vector<HistoryStore::StoredMetaRow>> HistoryStore::clipMetaRowsByID(std::vector<std::string> ids) {
    co_await resumeOn(queue());
    std::vector<StoredMetaRow> rows;
    if (ids.empty()) co_return rows;
    sqlite3* db = connection();
    // One snapshot for the whole page.
    execute("BEGIN DEFERRED TRANSACTION;");
    try {
        // The null test is evaluated by SQLite and yields 0 or 1, so the overview itself is not
        // copied out.
        SQLiteStatement statement(db, "SELECT rid, id, meta, overview IS NOT NULL FROM clips WHERE id = ?1;");
        for (const auto& id : ids) {
            statement.reset();
            statement.bindText(1, id);
            const int result = statement.step();
            if (result == SQLITE_DONE) continue;
            if (result != SQLITE_ROW) throw Failure::sqliteError(result);
            // The row is added first so that its text and blob are read straight into place. The
            // reference holds only until the next emplace_back.
            StoredMetaRow& row = rows.emplace_back();
            row.rid = statement.columnInt64(0);
            statement.readText(1, row.id);
            statement.readBlobOrEmpty(2, row.meta);
            row.hasOverview = statement.columnInt64(3) != 0;
        }
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK TRANSACTION;", nullptr, nullptr, nullptr);
        throw;
    }
    commitOrRollBack(db);
    co_return rows;
}

// Moves both sets of rows in and writes a record about them, all in one transaction. Clips arrive
// without overviews; backfillOverviewLocked can add them later.
Task<void> HistoryStore::migrate(std::vector<MetaInput> clips, std::vector<MetaInput> recentlyDeleted,
                                 RowIDGenerator ridGenerator, VerifyAndSealRecord verifyAndSealRecord) {
    co_await resumeOn(queue());
    writeTransaction(FlushRule::whenPending, [&] {
        for (const auto& clip : clips) insertOne("clips", true, clip.id, clip.meta, std::nullopt, ridGenerator);
        for (const auto& row : recentlyDeleted) {
            insertOne("recently_deleted", false, row.id, row.meta, std::nullopt, ridGenerator);
        }
        // The tables are read back inside the transaction, which sees its own uncommitted inserts.
        // The callback therefore checks what was stored, including rows that were there before,
        // and not the input lists.
        const auto storedClips = selectAllRows("clips", true);
        const auto storedRecentlyDeleted = selectAllRows("recently_deleted", false);
        const auto [key, value] = verifyAndSealRecord(storedClips, storedRecentlyDeleted);
        // The record goes in last, so a callback that throws prevents it from being written.
        putStoreInfo(key, value);
    });
}

} // namespace velmora
