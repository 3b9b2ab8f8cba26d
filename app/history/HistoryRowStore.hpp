#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class HistoryStore;

// What one row write left in the database.
struct HistoryRowWrite {
    std::int64_t rid = 0;
    std::int64_t overviewRevision = 0;
    bool hasOverview = false;
};

// The open history database as the clipboard manager writes it: one sealed
// header row per clip (inserted or updated), its overview when one is given,
// and row deletes. Each call commits on its own before it returns, so a write
// whose task has finished has landed. Calls may throw; the manager logs the
// error type and keeps the id pending.
class HistoryRowStore {
public:
    virtual ~HistoryRowStore() = default;

    // Seals and writes the row: an update when the id is stored (the stored
    // overview stays when `overviewOf` is absent), else an insert. With
    // `overviewOf`, the clip's overview is sealed under the next revision.
    virtual Task<HistoryRowWrite> upsertRow(ClipboardHistoryMetadata row, std::optional<VelmoraItem> overviewOf) = 0;
    virtual Task<std::int64_t> deleteRows(std::vector<std::string> ids) = 0;
    // Inserts rows for clips the database does not hold yet, each with its
    // clip's overview, all in one transaction: every row lands or none does.
    // Answers what each write left, in the order given. The clips are shared,
    // not copied: the caller keeps reading them once the write has ended, and
    // nothing changes them meanwhile. `overviewSecrets`,
    // empty or one per row, gives whether a clip's overview is flagged secret
    // when the caller has made that clip's secret check already (none: the
    // store checks it). A store without a transaction of its own for this
    // refuses it by throwing.
    virtual Task<std::vector<HistoryRowWrite>> insertRows(std::vector<ClipboardHistoryMetadata> rows,
                                                          std::shared_ptr<const std::vector<VelmoraItem>> overviewsOf,
                                                          std::vector<std::optional<bool>> overviewSecrets);
    virtual Task<void> close() = 0;
    // The database underneath, which the launch read and the store's pages
    // read directly; none for a store that is not history.sqlite.
    virtual std::shared_ptr<HistoryStore> database() { return nullptr; }
};

// Opens and removes the database file.
class HistoryRowStoreOpener {
public:
    virtual ~HistoryRowStoreOpener() = default;
    // Throws when the database cannot be opened.
    virtual std::shared_ptr<HistoryRowStore> open(const std::filesystem::path& databaseURL) = 0;
    // Removes the file and its "-wal" and "-shm" side files; throws the file system's error.
    virtual void destroyFiles(const std::filesystem::path& databaseURL) = 0;
};

} // namespace velmora
