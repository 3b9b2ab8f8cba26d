#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// What the history database needs the user to know.
struct HistoryStoreAttention {
    enum class Kind {
        // history.sqlite was damaged: set aside, its readable clips recovered. Shown until seen.
        damagedFileSetAside,
        // history.sqlite cannot be opened or read for now (a full disk, an I/O error):
        // the stored history is not shown and copies are not saved. Shown while it lasts.
        unavailable,
        // Rows of history.sqlite that do not open (sealed with a key the keyring does not
        // hold, or damaged): they are left untouched and not shown. Shown until seen.
        clipsDoNotOpen,
        // history.sqlite was missing or empty (zero bytes), or lacked the rows of clips whose
        // payload files are stored (a file without rows or without its table, an older copy
        // put back): their rows were made again from them. Shown until seen.
        emptyStoreRebuilt,
        // Rows of history.sqlite whose payload files are gone: the rows are kept and shown as
        // unavailable, their content cannot be pasted or copied. Shown until seen.
        clipsWithoutContent,
    };
    Kind kind = Kind::unavailable;
    // damagedFileSetAside: the damaged file's new name and the clips recovered, by where
    // they came from: rows still readable in the damaged file, rows made again from the
    // clips' payload files, and the clips this session held in memory. emptyStoreRebuilt:
    // fromPayloadFiles alone.
    std::string setAsideName;
    std::int64_t fromDamagedFile = 0;
    std::int64_t fromPayloadFiles = 0;
    std::int64_t fromMemory = 0;
    std::int64_t recoveredClips() const { return fromDamagedFile + fromPayloadFiles + fromMemory; }
    // Of fromPayloadFiles, the clips whose payload files were written before they held the
    // clip's dates (by an earlier version): dated when the file was written.
    std::int64_t undatedFromPayloadFiles = 0;
    // damagedFileSetAside: clips whose rows the damaged file still held but whose payload
    // files are gone, so that they could not be recovered (clips the user deleted are not counted).
    std::int64_t withoutPayload = 0;
    // damagedFileSetAside, emptyStoreRebuilt: payload files without a row that were not brought
    // back: they did not open (another key, damaged), or, in a history an earlier version kept
    // without a record of its erasures, only their dates left them out. The history is told
    // as repaired only when there is none.
    std::int64_t unopenedPayloads = 0;
    std::int64_t payloadsLeftByDate = 0;
    bool broughtEveryPayloadBack() const { return unopenedPayloads < 1 && payloadsLeftByDate < 1; }
    // emptyStoreRebuilt: the file was there and read, but lacked the rows (rather than missing or empty).
    bool storeLackedRows = false;
    // clipsDoNotOpen: how many rows did not open; clipsWithoutContent: how many rows lack their payload files.
    std::int64_t unopenedClips = 0;
    bool operator==(const HistoryStoreAttention&) const = default;

    std::string title() const;
    std::string message() const;
    std::string toolTip() const;

    // What a clear that keeps pinned clips says of the clips that do not open: it keeps them,
    // since whether they are pinned cannot be read. Empty when every clip opened.
    static std::string clearKeepsUnopenedClips(std::int64_t unopened);
};

} // namespace velmora
