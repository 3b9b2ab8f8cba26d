/*
 * Checks at compile time that a row type has the members HistoryHeaderTable sorts, deduplicates
 * and trims by, so an unfit type is refused where the table is named instead of failing deep
 * inside a sort.
 */
#pragma once

#include "core/history/HistoryStoreRowMetadata.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// What a header row offers the header table: its sort and retention keys.
template <typename Row>
concept HistoryHeaderSortableRow = HistoryStoreRowMetadata<Row> && std::equality_comparable<Row> &&
                                   requires(const Row& row) {
                                       // Never evaluated: comparing the timestamp with itself only
                                       // asks that its type has a usable `<`. The result type is
                                       // left open here, while the braced lines below also require
                                       // a result that converts to the named type.
                                       row.timestamp < row.timestamp;
                                       { row.lastAccessed.has_value() } -> std::convertible_to<bool>;
                                       { row.isPinned } -> std::convertible_to<bool>;
                                       { row.pinnedAt.has_value() } -> std::convertible_to<bool>;
                                       { row.size } -> std::convertible_to<std::int64_t>;
                                       { row.checksum } -> std::convertible_to<std::string>;
                                       { row.isAuthoredRow() } -> std::convertible_to<bool>;
                                   };

} // namespace velmora
