#pragma once

#include <nlohmann/json.hpp>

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
    { row.toJson() } -> std::convertible_to<nlohmann::ordered_json>;
    { Row::fromJson(json) } -> std::same_as<Row>;
};

} // namespace velmora
