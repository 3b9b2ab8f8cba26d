#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "core/history/SharedRecordList.hpp"

#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace velmora {

// What the history keeps in step with its unloaded rows: every id with the
// bytes its first countable row counts against the storage limit (-1 when
// none counts: a durable row), the countable bytes of them all and how many
// rows are authored. The keys view ids the rows hold, so a tally goes with
// the very list of shared records it was taken from, and only while that
// list holds them.
struct UnloadedRowTally {
    std::unordered_map<std::string_view, std::int64_t> bytesByID;
    std::int64_t countableBytes = 0;
    std::int64_t authoredCount = 0;

    static UnloadedRowTally of(const SharedRecordList<ClipboardHistoryMetadata>& rows);

    // Counts one more row, as `of` counts each row in turn.
    void add(const ClipboardHistoryMetadata& row);
    // Takes back a row that was added and is the only row of its id.
    void remove(const ClipboardHistoryMetadata& row);
};

} // namespace velmora
