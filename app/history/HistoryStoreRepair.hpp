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
#include <string>
#include <string_view>
#include <unordered_set>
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
//
// A damaged file may have lost rows outright (a file cut short, a page gone):
// their clips' payload files are still stored, and each payload the key
// opens gives its row again (the payload's own content, its sealing time as
// the clip's time). Those rows join the copy with the rest. A payload of a
// clip taken out of the history on purpose (named in the record of erased
// clips, ErasedClipRecord) is left alone, whatever its date.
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

    // The row of a clip made again from its payload's plaintext (the JSON of
    // its ClipboardData): dated as the payload says, or, for one written before
    // payloads held the clip's dates, when it was sealed (then `heldItsDate`,
    // when given, is set false). None when the plaintext is not a clip's payload.
    static std::optional<ClipboardHistoryMetadata> rowFromPayload(const std::string& id, Date sealedAt,
                                                                  std::span<const std::uint8_t> plaintext,
                                                                  bool* heldItsDate = nullptr);

    // Where the rows a damaged file lost are looked for.
    struct PayloadFiles {
        // The clip ids with payload files; none when the folder cannot be listed.
        std::function<std::optional<std::vector<std::string>>()> list;
        // The payload's sealing time and plaintext; throws when it cannot be read or opened.
        std::function<std::pair<Date, Bytes>(const std::string& id)> open;
        // Clips that must not come back: taken out of the history on purpose (the record of
        // erased clips, the user's deletions), kept in Recently Deleted, copies cut short.
        std::unordered_set<std::string> removed;
        // Only while the record of erased clips is not complete (a history an earlier version
        // wrote, which kept none): the dates that version judged by. A payload sealed before the
        // last clear of the whole history is not brought back, nor, beside a store that still
        // holds rows, one sealed no later than its newest clip was copied (the history's limit
        // or its age pushed that clip out before its erasure was cut short).
        std::optional<Date> lastClearedAt;
        std::optional<Date> rowsHeldUntil;
    };

    struct RebuiltRows {
        // By id, for each payload file no readable row names and that opened.
        std::vector<ClipboardHistoryMetadata> rows;
        // Payload files without a row that did not open (another key, damaged).
        std::int64_t unopened = 0;
        // Payload files without a row that were left alone: removed clips, and those the dates left out.
        std::int64_t leftAlone = 0;
        // Of leftAlone, those only the dates left out: not known to be erased.
        std::int64_t leftByDate = 0;
        // The ids of every payload file left alone.
        std::unordered_set<std::string> leftAloneIDs;
        // The folder could not be listed: nothing was rebuilt.
        bool unlisted = false;
        // The rows among `rows` whose payload files were written before they held the
        // clip's dates: dated when the file was sealed.
        std::unordered_set<std::string> undatedIDs;
    };
    static RebuiltRows rowsFromPayloadFiles(const PayloadFiles& files, const std::unordered_set<std::string>& rowIDs);

    // Writes the rows, sealed, as a set-aside history index copy in the folder, for the
    // launch to restore; answers its path. Throws when it cannot be written.
    static std::filesystem::path writeRowsCopy(const std::filesystem::path& folder, Date now,
                                               const std::vector<ClipboardHistoryMetadata>& rows, const Seal& seal);

    struct Outcome {
        std::filesystem::path setAside;
        std::optional<std::filesystem::path> recoveryCopy;
        std::int64_t readableRows = 0;
        std::int64_t unopenedRows = 0;
        // The ids of the rows made again from payload files (in the copy beside the readable ones).
        std::unordered_set<std::string> rebuiltIDs;
        std::int64_t unopenedPayloads = 0;
        std::int64_t payloadsLeftAlone = 0;
        // Of payloadsLeftAlone, those only the dates left out.
        std::int64_t payloadsLeftByDate = 0;
        // The payload folder could not be listed: no row was made again.
        bool payloadFolderUnlisted = false;
        // The ids of the rows read from the damaged file.
        std::unordered_set<std::string> readableIDs;
        // Those of rebuiltIDs whose payload files did not hold the clip's dates.
        std::unordered_set<std::string> undatedIDs;
    };

    // Reads the rows, makes the lost ones again from `payloads` when given,
    // writes the copy (none when there is no row), then moves the database
    // aside. Throws when the copy cannot be written (nothing is moved then) or
    // the database cannot be moved (a copy already written stays for the
    // recovery).
    static Outcome setAsideDamaged(const std::filesystem::path& database, Date now,
                                   const HistoryStoreEnvelope::OpenFunction& open, const Seal& seal,
                                   const std::optional<PayloadFiles>& payloads = std::nullopt);
};

} // namespace velmora
