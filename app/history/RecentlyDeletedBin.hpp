#pragma once

#include "app/history/RecentlyDeletedRow.hpp"
#include "app/history/RecentlyDeletedState.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class EncryptionManager;
class SecureStorageManager;

// Recently Deleted: clips removed from the history, kept for a while under a
// fresh id each, with their payload and thumbnail files renamed to that id, and
// listed in the sealed file "recently-deleted.json" beside the history. The bin
// owns its rows, whether and how the file was read this run, and the rows as
// the file holds them.
//
// Everything but the file's writes runs on the main executor. The file is
// written only on the history write queue, in the order the writes were asked
// for, and the rows as the file holds them are touched only there. `rows`
// changes first; a write that fails leaves the file as it was, and a keep whose
// file write or renames fail is taken back out of `rows`.
//
// The bin knows the history only through `Environment::liveIDs`. An id live in
// the history owns its payload file: the bin never erases it, and a row whose
// id is live again is no longer erasable.
class RecentlyDeletedBin {
public:
    using Rows = std::vector<RecentlyDeletedRow>;
    using RenameFunction = std::function<bool(const std::string&, const std::string&)>;
    using Opener = std::function<Bytes(const EncryptedData&)>;

    static constexpr std::int64_t retentionSeconds = 2'592'000;

    struct Environment {
        Executor& main;
        // The serial queue of the history's own files.
        Executor& historyWriteQueue;
        const EncryptionManager& encryption;
        SecureStorageManager& storage;
        // Where the file lives; none when the history has no files (nothing is then kept).
        std::optional<std::filesystem::path> fileURL;
        // The ids the history holds now: its loaded clips and unloaded rows.
        std::function<std::unordered_set<std::string>()> liveIDs;
        // Told on main when a keep was undone (its file write or renames failed): the removals
        // `keep` named as kept, for that reason, were erased after all.
        std::function<void(RecentlyDeletedRow::Reason)> keepUndone = {};
    };

    struct Erasure {
        Rows erased;
        // Row ids whose payload or thumbnail file stayed on disk.
        std::vector<std::string> dataLeftFor;
    };

    explicit RecentlyDeletedBin(Environment environment);
    ~RecentlyDeletedBin();
    RecentlyDeletedBin(const RecentlyDeletedBin&) = delete;
    RecentlyDeletedBin& operator=(const RecentlyDeletedBin&) = delete;

    // The rows in the bin, oldest keep first.
    Published<Rows> rows{{}};
    RecentlyDeletedState state() const { return state_; }
    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }
    // Read this run and has a file to keep rows in.
    bool isUsable() const { return state_ == RecentlyDeletedState::loaded && fileURL_.has_value(); }

    // --- reading ----------------------------------------------------------------------------
    // For a run that reads no history: the bin is usable (empty) when no file
    // exists, and left alone, unread, when one does. Decided on the history
    // write queue, settled on main; only while the bin is still unread.
    void leaveToTheBuildThatWroteIt();
    // Reads the file, once (again after it was left unread). No file: an empty,
    // usable bin. Left unread while the history's index awaits its key, when
    // the file cannot be read or its key is not available; a file that does not
    // decode is renamed "recently-deleted.unreadable-<seconds>.json" (set aside).
    void load(bool historyIndexAwaitsKey, const Opener& open, Date now);
    // After a run that stopped part way through keeps: rows whose own id is live
    // again leave the bin; a row whose clip is still live under its original id
    // (its keep had not finished) is finished unless its payload is present
    // under both ids. Returns those original ids: the caller takes the clips out
    // of the history. The file and the payload folder follow on the write queue;
    // rows stored under neither id are dropped.
    std::unordered_set<std::string> recover();
    // Forgets the bin and removes its file and any set-aside copies on the write
    // queue, behind every earlier write of the file. The bin is usable after.
    void removeForTotalErasure();

    // --- keeping ----------------------------------------------------------------------------
    // Of `ids`, those whose payload is available (cached or on disk).
    std::unordered_set<std::string> existingPayloadIdentifiers(const std::vector<std::string>& ids);
    // Keeps the removed rows whose payload exists, each under a fresh id, and
    // returns their original ids. The rows join the bin now; the file is written
    // and the payload files renamed (by `rename`, by default the payload store's)
    // on the write queue. When that fails the keep is undone: the rows leave the
    // bin and the payloads are erased under both names, unless live again.
    // The caller decides whether removals are kept at all.
    std::unordered_set<std::string> keep(const std::vector<ClipboardHistoryMetadata>& removed,
                                         RecentlyDeletedRow::Reason reason, Date now, RenameFunction rename = {});

    // --- restoring --------------------------------------------------------------------------
    std::optional<RecentlyDeletedRow> row(const std::string& id) const;
    std::set<std::string> rowIDs() const;
    // Takes restored rows out of the bin; the file follows on the write queue,
    // after the history database at `storeURL` has been flushed.
    void forgetRestored(const std::set<std::string>& ids, const std::filesystem::path& storeURL);

    // --- erasing ----------------------------------------------------------------------------
    // Of `rows`, those still in the bin and not live again.
    Rows stillErasable(const Rows& candidates) const;
    // The bin's rows named by `ids` (all when none), except those live again;
    // nothing unless the bin was read.
    Rows rowsToErase(const std::optional<std::set<std::string>>& ids) const;
    // The erasable rows removed before `now` less the retention period.
    Rows expiredAt(Date now) const;
    // The oldest erasable rows to erase until `inUseOutsideBin` plus the bin's
    // erasable bytes is at most `maxBytes`.
    Rows overStorageLimit(std::int64_t inUseOutsideBin, std::int64_t maxBytes) const;
    // Erases the rows still erasable: out of the bin now, their files erased
    // after the write queue's earlier work (leaving any id live again by then),
    // then the file rewritten. Returns the rows taken out and the ids whose
    // files stayed.
    Task<Erasure> erase(Rows candidates);

private:
    void finishKeep(std::vector<std::pair<std::string, std::string>> moves, std::vector<std::string> newRowIDs,
                    RecentlyDeletedRow::Reason reason, bool succeeded);
    void removeRows(const std::set<std::string>& ids);

    Executor& main_;
    Executor& historyWriteQueue_;
    const EncryptionManager& encryption_;
    SecureStorageManager& storage_;
    const std::optional<std::filesystem::path> fileURL_;
    const std::function<std::unordered_set<std::string>()> liveIDs_;
    const std::function<void(RecentlyDeletedRow::Reason)> keepUndone_;
    const Logger logger_{"ClipboardManager"};
    RecentlyDeletedState state_ = RecentlyDeletedState::notRead;
    // The rows as the file holds them; touched only on the history write queue.
    std::shared_ptr<Rows> onDisk_ = std::make_shared<Rows>();
    // Lets queued blocks and tasks find out whether the bin still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
