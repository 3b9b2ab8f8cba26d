#pragma once

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <string>
#include <string_view>

namespace velmora {

// How the history store reaches a row's id: the text itself, or a packed
// form that converts to it. Rows whose id is not a plain `id` member
// specialise this.
template <typename Row>
struct HistoryStoreRowID {
    static const auto& of(const Row& row) { return row.id; }
};

// A row's id as text to look at: a view of a plain string, or a packed id
// read out beside the caller (no heap block either way). Lasts while the
// result does.
template <typename ID>
decltype(auto) rowIDView(const ID& id) {
    if constexpr (requires { id.unpacked(); }) {
        return id.unpacked();
    } else {
        return std::string_view(id);
    }
}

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
