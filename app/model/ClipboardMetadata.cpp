/*
 * Builds, copies and converts a clip's descriptive record. There are two ways in: the public
 * constructor sends the origin device id through PaddedOriginDeviceID::normalize, while fromJson
 * starts from the private Unnormalized constructor and fills the members directly. toJson writes
 * whatever the members hold, so a record read and written again keeps its stored id. Reader and
 * writer share their key names only as repeated literals, so a key renamed in one must be renamed
 * in the other.
 */
#include "app/model/ClipboardMetadata.hpp"

#include "app/model/json/JsonObjectReader.hpp"
#include "app/model/PaddedOriginDeviceID.hpp"

namespace velmora {

// In the initialiser list the names in parentheses are the parameters, so normalize reads the
// caller's device id and not the member still being built.
ClipboardMetadata::ClipboardMetadata(std::string identifier, std::string contentType, Date timestamp,
                                     std::int64_t size, std::string checksum, std::int64_t accessCount,
                                     std::optional<Date> lastAccessed, std::optional<std::string> sourceApplication,
                                     std::optional<std::string> sourceBundleIdentifier,
                                     std::optional<std::string> category, std::optional<std::string> language,
                                     std::optional<bool> hasSensitiveData, std::optional<std::string> originDeviceID)
    : identifier(std::move(identifier)), contentType(std::move(contentType)), timestamp(timestamp), size(size),
      checksum(std::move(checksum)), accessCount(accessCount), lastAccessed(lastAccessed),
      sourceApplication(std::move(sourceApplication)), sourceBundleIdentifier(std::move(sourceBundleIdentifier)),
      category(std::move(category)), language(std::move(language)), hasSensitiveData(hasSensitiveData),
      originDeviceID(PaddedOriginDeviceID::normalize(originDeviceID)) {}

ClipboardMetadata ClipboardMetadata::withCategory(std::optional<std::string> newCategory) const {
    // The arguments are matched by position, and several neighbours are all optional strings, so a
    // swapped pair would still compile. Passing nullopt clears the category.
    return ClipboardMetadata(identifier, contentType, timestamp, size, checksum, accessCount, lastAccessed,
                             sourceApplication, sourceBundleIdentifier, std::move(newCategory), language,
                             hasSensitiveData, originDeviceID);
}

Json ClipboardMetadata::toJson() const {
    Json json = Json::object();
    json["identifier"] = identifier;
    json["contentType"] = contentType;
    json["timestamp"] = JsonCoding::date(timestamp);
    json["size"] = size;
    json["checksum"] = checksum;
    json["accessCount"] = accessCount;
    // From here on an absent value leaves its key out instead of writing null. The tests ask for
    // presence, not content: an empty category, or hasSensitiveData holding false, is still
    // written.
    if (lastAccessed) {
        json["lastAccessed"] = JsonCoding::date(*lastAccessed);
    }
    if (sourceApplication) {
        json["sourceApplication"] = *sourceApplication;
    }
    if (sourceBundleIdentifier) {
        json["sourceBundleIdentifier"] = *sourceBundleIdentifier;
    }
    if (category) {
        json["category"] = *category;
    }
    if (language) {
        json["language"] = *language;
    }
    if (hasSensitiveData) {
        json["hasSensitiveData"] = *hasSensitiveData;
    }
    if (originDeviceID) {
        json["originDeviceID"] = *originDeviceID;
    }
    return json;
}

ClipboardMetadata ClipboardMetadata::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    // The public constructor would normalise the device id, and a stored record could then change
    // merely by being read.
    ClipboardMetadata metadata{Unnormalized{}};
    metadata.identifier = reader.requiredString("identifier");
    metadata.contentType = reader.requiredString("contentType");
    metadata.timestamp = reader.requiredDate("timestamp");
    metadata.size = reader.requiredInt64("size");
    metadata.checksum = reader.requiredString("checksum");
    metadata.accessCount = reader.requiredInt64("accessCount");
    metadata.lastAccessed = reader.optionalDate("lastAccessed");
    metadata.sourceApplication = reader.optionalString("sourceApplication");
    metadata.sourceBundleIdentifier = reader.optionalString("sourceBundleIdentifier");
    metadata.category = reader.optionalString("category");
    metadata.language = reader.optionalString("language");
    metadata.hasSensitiveData = reader.optionalBool("hasSensitiveData");
    metadata.originDeviceID = reader.optionalString("originDeviceID");
    return metadata;
}

} // namespace velmora
