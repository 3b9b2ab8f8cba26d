#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/json/Json.hpp"
#include "app/model/json/RawValue.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velmora {

// Declared in core/history/HistoryStoreRowMetadata.hpp (which brings in the
// whole JSON library); specialised below for the bin's rows.
template <typename Row>
struct HistoryStoreRowID;

// One clip kept in Recently Deleted: a copy of its header row under a fresh id,
// the id it had in the history, when it was removed and why.
struct RecentlyDeletedRow {
    enum class Reason { deleted, cleared, itemLimit, age, rule, otherDevice };

    ClipboardHistoryMetadata metadata;
    std::string originalID;
    Date removedAt;
    Reason reason = Reason::deleted;

    bool operator==(const RecentlyDeletedRow& other) const = default;

    // The four keys "metadata", "originalID", "removedAt", "reason".
    Json toJson() const;
    // All four keys are required; an unknown reason throws DecodingError.
    static RecentlyDeletedRow fromJson(const Json& value, const std::string& path = "");

    // Every row's own id and original id.
    static std::unordered_set<std::string> recentlyDeletedIDs(const std::vector<RecentlyDeletedRow>& rows);
};

// In the history database a row is known by its own id, the id of its header
// row (never by the id the clip had in the history). RecentlyDeletedRow.cpp
// checks that the rows meet HistoryStoreRowMetadata.
template <>
struct HistoryStoreRowID<RecentlyDeletedRow> {
    static const auto& of(const RecentlyDeletedRow& row) { return row.metadata.id; }
};

std::string_view rawValue(RecentlyDeletedRow::Reason reason);
template <>
std::optional<RecentlyDeletedRow::Reason> fromRawValue<RecentlyDeletedRow::Reason>(std::string_view raw);

} // namespace velmora
