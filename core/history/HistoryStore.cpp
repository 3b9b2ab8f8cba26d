/*
 * Opens, configures and closes the SQLite database, and supplies the write path, the checkpoint
 * path and the row scan that store operations build on. A write passes through writeTransaction,
 * which commits, reports a removed launch page record, and then lets flushAfterCommit decide
 * whether checkpointAndFlush runs. The flag needsCheckpointFlush_ links these steps: the open or a
 * failed flush leaves it set, and the next write acts on it. The static readers bypass all of this
 * and share withQueryOnlyConnection, which opens and closes a connection around one read. Errors
 * leave as exceptions, so each path releases its handle or transaction before rethrowing.
 */
#include "core/history/HistoryStore.hpp"

#include "core/history/SQLiteSharedMemoryGuard.hpp"
#include "core/history/SQLiteStatement.hpp"
#include "platform/foundation/FileError.hpp"
#include "platform/foundation/Text.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace velmora {

namespace {

namespace fs = std::filesystem;

constexpr int openBusyTimeoutMs = 2000;

// Guarantees a result above 0, since 0 means success to the callers: with EIO at 5, an errno of 0
// comes back as 5, while 28 (ENOSPC) stays 28. It has to be called before anything else can
// overwrite errno.
std::int32_t errnoOrEIO() { return std::max<std::int32_t>(errno, EIO); }

std::int32_t defaultFullfsync(std::int32_t descriptor) {
    // Linux has no F_FULLFSYNC; fsync forces data and metadata to the device.
    return ::fsync(descriptor) == 0 ? 0 : errnoOrEIO();
}

// The database and its log files are 0600 whatever the umask. SQLite gives
// the "-wal" and "-shm" files it creates the database file's own mode, so a
// private database file keeps new ones private; files an earlier version left
// open to others are narrowed. Links are never followed, and no descriptor is
// opened on a file that exists: closing one would drop the locks that other
// connections of this process hold on it.
void makeFilesPrivate(const fs::path& database) {
    // O_EXCL makes the call succeed only when it creates the file, so a descriptor is closed here
    // only on a file no connection has opened yet. SQLite later finds an empty file, which it
    // accepts as a new database.
    const int created = ::open(database.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (created >= 0) {
        ::close(created);
    } else if (errno != EEXIST) {
        if (errno == ENOSPC || errno == EDQUOT) throw HistoryStoreFailure::diskFull(SQLITE_CANTOPEN);
        throw HistoryStoreFailure::openFailed(SQLITE_CANTOPEN);
    }
    // The empty suffix stands for the database itself. It is checked even when just created,
    // because a umask can take bits away from the 0600 passed to open.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path path = database;
        path += suffix;
        struct stat st {};
        // A missing log file is normal and is skipped, as is anything but a regular file. The mask
        // 07777 also compares the set-id and sticky bits: 0644 and 04600 are both changed, and
        // only exactly 0600 is left alone.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07777) == 0600) continue;
        if (::fchmodat(AT_FDCWD, path.c_str(), 0600, AT_SYMLINK_NOFOLLOW) == 0) continue;
        // Without /proc the C library cannot change a mode without following
        // links; the file was a regular one a moment ago.
        if ((errno == EOPNOTSUPP || errno == ENOTSUP) && ::chmod(path.c_str(), 0600) == 0) continue;
        throw HistoryStoreFailure::openFailed(SQLITE_PERM);
    }
}

// sqlite3_exec runs every statement in the string and stops at the first that fails, which lets
// the schema travel as one string. The failure is built from the connection's error state, so no
// other call on it may come in between.
void executeOn(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw sqliteFailureOf(db);
    }
}

std::string pageCacheSetting(int kib) { return "PRAGMA cache_size = -" + std::to_string(kib) + ";"; }

