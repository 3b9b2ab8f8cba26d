#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmora {

// Setting a damaged history.sqlite aside and carrying what is left of it
// into the next history.
//
// The rows that still open are written, sealed, as a set-aside history index
// copy ("history.unreadable-<stamp>.json", the form the launch recovery reads):
// the launch then restores each of them whose payload file is still stored,
// writes them into the new database, and removes the copy only once they have
// landed. The damaged database and its "-wal" and "-shm" files are then moved
// to "history.damaged-<stamp>.sqlite" (with the same suffixes) and kept: they
// are never deleted here.
struct HistoryStoreRepair {
    static constexpr std::string_view prefix = "history.damaged-";

    // "history.damaged-" + the UTC stamp "yyyyMMdd-HHmmss" + ".sqlite"; on a
    // clash "-2", "-3", ... before ".sqlite".
    static std::filesystem::path setAsideName(const std::filesystem::path& folder, Date now);
    // The set-aside databases in the folder (not their side files), by name.
    static std::vector<std::filesystem::path> setAsideDatabases(const std::filesystem::path& folder);
    // Removes a set-aside database and its side files: only a clear of the
    // history or a total erasure does, as they do the set-aside index copies.
    // Returns whether every one of them went.
    static bool removeSetAside(const std::filesystem::path& database);

    struct Readable {
        // The newest version of each clip row that opens, in the order first found.
        std::vector<ClipboardHistoryMetadata> rows;
        // Records shaped like rows that did not open (another key, or bytes that only look like a row).
        std::int64_t unopened = 0;
    };
    static Readable readableRows(const std::filesystem::path& database, const HistoryStoreEnvelope::OpenFunction& open);

    using Seal = std::function<EncryptedData(std::span<const std::uint8_t> plaintext)>;

    struct Outcome {
        std::filesystem::path setAside;
        std::optional<std::filesystem::path> recoveryCopy;
        std::int64_t readableRows = 0;
        std::int64_t unopenedRows = 0;
    };

    // Reads the rows, writes the copy (none when no row opened), then moves
    // the database aside. Throws when the copy cannot be written (nothing is
    // moved then) or the database cannot be moved (a copy already written stays
    // for the recovery).
    static Outcome setAsideDamaged(const std::filesystem::path& database, Date now,
                                   const HistoryStoreEnvelope::OpenFunction& open, const Seal& seal);
};

} // namespace velmora
