/*
 * Converts one bin row to and from its JSON object and gathers the ids that a set of rows covers.
 * Reading checks the shape first and then key by key, so an error carries the path of the value at
 * fault. Reasons and their stored names share one table that both directions look up, which keeps
 * writing and reading in step.
 */
#include "app/history/RecentlyDeletedRow.hpp"

#include "app/model/json/JsonCoding.hpp"
#include "core/history/HistoryStoreRowMetadata.hpp"

#include <array>
#include <utility>

namespace velmora {

static_assert(HistoryStoreRowMetadata<RecentlyDeletedRow>, "Recently Deleted rows are history-store rows");

namespace {

// These names are what toJson stores, so renaming one makes rows saved under the old name
// unreadable. A new Reason needs an entry and a larger array size here; without one, rawValue
// falls back to "deleted" for it.
constexpr std::array<std::pair<RecentlyDeletedRow::Reason, std::string_view>, 6> reasonNames{{
    {RecentlyDeletedRow::Reason::deleted, "deleted"},
    {RecentlyDeletedRow::Reason::cleared, "cleared"},
    {RecentlyDeletedRow::Reason::itemLimit, "itemLimit"},
    {RecentlyDeletedRow::Reason::age, "age"},
    {RecentlyDeletedRow::Reason::rule, "rule"},
    {RecentlyDeletedRow::Reason::otherDevice, "otherDevice"},
}};

// Returns a reference into `object`, valid only as long as that JSON lives. A missing key and a
// null value throw different error kinds.
const Json& requiredKey(const Json& object, std::string_view key, const std::string& path) {
    auto found = object.find(key);
    if (found == object.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, JsonCoding::childPath(path, key), "Missing key");
    }
    if (found->is_null()) {
        throw DecodingError(DecodingError::Kind::valueNotFound, JsonCoding::childPath(path, key), "Null value");
    }
    return *found;
}

} // namespace

std::string_view rawValue(RecentlyDeletedRow::Reason reason) {
    for (const auto& [value, name] : reasonNames) {
        if (value == reason) return name;
    }
    return "deleted";
}

template <>
std::optional<RecentlyDeletedRow::Reason> fromRawValue<RecentlyDeletedRow::Reason>(std::string_view raw) {
    for (const auto& [value, name] : reasonNames) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

Json RecentlyDeletedRow::toJson() const {
    Json object = Json::object();
    object["metadata"] = metadata.toJson();
    object["originalID"] = originalID;
    object["removedAt"] = JsonCoding::date(removedAt);
    object["reason"] = std::string(rawValue(reason));
    return object;
}

RecentlyDeletedRow RecentlyDeletedRow::fromJson(const Json& value, const std::string& path) {
    if (!value.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, path, "Expected an object");
    // The metadata reader below is given no path, so the shape is checked here, where the error
    // can still name the key.
    const Json& metadataJson = requiredKey(value, "metadata", path);
    if (!metadataJson.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, JsonCoding::childPath(path, "metadata"),
                            "Expected an object");
    }
    // The initialisers follow the order of the struct's fields and run in that order, so with
    // several bad keys the first one is reported.
    RecentlyDeletedRow row{
        ClipboardHistoryMetadata::fromJson(metadataJson),
        JsonCoding::readString(requiredKey(value, "originalID", path), JsonCoding::childPath(path, "originalID")),
        JsonCoding::readDate(requiredKey(value, "removedAt", path), JsonCoding::childPath(path, "removedAt")),
        JsonCoding::readRawValue<Reason>(requiredKey(value, "reason", path), JsonCoding::childPath(path, "reason")),
    };
    return row;
}

std::unordered_set<std::string> RecentlyDeletedRow::recentlyDeletedIDs(const std::vector<RecentlyDeletedRow>& rows) {
    std::unordered_set<std::string> ids;
    for (const auto& row : rows) {
        // A row with own id "a" and original id "b" adds both, so a lookup by either finds it;
        // repeated ids collapse into one.
        ids.insert(row.metadata.id);
        ids.insert(row.originalID);
    }
    return ids;
}

} // namespace velmora
