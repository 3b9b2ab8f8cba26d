#pragma once

#include "core/history/HistoryStoreFailure.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Reading what is left of a damaged history.sqlite.
//
// SQLite refuses a file whose header is overwritten and stops a read at the
// first damaged page of a tree, so the rows are taken from the pages
// themselves: every table leaf page of the file and of its write-ahead log is
// read cell by cell, overflow chains followed, and each record shaped like a
// row of `clips` (row id, id text, meta blob, overview blob or NULL) is handed
// out. Pages are found whatever the header says: its page size when it still
// reads, else the log's, else each size SQLite allows. Nothing here decides
// whether a row is genuine: `accept` does (the sealed meta must open for the
// row's id), so garbage that happens to look like a row is dropped.
//
// Rows deleted from the database are not brought back: secure_delete zeroes
// their cells, and only cells the page still lists are read.
struct HistoryStoreSalvage {
    struct ClipRow {
        std::int64_t rid = 0;
        std::string id;
        Bytes meta;
        std::optional<Bytes> overview;
        // The row was read from the write-ahead log (newer than the file's pages).
        bool fromLog = false;
    };

    // Every clip row `accept` takes, the file's pages first in page order and
    // then the log's frames in order (a later copy of a row is the newer one).
    // An unreadable file gives none.
    static std::vector<ClipRow> scanClipRows(const std::filesystem::path& database,
                                             const std::function<bool(const ClipRow&)>& accept);

    // Whether the failure says the file itself is damaged (corrupt, or not a
    // database at all), as opposed to a disk that refused a write or a read.
    static bool showsDamage(const HistoryStoreFailure& failure);
    static bool showsDamage(const std::exception_ptr& failure);
    // Whether the failure may pass with time: a full disk, an I/O error, a
    // file that could not be opened or flushed, a busy database.
    static bool mayPass(const std::exception_ptr& failure);

    // Moves the database and its "-wal" and "-shm" files to `destination`
    // (the same suffixes appended), so that SQLite can still open the set-aside
    // copy with its log. Nothing is removed. Throws the file system's error,
    // with every file moved back where it was.
    static void moveAside(const std::filesystem::path& database, const std::filesystem::path& destination);
};

} // namespace velmora