// The write transaction's page cache for as long as it lives; the connection's own
// small one again afterwards, which lets go of the pages past it.
class WritePageCache {
public:
    explicit WritePageCache(sqlite3* db) : db_(db) {
        static const std::string widen = pageCacheSetting(HistoryStore::writePageCacheKiB);
        executeOn(db_, widen.c_str());
    }
    ~WritePageCache() {
        static const std::string narrow = pageCacheSetting(HistoryStore::pageCacheKiB);
        // Setting a size fails only on a closed connection, which holds no pages.
        sqlite3_exec(db_, narrow.c_str(), nullptr, nullptr, nullptr);
    }
    // A copy would have its own destructor and shrink the cache while the first object's
    // transaction was still running.
    WritePageCache(const WritePageCache&) = delete;
    WritePageCache& operator=(const WritePageCache&) = delete;

private:
    sqlite3* db_;
};

} // namespace

std::vector<HistoryStore::StoredMetaRow> HistoryStore::selectClipMetaRows(sqlite3* db) {
    std::vector<HistoryStore::StoredMetaRow> rows;
    // With the largest possible slice size the scan never fills a slice, so the callback runs once
    // at the end with all the rows. For an empty table it does not run at all and `rows` stays
    // empty.
    selectClipMetaRows(db, std::numeric_limits<std::size_t>::max(), [&rows](std::vector<StoredMetaRow> slice) {
        rows = std::move(slice);
        return std::vector<StoredMetaRow>{};
    });
    return rows;
}

// Streams the table through `exchange` and returns the number of rows handed over. With chunkRows
// at 2 and five rows, it hands over 2, 2 and 1 and returns 5. What `exchange` returns is only
// storage to overwrite, so its contents do not matter.
std::size_t HistoryStore::selectClipMetaRows(sqlite3* db, std::size_t chunkRows, const MetaRowExchange& exchange) {
    SQLiteStatement statement(db, "SELECT rid, id, meta, overview IS NOT NULL FROM clips ORDER BY rid ASC;");
    // A size of 0 becomes 1: `filled` is at least 1 when it is compared, so a 0 would never match
    // and the whole table would pile up in one slice.
    const std::size_t slice = std::max<std::size_t>(chunkRows, 1);
    const bool sliced = slice != std::numeric_limits<std::size_t>::max();
    // The first `filled` rows hold this slice; any after them are a used
    // slice's rows, kept for their buffers.
    std::vector<HistoryStore::StoredMetaRow> rows;
    std::size_t filled = 0;
    std::size_t handed = 0;
    const auto handOver = [&] {
        // Cuts off recycled rows this slice did not overwrite. If a returned vector holds 100 rows
        // and the last slice reads 30, the 70 stale ones must not be handed over again.
        rows.resize(filled);
        handed += filled;
        rows = exchange(std::move(rows));
        filled = 0;
    };
    int result;
    while ((result = statement.step()) == SQLITE_ROW) {
        if (filled == rows.size()) {
            // The unsliced case must not reserve, since its slice size is the largest size_t and
            // reserve would throw.
            if (rows.empty() && sliced) rows.reserve(slice);
            rows.emplace_back();
        }
        StoredMetaRow& row = rows[filled++];
        row.rid = statement.columnInt64(0);
        statement.readText(1, row.id);
        statement.readBlobOrEmpty(2, row.meta);
        row.hasOverview = statement.columnInt64(3) != 0;
        if (filled == slice) handOver();
    }
    // Checked before the last hand-over, so a failed read does not pass on its partial slice. Full
    // slices handed over earlier are already with the caller, who has to discard them when this
    // throws.
    if (result != SQLITE_DONE) throw sqliteFailureOf(db);
    if (filled > 0) handOver();
    return handed;
}

