/*
 * Converts acknowledgement entries to JSON text and back. encodeList and decodeList handle the
 * array and leave each entry to toJson and fromJson, which must agree on the keys for a written
 * list to be readable.
 */
#include "app/shell/ThirdPartyAcknowledgement.hpp"

#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

Json ThirdPartyAcknowledgement::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["version"] = version;
    json["revision"] = revision;
    json["licenseSummary"] = licenseSummary;
    json["copyright"] = copyright;
    json["licenseText"] = licenseText;
    // Only an absent notice drops the key; a notice that is present but empty is still written, as
    // an empty string.
    if (noticeText) json["noticeText"] = *noticeText;
    json["directOnly"] = directOnly;
    return json;
}

ThirdPartyAcknowledgement ThirdPartyAcknowledgement::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    ThirdPartyAcknowledgement entry;
    entry.id = reader.requiredString("id");
    entry.name = reader.requiredString("name");
    entry.version = reader.requiredString("version");
    entry.revision = reader.requiredString("revision");
    entry.licenseSummary = reader.requiredString("licenseSummary");
    entry.copyright = reader.requiredString("copyright");
    entry.licenseText = reader.requiredString("licenseText");
    entry.noticeText = reader.optionalString("noticeText");
    entry.directOnly = reader.requiredBool("directOnly");
    return entry;
}

std::string ThirdPartyAcknowledgement::encodeList(const std::vector<ThirdPartyAcknowledgement>& entries) {
    Json array = Json::array();
    for (const auto& entry : entries) array.push_back(entry.toJson());
    return JsonCoding::encode(array);
}

std::vector<ThirdPartyAcknowledgement> ThirdPartyAcknowledgement::decodeList(std::string_view text) {
    const Json json = JsonCoding::parse(text);
    // The parsed value stays in a named local because the array may refer into it until the loop
    // ends.
    const Json& array = JsonCoding::readArray(json, "");
    std::vector<ThirdPartyAcknowledgement> entries;
    entries.reserve(array.size());
    // The index goes into the path, so each entry is decoded under its own position; an exception
    // from one discards the entries already collected.
    for (std::size_t i = 0; i < array.size(); ++i) entries.push_back(fromJson(array[i], JsonCoding::elementPath("", i)));
    return entries;
}

} // namespace velmora
