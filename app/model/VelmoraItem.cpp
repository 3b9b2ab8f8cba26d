/*
 * Writes a VelmoraItem as JSON and reads it back, with encode and decode adding the step to and
 * from text. Each key that toJson writes unconditionally is read as required, and each one it
 * writes conditionally is read as optional, so the two methods have to change together. Comparing
 * items with == does not reveal a field forgotten in one of them, since equality looks at the id
 * alone.
 */
#include "app/model/VelmoraItem.hpp"

#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

Json VelmoraItem::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["preview"] = preview.toJson();
    Json types = Json::array();
    for (ClipboardContentType type : contentTypes.members()) {
        types.push_back(rawValue(type));
    }
    json["contentTypes"] = std::move(types);
    json["timestamp"] = JsonCoding::date(timestamp);
    json["size"] = size;
    json["isSecure"] = isSecure;
    json["accessCount"] = accessCount;
    json["checksum"] = checksum;
    if (lastAccessed) {
        json["lastAccessed"] = JsonCoding::date(*lastAccessed);
    }
    json["isPinned"] = isPinned;
    // Written whenever it is set, whatever isPinned says; the two fields are stored independently
    // of each other.
    if (pinnedAt) {
        json["pinnedAt"] = JsonCoding::date(*pinnedAt);
    }
    if (metadata) {
        json["metadata"] = metadata->toJson();
    }
    if (contentHash) {
        json["contentHash"] = *contentHash;
    }
    json["content"] = content;
    // An absent revision stays absent in the JSON instead of being written as 1, so a round trip
    // keeps the difference.
    if (syncRevision) {
        json["syncRevision"] = *syncRevision;
    }
    if (contentModifiedAt) {
        json["contentModifiedAt"] = JsonCoding::date(*contentModifiedAt);
    }
    if (edit) {
        json["edit"] = edit->toJson();
    }
    if (kind) {
        json["kind"] = rawValue(*kind);
    }
    if (title) {
        json["title"] = *title;
    }
    if (linkTitle) {
        json["linkTitle"] = *linkTitle;
    }
    if (note) {
        json["note"] = *note;
    }
    if (contentRuleCategory) {
        json["contentRuleCategory"] = *contentRuleCategory;
    }
    // Written even when the list is empty, because fromJson requires the key.
    json["imageLabels"] = imageLabels;
    return json;
}

std::string VelmoraItem::encode() const { return JsonCoding::encode(toJson()); }

// Fills a local item, so a DecodingError part way through leaves the caller with no half-read
// record. A new field read with one of the required calls would make JSON written without that key
// fail to load.
VelmoraItem VelmoraItem::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    VelmoraItem item;
    item.id = reader.requiredString("id");
    item.preview = ClipboardPreview::fromJson(reader.required("preview"), reader.pathOf("preview"));
    std::string typesPath = reader.pathOf("contentTypes");
    const Json& types = JsonCoding::readArray(reader.required("contentTypes"), typesPath);
    // Each element gets its own path, so an unreadable type is reported by its position in the
    // array.
    for (std::size_t i = 0; i < types.size(); ++i) {
        item.contentTypes.insert(
            JsonCoding::readRawValue<ClipboardContentType>(types[i], JsonCoding::elementPath(typesPath, i)));
    }
    item.timestamp = reader.requiredDate("timestamp");
    item.size = reader.requiredInt64("size");
    item.isSecure = reader.requiredBool("isSecure");
    item.accessCount = reader.requiredInt64("accessCount");
    item.checksum = reader.requiredString("checksum");
    item.lastAccessed = reader.optionalDate("lastAccessed");
    item.isPinned = reader.requiredBool("isPinned");
    item.pinnedAt = reader.optionalDate("pinnedAt");
    // The nested record is parsed only when find returns a value. Once it is there, an error
    // inside it fails the whole item rather than leaving metadata empty.
    if (const Json* metadata = reader.find("metadata")) {
        item.metadata = ClipboardMetadata::fromJson(*metadata, reader.pathOf("metadata"));
    }
    item.contentHash = reader.optionalString("contentHash");
    item.content = reader.requiredString("content");
    item.syncRevision = reader.optionalInt64("syncRevision");
    item.contentModifiedAt = reader.optionalDate("contentModifiedAt");
    if (const Json* edit = reader.find("edit")) {
        item.edit = ClipEditRecord::fromJson(*edit, reader.pathOf("edit"));
    }
    item.kind = reader.optionalRawValue<ClipboardItemKind>("kind");
    item.title = reader.optionalString("title");
    item.linkTitle = reader.optionalString("linkTitle");
    item.note = reader.optionalString("note");
    item.contentRuleCategory = reader.optionalString("contentRuleCategory");
    item.imageLabels = JsonCoding::readStringArray(reader.required("imageLabels"), reader.pathOf("imageLabels"));
    return item;
}

// With no path given, error paths start at the root of the parsed text.
VelmoraItem VelmoraItem::decode(std::string_view text) { return fromJson(JsonCoding::parse(text)); }

} // namespace velmora
