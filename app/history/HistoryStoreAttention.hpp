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
        // history.sqlite was missing or empty (zero bytes) beside the clips' payload files:
        // their rows were made again from them. Shown until seen.
        emptyStoreRebuilt,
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
    // damagedFileSetAside: clips whose rows the damaged file still held but whose payload
    // files are gone, so that they could not be recovered (clips the user deleted are not counted).
    std::int64_t withoutPayload = 0;
    // clipsDoNotOpen: how many rows did not open.
    std::int64_t unopenedClips = 0;
    bool operator==(const HistoryStoreAttention&) const = default;

    std::string title() const;
    std::string message() const;
    std::string toolTip() const;
};

} // namespace velmora
