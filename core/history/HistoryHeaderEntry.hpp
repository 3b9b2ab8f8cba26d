#pragma once

#include "core/history/HistoryStoreRowMetadata.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace velmora {

// One entry of the header table, one per clip, 100,000 at once in a large
// history: the row comes after the two numbers and may lend the flag its tail
// padding, so that the flag takes no room of its own. Lists of header rows
// hold the rows in their entries too, so that a row the table holds is never
// held twice.
template <typename Row>
struct HistoryHeaderEntry {
    std::int64_t rid = 0;
    std::int64_t overviewRevision = 0;
    [[no_unique_address]] Row row;
    bool hasOverview = false;

    HistoryHeaderEntry(std::int64_t rid, Row row, std::int64_t overviewRevision, bool hasOverview)
        : rid(rid), overviewRevision(overviewRevision), row(std::move(row)), hasOverview(hasOverview) {}
    // The id as a string (the row's own where it keeps one).
    decltype(auto) id() const {
        if constexpr (std::is_same_v<std::decay_t<decltype(HistoryStoreRowID<Row>::of(row))>, std::string>) {
            return HistoryStoreRowID<Row>::of(row);
        } else {
            return std::string(HistoryStoreRowID<Row>::of(row));
        }
    }
    // The id to look at, without making a string of it.
    decltype(auto) idView() const { return rowIDView(HistoryStoreRowID<Row>::of(row)); }
    friend bool operator==(const HistoryHeaderEntry&, const HistoryHeaderEntry&) = default;
};

} // namespace velmora
