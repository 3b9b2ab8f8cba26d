/*
 * Converts a synced clip's payload, with its nested mutable state, to and from JSON text, and
 * works out the pin date when a received state meets a clip already held. encode goes through
 * toJson, and decode parses the text and hands it to fromJson, which passes nested objects their
 * own path so that an error names the exact key.
 */
#include "app/model/ClipboardSyncPayload.hpp"

#include "app/model/ClipDates.hpp"
#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

// A pin's own date wins over the existing one. An older favourite keeps the existing date and
// takes migratedAt only when there is none: with migratedAt 100, an existing 50 stays 50, and no
// date becomes 100. With neither flag set, the existing date comes back unchanged.
std::optional<Date> SyncItemMutableState::effectivePinnedAt(Date migratedAt, std::optional<Date> existing) const {
    if (isPinned) return pinnedAt ? pinnedAt : existing;
    if (isFavorite) return existing ? existing : std::optional<Date>(migratedAt);
    return existing;
}

Json SyncItemMutableState::toJson() const {
    Json json = Json::object();
    json["isPinned"] = isPinned;
    json["isFavorite"] = isFavorite;
    if (pinnedAt) json["pinnedAt"] = JsonCoding::date(*pinnedAt);
    if (favoritedAt) json["favoritedAt"] = JsonCoding::date(*favoritedAt);
    if (category) json["category"] = *category;
    if (kind) json["kind"] = std::string(rawValue(*kind));
    if (edit) json["edit"] = edit->toJson();
    return json;
}

SyncItemMutableState SyncItemMutableState::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    SyncItemMutableState state;
    state.isPinned = reader.requiredBool("isPinned");
    state.isFavorite = reader.requiredBool("isFavorite");
    state.pinnedAt = reader.optionalDate("pinnedAt");
    state.favoritedAt = reader.optionalDate("favoritedAt");
    state.category = reader.optionalString("category");
    state.kind = reader.optionalRawValue<ClipboardItemKind>("kind");
    if (const Json* edit = reader.find("edit")) state.edit = ClipEditRecord::fromJson(*edit, reader.pathOf("edit"));
    return state;
}

Json ClipboardSyncPayload::toJson() const {
    Json json = Json::object();
    json["schema"] = schema;
    json["content"] = content;
    json["contentTypes"] = contentTypes;
    // Written as null when absent, unlike the optional keys below, because fromJson rejects a
    // payload without this key.
    json["timestamp"] = timestamp ? JsonCoding::date(*timestamp) : Json(nullptr);
    if (serializedContent) json["serializedContent"] = JsonCoding::bytes(*serializedContent);
    if (mutableState) json["mutableState"] = mutableState->toJson();
    return json;
}

std::string ClipboardSyncPayload::encode() const { return JsonCoding::encode(toJson()); }

ClipboardSyncPayload ClipboardSyncPayload::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    ClipboardSyncPayload payload;
    payload.schema = reader.requiredInt64("schema");
    payload.content = reader.requiredString("content");
    payload.contentTypes = JsonCoding::readStringArray(reader.required("contentTypes"), reader.pathOf("contentTypes"));
    // Required, and a number when it is not null; a number that is no date a history holds
    // (one too large for a double reads as null) dates nothing.
    const Json* timestamp = reader.find("timestamp");
    // Tells an explicit null, which means no date, from a missing key, for which required throws.
    if (timestamp == nullptr && !value.contains("timestamp")) reader.required("timestamp");
    // Called only for the error it raises on a value such as a string; the result is dropped.
    if (timestamp != nullptr && !timestamp->is_number()) JsonCoding::readDouble(*timestamp, reader.pathOf("timestamp"));
    payload.timestamp = ClipDates::read(timestamp);
    payload.serializedContent = reader.optionalBytes("serializedContent");
    if (const Json* state = reader.find("mutableState")) {
        payload.mutableState = SyncItemMutableState::fromJson(*state, reader.pathOf("mutableState"));
    }
    return payload;
}

// A timestamp of 1e400 becomes null while parsing; the key is still there, so fromJson accepts it
// and leaves the date unset.
ClipboardSyncPayload ClipboardSyncPayload::decode(std::string_view text) {
    return fromJson(JsonCoding::parseReadingHugeNumbersAsNull(text));
}

} // namespace velmora
