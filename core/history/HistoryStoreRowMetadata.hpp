#pragma once

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <string>

namespace velmora {

// How the history store reaches a row's id. Rows whose id is not a plain `id`
// member specialise this.
template <typename Row>
struct HistoryStoreRowID {
    static const std::string& of(const Row& row) { return row.id; }
};

// What a row type kept in the history database offers: a string id and its
// own JSON coding (an object).
template <typename Row>
concept HistoryStoreRowMetadata = requires(const Row& row, const nlohmann::ordered_json& json) {
    { HistoryStoreRowID<Row>::of(row) } -> std::convertible_to<std::string>;
    // Checked through decltype, which does not need the JSON type to be complete.
    requires std::same_as<decltype(row.toJson()), nlohmann::ordered_json>;
    requires std::same_as<decltype(Row::fromJson(json)), Row>;
};

} // namespace velmora