namespace {

// Runs `read` on a query-only connection to an existing database file.
template <typename Result, typename Read>
Result withQueryOnlyConnection(const fs::path& at, Result empty, Read read) {
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0) return empty;
    SQLiteSharedMemoryGuard::install();
    sqlite3* db = nullptr;
    // There is no create flag, so a file that vanishes after the stat is not made anew. The open
    // is read-write because a reader of a write-ahead-log database still marks its place in the
    // shared "-shm" file; query_only below is what refuses changes to the data.
    const int opened = sqlite3_open_v2(at.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                       nullptr);
    if (opened != SQLITE_OK || db == nullptr) {
        // SQLite may hand back a handle even when the open fails, and it must be closed too.
        // Closing null does nothing.
        sqlite3_close_v2(db);
        throw HistoryStoreFailure::openFailed(opened);
    }
    try {
        sqlite3_busy_timeout(db, openBusyTimeoutMs);
        // Leaves the log for the store's own connection to checkpoint: a
        // reader never changes the database file.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        executeOn(db, "PRAGMA query_only = 1;");
        // The connection closes before the result is returned, so a result must own its data and
        // not point into a statement's columns.
        Result result = read(db);
        sqlite3_close_v2(db);
        return result;
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
}

} // namespace

// IF NOT EXISTS makes this harmless on every open, but it also means that editing a table here
// does not change databases that already have it. `rid` is SQLite's own row id, so scans ordered
// by it follow the table without a sort.
const char* const HistoryStore::schema =
    "CREATE TABLE IF NOT EXISTS clips(rid INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, meta BLOB NOT NULL, "
    "overview BLOB); CREATE TABLE IF NOT EXISTS recently_deleted(rid INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, "
    "meta BLOB NOT NULL); CREATE TABLE IF NOT EXISTS store_info(key TEXT PRIMARY KEY, value BLOB);";

// Each rule holds the name, the value to set, and the text SQLite answers when asked, in lower
// case. The two often differ: synchronous is set to FULL and reads back as 2.
const std::vector<HistoryStore::PragmaRule>& HistoryStore::defaultPragmas() {
    static const std::vector<PragmaRule> rules = {
        {"trusted_schema", "OFF", "0"},      {"journal_mode", "WAL", "wal"}, {"synchronous", "FULL", "2"},
        {"fullfsync", "ON", "1"},            {"checkpoint_fullfsync", "ON", "1"},
        {"secure_delete", "ON", "1"},        {"temp_store", "MEMORY", "2"},
    };
    return rules;
}

