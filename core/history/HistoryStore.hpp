#pragma once

#include "core/history/HistoryStoreEnvelope.hpp"
#include "core/history/HistoryStoreFailure.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/Task.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace velmora {

// history.sqlite: one sealed header row per clip (with an optional sealed
// overview), the sealed Recently Deleted rows a migration carried over, and a
// small key-value table. Every blob is an opaque sealed envelope made by the
// caller; the store never sees plaintext.
//
// An actor: it owns the one read-write connection and runs every operation
// on its queue, one at a time. The connection is set up with the pragma table
// (each setting read back and checked), write-ahead logging, a small page
// cache (pageCacheKiB), a busy time-out of 2 s while opening and none
// afterwards, and every write runs in an immediate transaction. Durability:
// the synchronous=FULL setting for ordinary writes; a TRUNCATE checkpoint
// followed by a flush of the file (fsync on Linux) at open (or, when the
// opener asks, on the queue later: see OpenCheckpoint), after deletes, after
// overview changes, on request and whenever an earlier flush failed.
//
// The static readers open their own short-lived query-only connections and
// may run on any thread.
//
// The database file and its "-wal" and "-shm" files are 0600. A disk (or
// quota) that refuses a write fails the operation, or the open, with
// Failure::diskFull; the rows already stored stay as they were.
class HistoryStore {
public:
    using Failure = HistoryStoreFailure;

    struct PragmaRule {
        std::string name;
        std::string setValue;
        std::string expectedReadback;
    };

    struct StoredRow {
        std::int64_t rid = 0;
        std::string id;
        Bytes meta;
        std::optional<Bytes> overview;
        friend bool operator==(const StoredRow&, const StoredRow&) = default;
    };

    struct StoredMetaRow {
        std::int64_t rid = 0;
        std::string id;
        Bytes meta;
        bool hasOverview = false;
        friend bool operator==(const StoredMetaRow&, const StoredMetaRow&) = default;
    };

    struct ClipInput {
        std::string id;
        Bytes meta;
        std::optional<Bytes> overview;
    };

    struct MetaInput {
        std::string id;
        Bytes meta;
    };

    struct OverviewRow {
        std::int64_t rid = 0;
        std::string id;
        Bytes overview;
        friend bool operator==(const OverviewRow&, const OverviewRow&) = default;
    };

    // Forces the file at the descriptor to stable storage: 0, or an error code above 0.
    using FullfsyncHook = std::function<std::int32_t(std::int32_t descriptor)>;
    // Replaces the random row id; called once per insert attempt.
    using RowIDGenerator = std::function<std::int64_t()>;
    // Checks the rows a migration read back and returns the store_info (key, value) to write.
    using VerifyAndSealRecord =
        std::function<std::pair<std::string, Bytes>(const std::vector<StoredRow>& clips,
                                                     const std::vector<StoredRow>& recentlyDeleted)>;
    // The overview argument of updateMeta: not given (leave it), given absent (NULL), given bytes.
    using OverviewUpdate = std::optional<std::optional<Bytes>>;

    static constexpr const char* defaultFileName = "history.sqlite";
    static const std::vector<PragmaRule>& defaultPragmas();
    // SQLite's page cache of the connection, in KiB. Its reads are scans and look-ups by key:
    // past the b-trees' interior pages a bigger cache keeps nothing that is read again soon (the
    // system's page cache holds the file), so the pages it keeps stay few. A write transaction
    // has SQLite's own default cache while it runs, so that it reads no page twice and writes
    // none to the log ahead of its commit that it would not with that cache; its pages go when
    // it ends.
    static constexpr int pageCacheKiB = 256;
    static constexpr int writePageCacheKiB = 2000;
    static const char* const schema;

    // When the open's checkpoint and flush run. `atOpen`: in the constructor, whose failure
    // fails the open. `pending`: the open leaves them pending, as after a failed flush; the
    // next write runs them, or flushPending() does. A log a crash left is read through in
    // the meantime (every reader sees the last commit), and it is durable already: each of
    // its commits was flushed when it was made.
    enum class OpenCheckpoint { atOpen, pending };

