/*
 * Rebuilds an item from a CloudKit record and converts the item's payload to and from JSON.
 * fromRecord reads the asset file, decodes it as an envelope, opens that with the caller's
 * function and key, and parses the plaintext through fromJson. The item's id and timestamp are not
 * part of the payload: of leaves them out, and item puts them back from the record. fromJson
 * throws on bad input, and fromRecord turns such exceptions into an empty result.
 */
#include "app/cloudkit/CloudSyncItem.hpp"

#include "app/model/json/DecodingError.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Files.hpp"

namespace velmora {

namespace {

// The largest payload file the item sync reads: the asset limit of its records.
constexpr std::uint64_t itemAssetReadLimit = 262144000;

// The reference points into the given object and must not outlive it. A key that is present but
// null passes here and is left to the typed reader.
const Json& requiredPayloadKey(const Json& object, const char* key) {
    if (!object.contains(key)) throw DecodingError(DecodingError::Kind::keyNotFound, key, "No value for key");
    return object.at(key);
}

bool hasPayloadValue(const Json& object, const char* key) { return object.contains(key) && !object.at(key).is_null(); }

} // namespace

CloudSyncPayload CloudSyncPayload::of(const CloudSyncItem& item) {
    return CloudSyncPayload{item.encryptedContent, item.encryptionMetadata,   item.modifiedAt, item.deviceID,
                            item.contentHash,      item.contentType,          item.size,       item.isPinned,
                            item.pinnedAt,         item.encryptedPreviewData, item.tags,       item.category,
                            item.syncVersion,      item.isExcludedFromSync};
}

// The values are matched by position. timestamp and modifiedAt are both dates and stand side by
// side, so swapping them would still compile and mix up the two times.
CloudSyncItem CloudSyncPayload::item(std::string id, Date timestamp) const {
    return CloudSyncItem{std::move(id), encryptedContent, encryptionMetadata, timestamp,
                         modifiedAt,    deviceID,         contentHash,        contentType,
                         size,          isPinned,         pinnedAt,           encryptedPreviewData,
                         tags,          category,         syncVersion,        isExcludedFromSync};
}

// The keys must stay the same as those fromJson reads. Optional fields without a value are left
// out, but tags is written even when empty, as [], because fromJson requires it.
Json CloudSyncPayload::toJson() const {
    Json out = Json::object();
    out["encryptedContent"] = JsonCoding::bytes(encryptedContent);
    out["encryptionMetadata"] = encryptionMetadata.toJson();
    out["modifiedAt"] = JsonCoding::date(modifiedAt);
    out["deviceID"] = deviceID;
    out["contentHash"] = contentHash;
    out["contentType"] = contentType;
    out["size"] = size;
    out["isPinned"] = isPinned;
    if (pinnedAt) out["pinnedAt"] = JsonCoding::date(*pinnedAt);
    if (encryptedPreviewData) out["encryptedPreviewData"] = JsonCoding::bytes(*encryptedPreviewData);
    Json tagList = Json::array();
    for (const auto& tag : tags) tagList.push_back(tag);
    out["tags"] = std::move(tagList);
    if (category) out["category"] = *category;
    out["syncVersion"] = syncVersion;
    out["isExcludedFromSync"] = isExcludedFromSync;
    return out;
}

// pinnedAt, encryptedPreviewData and category may be absent or null and then stay unset; a missing
// key among the others throws. Keys not named here are ignored. Making a new field required would
// reject payloads written without it.
CloudSyncPayload CloudSyncPayload::fromJson(const Json& value) {
    if (!value.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, "", "Expected an object");
    CloudSyncPayload out;
    out.encryptedContent = JsonCoding::readBytes(requiredPayloadKey(value, "encryptedContent"), "encryptedContent");
    out.encryptionMetadata =
        EncryptionMetadata::fromJson(requiredPayloadKey(value, "encryptionMetadata"), "encryptionMetadata");
    out.modifiedAt = JsonCoding::readDate(requiredPayloadKey(value, "modifiedAt"), "modifiedAt");
    out.deviceID = JsonCoding::readString(requiredPayloadKey(value, "deviceID"), "deviceID");
    out.contentHash = JsonCoding::readString(requiredPayloadKey(value, "contentHash"), "contentHash");
    out.contentType = JsonCoding::readString(requiredPayloadKey(value, "contentType"), "contentType");
    out.size = JsonCoding::readInt64(requiredPayloadKey(value, "size"), "size");
    out.isPinned = JsonCoding::readBool(requiredPayloadKey(value, "isPinned"), "isPinned");
    if (hasPayloadValue(value, "pinnedAt")) out.pinnedAt = JsonCoding::readDate(value.at("pinnedAt"), "pinnedAt");
    if (hasPayloadValue(value, "encryptedPreviewData")) {
        out.encryptedPreviewData = JsonCoding::readBytes(value.at("encryptedPreviewData"), "encryptedPreviewData");
    }
    out.tags = JsonCoding::readStringArray(requiredPayloadKey(value, "tags"), "tags");
    if (hasPayloadValue(value, "category")) out.category = JsonCoding::readString(value.at("category"), "category");
    out.syncVersion = JsonCoding::readInt64(requiredPayloadKey(value, "syncVersion"), "syncVersion");
    out.isExcludedFromSync =
        JsonCoding::readBool(requiredPayloadKey(value, "isExcludedFromSync"), "isExcludedFromSync");
    return out;
}

// A missing field, an unreadable file, a failed open and bad JSON can all end in the same empty
// result, so the caller cannot tell them apart. Only exceptions derived from std::exception are
// caught.
std::optional<CloudSyncItem> CloudSyncItem::fromRecord(const CKRecord& record, const Opener& open,
                                                       const SymmetricKey& syncKey) {
    try {
        const Date* timestamp = record.valueAs<Date>("timestamp");
        if (!timestamp) return std::nullopt;
        const CKAsset* asset = record.valueAs<CKAsset>("encryptedPayload");
        // An asset can be present without a local file, so both are tested before the path is
        // used.
        if (!asset || !asset->fileURL) return std::nullopt;
        const Bytes file = Files::readFile(*asset->fileURL, itemAssetReadLimit);
        // The view borrows the bytes of file, as the one below borrows those of plaintext, so both
        // buffers must live through their parsing.
        const EncryptedData envelope =
            EncryptedData::decode(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
        const Bytes plaintext = open(envelope, syncKey);
        const CloudSyncPayload payload = CloudSyncPayload::fromJson(
            JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size())));
        return payload.item(record.recordID().recordName, *timestamp);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace velmora