HistoryStore::HistoryStore(fs::path databaseURL, std::vector<PragmaRule> pragmaRules, FullfsyncHook fullfsyncHook,
                           Executor* queue, OpenCheckpoint openCheckpoint)
    : databaseURL_(std::move(databaseURL)),
      fullfsyncHook_(fullfsyncHook ? std::move(fullfsyncHook) : FullfsyncHook(defaultFullfsync)) {
    SQLiteSharedMemoryGuard::install();
    makeFilesPrivate(databaseURL_);
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(databaseURL_.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (opened != SQLITE_OK || db == nullptr) {
        sqlite3_close_v2(db);
        throw Failure::openFailed(opened);
    }
    // Set before the setup steps, because execute() and checkpointAndFlush() reach the database
    // through connection(), which throws while db_ is null.
    db_ = db;
    try {
        sqlite3_busy_timeout(db_, openBusyTimeoutMs);
        const int fd = ::open(databaseURL_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw Failure::fullfsyncFailed(errnoOrEIO());
        fullfsyncFD_ = fd;
        for (const auto& rule : pragmaRules) {
            execute(("PRAGMA " + rule.name + " = " + rule.setValue + ";").c_str());
            const std::string readback = Text::lowercased(SQLiteStatement::querySingleText(db_, "PRAGMA " + rule.name + ";"));
            if (readback != rule.expectedReadback) throw Failure::pragmaMismatch(rule.name + "=" + readback);
        }
        execute(pageCacheSetting(pageCacheKiB).c_str());
        execute(schema);
        if (openCheckpoint == OpenCheckpoint::atOpen) {
            checkpointAndFlush();
        } else {
            needsCheckpointFlush_ = true;
        }
        // From here on a lock held by another connection fails a statement at once instead of
        // stalling the queue for up to 2 s.
        sqlite3_busy_timeout(db_, 0);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the connection and descriptor
        // are released here.
        closeLocked();
        throw;
    }
    if (queue == nullptr) {
        ownQueue_ = std::make_unique<SerialQueue>("history store");
        queue = ownQueue_.get();
    }
    queue_ = queue;
}

HistoryStore::~HistoryStore() {
    // Lets work already queued finish before the connection goes.
    ownQueue_.reset();
    closeLocked();
}

sqlite3* HistoryStore::connection() const {
    if (db_ == nullptr) throw Failure::storeClosed();
    return db_;
}

// May run twice, as it does when close() precedes the destructor: the second pass finds a null
// handle and -1. The connection goes first, because closing any descriptor of a file drops the
// process's POSIX locks on it, including those SQLite relies on.
void HistoryStore::closeLocked() {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    const int fd = fullfsyncFD_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

// Operations that reach the queue after this one fail with storeClosed when they ask for
// connection().
Task<void> HistoryStore::close() {
    co_await resumeOn(queue());
    closeLocked();
}

void HistoryStore::execute(const char* sql) { executeOn(connection(), sql); }

Task<HistoryStore::PageCacheUse> HistoryStore::pageCacheUseForTesting() {
    co_await resumeOn(queue());
    sqlite3* db = connection();
    int used = 0;
    int spilled = 0;
    int highest = 0;
    // The final 0 leaves the counters running, so the spill count covers the time since the open.
    if (sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) != SQLITE_OK ||
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_SPILL, &spilled, &highest, 0) != SQLITE_OK) {
        throw sqliteFailureOf(db);
    }
    co_return PageCacheUse{used, spilled};
}

void HistoryStore::checkpointAndFlush() {
    sqlite3* db = connection();
    std::int32_t busy = 0;
    std::int32_t log = 0;
    std::int32_t checkpointed = 0;
    bool complete = false;
    // The attempts follow one another without a pause; any waiting comes from the busy time-out,
    // which is 0 once the constructor is done.
    for (int attempt = 0; attempt < 3 && !complete; ++attempt) {
        SQLiteStatement statement(db, "PRAGMA wal_checkpoint(TRUNCATE);");
        if (statement.step() != SQLITE_ROW) throw sqliteFailureOf(db);
        busy = static_cast<std::int32_t>(statement.columnInt64(0));
        log = static_cast<std::int32_t>(statement.columnInt64(1));
        checkpointed = static_cast<std::int32_t>(statement.columnInt64(2));
        complete = busy == 0 && log >= 0 && log == checkpointed;
    }
    if (!complete) throw Failure::checkpointIncomplete(busy, log, checkpointed);
    // The flush comes after the checkpoint so that it covers the pages just copied into the
    // database file.
    const std::int32_t flushed = fullfsyncHook_(fullfsyncFD_.load());
    if (flushed != 0) throw Failure::fullfsyncFailed(flushed);
}

void HistoryStore::flushAfterCommit(FlushRule rule) {
    if (rule == FlushRule::whenPending && !needsCheckpointFlush_) return;
    // Raised before the attempt, so that a throw below leaves it set and the next write tries
    // again even under whenPending.
    needsCheckpointFlush_ = true;
    checkpointAndFlush();
    needsCheckpointFlush_ = false;
}

// Runs `body` inside one transaction; if it throws, its changes are rolled back and the exception
// goes on. An exception from the handler or the flush comes after the commit, so the caller then
// sees a failure although the rows are stored.
void HistoryStore::writeTransaction(FlushRule rule, const std::function<void()>& body, bool keepsLaunchPage) {
    sqlite3* db = connection();
    bool removedLaunchPage = false;
    {
        const WritePageCache pageCache(db);
        // IMMEDIATE takes the write lock now, so a conflict with another writer shows before
        // `body` has done any work.
        execute("BEGIN IMMEDIATE TRANSACTION;");
        try {
            body();
            // Any change of the rows may change which clips come first: the record
            // naming them goes in the same transaction.
            if (!keepsLaunchPage) {
                SQLiteStatement forget(db, "DELETE FROM store_info WHERE key = ?1;");
                forget.bindText(1, launchPageKey);
                if (forget.step() != SQLITE_DONE) throw sqliteFailureOf(db);
                // Counts the DELETE just run, so it must be read before another statement changes
                // rows. It is 0 when there was no record, and then the handler is not called.
                removedLaunchPage = sqlite3_changes(db) > 0;
            }
        } catch (...) {
            // The result is ignored because SQLite rolls back by itself after some errors, such as
            // a full disk, and this statement then fails with nothing left to undo.
            sqlite3_exec(db, "ROLLBACK TRANSACTION;", nullptr, nullptr, nullptr);
            throw;
        }
        commitOrRollBack(db);
    }
    if (removedLaunchPage) {
        std::function<void()> removed;
        {
            // The handler is copied under the lock and called outside it, so it may itself call
            // setLaunchPageRemovedHandler without a deadlock.
            MutexLock guard(launchPageRemovedMutex_);
            removed = launchPageRemoved_;
        }
        if (removed) removed();
    }
    flushAfterCommit(rule);
}

void HistoryStore::setLaunchPageRemovedHandler(std::function<void()> handler) {
    MutexLock guard(launchPageRemovedMutex_);
    launchPageRemoved_ = std::move(handler);
}

void HistoryStore::destroyFiles(const fs::path& at) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path path = at;
        path += suffix;
        struct stat st {};
        // A file that is not there counts as removed, so calling this twice is fine. unlink acts
        // on the name itself: a link is removed and its target stays.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (::unlink(path.c_str()) != 0) throw FileError(FileError::Reason::io, "remove", path, errno);
    }
}