    // Opens (creating when absent) the database; throws Failure and then holds
    // nothing open. Operations run on `queue`, or on a serial queue of the
    // store's own when none is given.
    explicit HistoryStore(std::filesystem::path databaseURL,
                          std::vector<PragmaRule> pragmaRules = defaultPragmas(), FullfsyncHook fullfsyncHook = {},
                          Executor* queue = nullptr, OpenCheckpoint openCheckpoint = OpenCheckpoint::atOpen);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const std::filesystem::path& databaseURL() const { return databaseURL_; }
    bool isPendingCheckpointFlush() const { return needsCheckpointFlush_.load(); }
    std::int32_t descriptorForTesting() const { return fullfsyncFD_.load(); }
    // What the connection's page cache holds now, and how many pages it has written to the log
    // in the middle of a transaction since the open.
    struct PageCacheUse {
        std::int64_t bytes = 0;
        std::int64_t spilledPages = 0;
    };
    Task<PageCacheUse> pageCacheUseForTesting();

    Task<void> close();
    Task<std::string> pragmaValue(std::string name);
    Task<std::int64_t> insert(std::string id, Bytes meta, std::optional<Bytes> overview = std::nullopt,
                              RowIDGenerator ridGenerator = {});
    Task<std::vector<std::int64_t>> insertClipBatch(std::vector<ClipInput> rows, RowIDGenerator ridGenerator = {});
    Task<void> updateMeta(std::string id, Bytes meta, OverviewUpdate overview = std::nullopt);
    // Deletes the clips' rows; returns how many existed. Always flushes.
    Task<std::int64_t> deleteRows(std::vector<std::string> ids);
    Task<std::optional<StoredRow>> row(std::string id);
    Task<std::vector<StoredRow>> allClipRows();
    Task<std::vector<StoredMetaRow>> allClipMetaRows();
    // The same rows, read in one statement (one consistent snapshot) but
    // handed to `chunk` on the store's queue `chunkRows` at a time as they
    // are read, so that the caller can work on a slice while the next one is
    // read and no copy of every sealed row is held at once. Returns how many
    // rows were handed over.
    using MetaRowChunk = std::function<void(std::vector<StoredMetaRow>)>;
    Task<std::size_t> allClipMetaRows(std::size_t chunkRows, MetaRowChunk chunk);
    // The same, with slices that go round: `exchange` takes each full slice
    // and gives back one the caller is done with (or none), and the next rows
    // are read into the rows it holds, their buffers reused. The exchange may
    // block the store's queue to keep the caller from falling too far behind.
    using MetaRowExchange = std::function<std::vector<StoredMetaRow>(std::vector<StoredMetaRow>)>;
    // How the read takes the database file's pages: copied in by the
    // system's reads, or from a mapping of the file made for this read alone
    // (the connection maps nothing before or after it).
    enum class PageReads { copied, mapped };
    Task<std::size_t> allClipMetaRowSlices(std::size_t chunkRows, MetaRowExchange exchange,
                                           PageReads pageReads = PageReads::copied);
    Task<void> checkpointToDisk();
    // The checkpoint and flush an open or a failed flush left pending, if any; nothing else.
    // A failure leaves them pending (the next write tries again) and is thrown.
    Task<void> flushPending();
    // The log's pages between checkpoints while they are deferred (64 MiB of 4 KiB pages), and
    // at the ordinary pace (SQLite's own default).
    static constexpr int deferredCheckpointPages = 16'384;
    static constexpr int ordinaryCheckpointPages = 1'000;
    // While many batches land one after another (an import): the log is copied into the database
    // only once it holds deferredCheckpointPages, instead of after nearly every batch, so a batch
    // costs the one flush of the log its commit makes (synchronous=FULL keeps each commit durable
    // in the log, which the next open replays should the run end before a checkpoint).
    Task<void> deferCheckpoints();
    // Back to the ordinary pace; the log is checkpointed into the database and the file flushed
    // now (as checkpointToDisk does).
    Task<void> resumeCheckpoints();
    Task<std::vector<OverviewRow>> overviewsByRID(std::vector<std::int64_t> rids);
    // The overviews of every row whose row id lies in [first, last], in row id order: one walk
    // over neighbouring rows instead of a look-up for each, for a reader that wants nearly all
    // of them (it leaves out the few it did not ask for).
    Task<std::vector<OverviewRow>> overviewsInRIDRange(std::int64_t first, std::int64_t last);
    // Stores a sealed overview only while the header row still carries the
    // expected overview revision, and only when the overview opens for that
    // row and revision. False when there is no row or the revision moved on.
    template <HistoryStoreRowMetadata Row>
    Task<bool> backfillOverviewIfUnchanged(std::string id, std::int64_t expectedRevision, Bytes sealedOverview,
                                           HistoryStoreEnvelope::OpenFunction open) {
        co_await resumeOn(queue());
        co_return backfillOverviewLocked(
            id, expectedRevision, sealedOverview, open, [&](const Bytes& meta) {
                return HistoryStoreEnvelope::openMeta<Row>(meta, id, HistoryStoreEnvelope::metaLabel, open)
                    .overviewRevision;
            });
    }
    Task<std::vector<StoredRow>> allRecentlyDeletedRows();
    Task<std::optional<Bytes>> storeInfo(std::string key);
    Task<void> setStoreInfo(Bytes value, std::string key);
    // The store_info record of the clips the launch reads first. Every other
    // write transaction removes it, so it is never older than the rows.
    static constexpr const char* launchPageKey = "launch_page_v1";
    Task<void> setLaunchPage(Bytes sealed);
    // Called on the store's queue once a transaction that removed the launch page
    // record has committed (so that its owner can write it again); none by default.
    void setLaunchPageRemovedHandler(std::function<void()> handler);
    // The header rows of these clips, in the order given; a clip the store lacks is left out.
    Task<std::vector<StoredMetaRow>> clipMetaRowsByID(std::vector<std::string> ids);
    Task<void> migrate(std::vector<MetaInput> clips, std::vector<MetaInput> recentlyDeleted,
                       RowIDGenerator ridGenerator, VerifyAndSealRecord verifyAndSealRecord);

