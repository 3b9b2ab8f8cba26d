#pragma once

#include "app/history/HistoryRowList.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "core/history/FlatIDIndex.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// What the history keeps in step with its unloaded rows: every id with the
// row that counts for it against the storage limit (its first countable row,
// else its first row, a durable one that counts nothing), the countable bytes
// of them all and how many rows are authored. It points at the rows
// themselves, so a tally goes with the very list of shared records it was
// taken from, and only while that list holds them.
struct UnloadedRowTally {
    struct RowID {
        PackedClipID::Unpacked operator()(const ClipboardHistoryMetadata* row) const { return row->id.unpacked(); }
    };
    using RowsByID = FlatIDIndex<const ClipboardHistoryMetadata*, RowID>;

    RowsByID rowsByID;
    std::int64_t countableBytes = 0;
    std::int64_t authoredCount = 0;

    static UnloadedRowTally of(const HistoryRowList& rows);

    // Counts one more row, as `of` counts each row in turn.
    void add(const ClipboardHistoryMetadata& row);
    // Takes back a row that was added and is the only row of its id.
    void remove(const ClipboardHistoryMetadata& row);

    bool contains(std::string_view id) const { return rowsByID.contains(id); }
    // How many distinct ids are tallied.
    std::size_t idCount() const { return rowsByID.size(); }
    // The bytes an id counts against the storage limit (-1 when none of its
    // rows counts: a durable row); none when the id is not tallied.
    std::optional<std::int64_t> countedBytes(std::string_view id) const;
};

} // namespace velmora