std::vector<HistoryStore::StoredMetaRow> HistoryStore::readClipMetaRows(const fs::path& at) {
    return withQueryOnlyConnection(at, std::vector<StoredMetaRow>{}, [](sqlite3* db) { return selectClipMetaRows(db); });
}

std::vector<std::string> HistoryStore::readClipIDs(const fs::path& at) {
    return withQueryOnlyConnection(at, std::vector<std::string>{}, [](sqlite3* db) {
        SQLiteStatement statement(db, "SELECT id FROM clips ORDER BY rid ASC;");
        std::vector<std::string> ids;
        int result;
        while ((result = statement.step()) == SQLITE_ROW) ids.push_back(statement.columnText(0));
        if (result != SQLITE_DONE) throw Failure::sqliteError(result);
        return ids;
    });
}

std::vector<std::string> HistoryStore::integrityProblems(const fs::path& at) {
    return withQueryOnlyConnection(at, std::vector<std::string>{}, [](sqlite3* db) {
        SQLiteStatement statement(db, "PRAGMA integrity_check;");
        std::vector<std::string> problems;
        int result;
        while ((result = statement.step()) == SQLITE_ROW) {
            std::string line = statement.columnText(0);
            // A sound database answers with the single row "ok", which is dropped, so an empty
            // result means no problems.
            if (line != "ok") problems.push_back(std::move(line));
        }
        if (result != SQLITE_DONE) throw sqliteFailureOf(db);
        return problems;
    });
}

std::optional<Bytes> HistoryStore::readStoreInfo(const fs::path& at, const std::string& forKey) {
    return withQueryOnlyConnection(at, std::optional<Bytes>{}, [&](sqlite3* db) -> std::optional<Bytes> {
        SQLiteStatement statement(db, "SELECT value FROM store_info WHERE key = ?1;");
        statement.bindText(1, forKey);
        // One step is enough, as `key` is the primary key and matches at most one row. A missing
        // key and a missing file both come back as nullopt.
        const int result = statement.step();
        if (result == SQLITE_ROW) return statement.columnBlob(0);
        if (result == SQLITE_DONE) return std::nullopt;
        throw Failure::sqliteError(result);
    });
}

} // namespace velmora