    // Removes the database file and its "-wal" and "-shm" files; close the store first.
    static void destroyFiles(const std::filesystem::path& at);
    // Read through a query-only connection; empty results when the file does not exist.
    static std::vector<StoredMetaRow> readClipMetaRows(const std::filesystem::path& at);
    static std::vector<std::string> readClipIDs(const std::filesystem::path& at);
    static std::optional<Bytes> readStoreInfo(const std::filesystem::path& at, const std::string& forKey);
    // SQLite's integrity check of every page of the file (and its log), through
    // a query-only connection that may run beside the store's own: none when
    // the file holds together (or does not exist), else the problems it names.
    // A file too damaged to be checked at all throws Failure (one that
    // HistoryStoreSalvage::showsDamage reads as damage).
    static std::vector<std::string> integrityProblems(const std::filesystem::path& at);

private:
    enum class FlushRule { whenPending, always };

    Executor& queue() { return *queue_; }
    sqlite3* connection() const;
    void closeLocked();
    void checkpointAndFlush();
    void flushAfterCommit(FlushRule rule);
    void execute(const char* sql);
    // Removes the launch page record unless `keepsLaunchPage` (the write of that record itself).
    void writeTransaction(FlushRule rule, const std::function<void()>& body, bool keepsLaunchPage = false);
    std::int64_t insertOne(const char* table, bool hasOverview, const std::string& id, const Bytes& meta,
                           const std::optional<Bytes>& overview, const RowIDGenerator& ridGenerator);
    void putStoreInfo(const std::string& key, const Bytes& value);
    std::vector<StoredRow> selectAllRows(const char* table, bool hasOverview);
    static std::vector<StoredMetaRow> selectClipMetaRows(sqlite3* db);
    static std::size_t selectClipMetaRows(sqlite3* db, std::size_t chunkRows, const MetaRowExchange& exchange);
    bool backfillOverviewLocked(const std::string& id, std::int64_t expectedRevision, const Bytes& sealedOverview,
                                const HistoryStoreEnvelope::OpenFunction& open,
                                const std::function<std::int64_t(const Bytes& meta)>& revisionOf);

    std::filesystem::path databaseURL_;
    sqlite3* db_ = nullptr;
    std::atomic<std::int32_t> fullfsyncFD_{-1};
    std::atomic<bool> needsCheckpointFlush_{false};
    FullfsyncHook fullfsyncHook_;
    mutable Mutex launchPageRemovedMutex_;
    std::function<void()> launchPageRemoved_ GUARDED_BY(launchPageRemovedMutex_);
    std::unique_ptr<SerialQueue> ownQueue_;
    Executor* queue_;
};

} // namespace velmora
