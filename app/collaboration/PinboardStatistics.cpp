/*
 * Converts pinboard statistics to JSON and back, with both directions relying on the same key
 * names. Counters are required on reading, while the most active user, the commonest content type
 * and the last activity may be absent. Reading passes the path along, so that an error can name
 * the place it arose.
 */
#include "app/collaboration/PinboardStatistics.hpp"

#include "app/collaboration/CollaborationCoding.hpp"

namespace velmora {

Json PinboardStatistics::toJson() const {
    Json object = Json::object();
    object["totalItems"] = totalItems;
    object["totalMembers"] = totalMembers;
    object["totalSize"] = totalSize;
    // An unset optional leaves its key out instead of writing null.
    if (mostActiveUser) {
        object["mostActiveUser"] = CollaborationCoding::uuid(*mostActiveUser);
    }
    if (mostCommonContentType) {
        object["mostCommonContentType"] = std::string(rawValue(*mostCommonContentType));
    }
    // Two actions A and B with counts 3 and 5 become the flat array [A, 3, B, 5], in the map's key
    // order. With no activity the array is empty but still written, because fromJson() requires
    // the key.
    Json pairs = Json::array();
    for (const auto& [action, count] : activityCount) {
        pairs.push_back(std::string(rawValue(action)));
        pairs.push_back(count);
    }
    object["activityCount"] = std::move(pairs);
    if (lastActivity) {
        object["lastActivity"] = JsonCoding::date(*lastActivity);
    }
    object["createdThisWeek"] = createdThisWeek;
    object["createdThisMonth"] = createdThisMonth;
    return object;
}

PinboardStatistics PinboardStatistics::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    PinboardStatistics statistics;
    statistics.totalItems = reader.requiredInt64("totalItems");
    statistics.totalMembers = reader.requiredInt64("totalMembers");
    statistics.totalSize = reader.requiredInt64("totalSize");
    statistics.mostActiveUser = CollaborationCoding::optionalUuid(reader, "mostActiveUser");
    statistics.mostCommonContentType = reader.optionalRawValue<ClipboardContentType>("mostCommonContentType");
    const std::string countPath = reader.pathOf("activityCount");
    const Json& pairs = JsonCoding::readArray(reader.required("activityCount"), countPath);
    // This check must precede the loop, which reads index + 1 without testing it again.
    if (pairs.size() % 2 != 0) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, countPath,
                            "Expected an array of alternating keys and values");
    }
    for (std::size_t index = 0; index < pairs.size(); index += 2) {
        // Paths use the position in the flat array, so the second pair's key is element 2 and its
        // count element 3.
        const auto action =
            JsonCoding::readRawValue<ActivityAction>(pairs[index], JsonCoding::elementPath(countPath, index));
        statistics.activityCount[action] =
            JsonCoding::readInt64(pairs[index + 1], JsonCoding::elementPath(countPath, index + 1));
    }
    statistics.lastActivity = reader.optionalDate("lastActivity");
    statistics.createdThisWeek = reader.requiredInt64("createdThisWeek");
    statistics.createdThisMonth = reader.requiredInt64("createdThisMonth");
    return statistics;
}

} // namespace velmora
