/*
 * Translates the transport's request and response structs to JSON text and back. The encode
 * overloads build a JSON object and dump it; the decode methods parse the body with readBody, then
 * pull out members through typed readers that check each value before taking it. The readers pass
 * a path along, so a failure deep in a list names the exact member. Failures are thrown as plain
 * exceptions and not as transport errors, which leaves the translation to the caller, as
 * storageSign does. The code keeps no state, so calls don't affect each other.
 */
#include "core/sync/VelmoraSyncTransport.hpp"

#include "platform/foundation/Base64.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

namespace velmora {

namespace {

using json = nlohmann::json;

// A reading failure, naming the member by its path ("blobs[2].version").
[[noreturn]] void wireUnreadable(const std::string& where, const std::string& what) {
    // An empty path stands for the body itself, and then the message goes out without a prefix.
    throw std::runtime_error(where.empty() ? what : where + ": " + what);
}

// Top-level members get no leading dot: an empty path and "ids" give "ids", while "items[0]" and
// "id" give "items[0].id".
std::string memberPath(const std::string& where, const char* key) {
    return where.empty() ? std::string(key) : where + "." + key;
}

// The member, or nullptr when it is missing or null.
const json* wireMember(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

// Since wireMember treats null as missing, an explicit null fails here just like an absent key. An
// empty string or 0 is a value and passes.
const json& wireRequiredMember(const json& object, const char* key, const std::string& where) {
    const json* value = wireMember(object, key);
    if (value == nullptr) wireUnreadable(memberPath(where, key), "required value missing");
    return *value;
}

void requireObject(const json& value, const std::string& where) {
    if (!value.is_object()) wireUnreadable(where, "expected an object");
}

std::string readString(const json& value, const std::string& where) {
    if (!value.is_string()) wireUnreadable(where, "expected a string");
    return value.get<std::string>();
}

std::int64_t readInteger(const json& value, const std::string& where) {
    // This test must come first, because is_number_integer is also true for unsigned values, and a
    // direct read as a signed number would wrap. 9223372036854775807 is accepted, while
    // 9223372036854775808 is refused as out of range.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            wireUnreadable(where, "integer out of range");
        }
        return static_cast<std::int64_t>(number);
    }
    // Takes the negative numbers. A number written as 3.0 is held as floating point, so it is
    // refused even though it is whole.
    if (value.is_number_integer()) return value.get<std::int64_t>();
    wireUnreadable(where, "expected an integer");
}

Bytes readBytes(const json& value, const std::string& where) {
    if (!value.is_string()) wireUnreadable(where, "expected a Base64 string");
    // get_ref reads the text in place, which spares a copy of what may be a large ciphertext.
    auto bytes = Base64::decode(value.get_ref<const std::string&>());
    if (!bytes) wireUnreadable(where, "not valid Base64");
    return std::move(*bytes);
}

// An internet date-time with a time zone and no fraction of a second.
Date readDate(const json& value, const std::string& where) {
    if (!value.is_string()) wireUnreadable(where, "expected a date string");
    const auto& text = value.get_ref<const std::string&>();
    // The search for a dot refuses fractions before the parser sees them: "2024-05-01T10:00:00Z"
    // goes on to be parsed, "2024-05-01T10:00:00.5Z" does not.
    const auto date = text.find('.') == std::string::npos ? Date::parseISO8601(text) : std::nullopt;
    if (!date) wireUnreadable(where, "expected an ISO 8601 date-time in whole seconds");
    return *date;
}

// Keeps the order and any duplicates. One entry of the wrong type fails the whole list, with a
// message such as "ids[3]: expected a string".
std::vector<std::string> readStrings(const json& value, const std::string& where) {
    if (!value.is_array()) wireUnreadable(where, "expected an array");
    std::vector<std::string> out;
    out.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        out.push_back(readString(value[index], where + "[" + std::to_string(index) + "]"));
    }
    return out;
}

// The JSON key becomes part of the error path, so a bad value under key "a" in "witnesses" is
// reported as "witnesses.a".
std::map<std::string, Bytes> readBytesMap(const json& value, const std::string& where) {
    requireObject(value, where);
    std::map<std::string, Bytes> out;
    for (const auto& [key, entry] : value.items()) out.emplace(key, readBytes(entry, where + "." + key));
    return out;
}

json writeBytesMap(const std::map<std::string, Bytes>& map) {
    // Starting from object() matters for an empty map: it is written as {}, whereas a default json
    // value would be written as null and requireObject would refuse it on reading.
    json out = json::object();
    for (const auto& [key, bytes] : map) out[key] = Base64::encode(bytes);
    return out;
}

// Unset optional members are left out and not written as null. An empty ciphertext that is set is
// still written, as an empty string, so "no ciphertext" and "ciphertext of zero bytes" stay apart.
// Dates go out through iso8601String and are read back by readDate, which takes whole seconds, so
// the two must keep to the same format.
json writeWireBlob(const VelmoraSyncTransport::WireBlob& blob) {
    json out = json::object();
    out["id"] = blob.id;
    if (blob.ciphertext) out["ciphertext"] = Base64::encode(*blob.ciphertext);
    if (blob.storagePath) out["storagePath"] = *blob.storagePath;
    if (blob.downloadUrl) out["downloadUrl"] = *blob.downloadUrl;
    out["modifiedAt"] = blob.modifiedAt.iso8601String();
    out["version"] = blob.version;
    out["deviceID"] = blob.deviceID;
    return out;
}

// Ciphertext, storagePath and downloadUrl are each optional, and a blob with none of them still
// reads; a caller has to check which one it got. The other four members are required, and the
// first bad one ends the reading.
VelmoraSyncTransport::WireBlob readWireBlob(const json& value, const std::string& where) {
    requireObject(value, where);
    VelmoraSyncTransport::WireBlob blob;
    blob.id = readString(wireRequiredMember(value, "id", where), memberPath(where, "id"));
    if (const json* ciphertext = wireMember(value, "ciphertext")) {
        blob.ciphertext = readBytes(*ciphertext, memberPath(where, "ciphertext"));
    }
    if (const json* path = wireMember(value, "storagePath"))
        blob.storagePath = readString(*path, memberPath(where, "storagePath"));
    if (const json* url = wireMember(value, "downloadUrl"))
        blob.downloadUrl = readString(*url, memberPath(where, "downloadUrl"));
    blob.modifiedAt = readDate(wireRequiredMember(value, "modifiedAt", where), memberPath(where, "modifiedAt"));
    blob.version = readInteger(wireRequiredMember(value, "version", where), memberPath(where, "version"));
    blob.deviceID = readString(wireRequiredMember(value, "deviceID", where), memberPath(where, "deviceID"));
    return blob;
}

std::vector<VelmoraSyncTransport::WireBlob> readWireBlobs(const json& value, const std::string& where) {
    if (!value.is_array()) wireUnreadable(where, "expected an array");
    std::vector<VelmoraSyncTransport::WireBlob> out;
    out.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        // The index goes into the path, so the third blob's members are reported under "blobs[2]".
        out.push_back(readWireBlob(value[index], where + "[" + std::to_string(index) + "]"));
    }
    return out;
}

json writeWireBlobs(const std::vector<VelmoraSyncTransport::WireBlob>& blobs) {
    // array() makes an empty list come out as [] and not as null, which readWireBlobs would
    // refuse.
    json out = json::array();
    for (const auto& blob : blobs) out.push_back(writeWireBlob(blob));
    return out;
}

json writeStrings(const std::vector<std::string>& strings) {
    json out = json::array();
    for (const auto& text : strings) out.push_back(text);
    return out;
}

json readBody(const Bytes& body) {
    json value = JSONReading::parse(std::span<const std::uint8_t>(body.data(), body.size()));
    // Valid JSON of another kind, such as a list or a bare number, is refused here, so the
    // decoders can look up members without checking again.
    if (!value.is_object()) wireUnreadable("", "expected a JSON object");
    return value;
}

} // namespace

std::string VelmoraSyncTransport::encode(const PushRequest& request) {
    json out = json::object();
    out["blobs"] = writeWireBlobs(request.blobs);
    // dump throws if a string is not valid UTF-8, so an id or device ID with broken bytes fails
    // here, before a request exists. Members come out sorted by key, not in the order they were
    // set.
    return out.dump();
}

std::string VelmoraSyncTransport::encode(const HydrateRequest& request) {
    json out = json::object();
    out["ids"] = writeStrings(request.ids);
    return out.dump();
}

std::string VelmoraSyncTransport::encode(const DeleteRequest& request) {
    json out = json::object();
    out["ids"] = writeStrings(request.ids);
    // Witnesses that are set but empty are written as {}, which differs from leaving the member
    // out.
    if (request.witnesses) out["witnesses"] = writeBytesMap(*request.witnesses);
    return out.dump();
}

std::string VelmoraSyncTransport::encode(const StorageSignRequest& request) {
    json out = json::object();
    // This member is spelled item_id, unlike the deviceID style of the blobs;
    // decodeStorageSignRequest looks for the same spelling, so both must change together.
    out["item_id"] = request.itemID;
    out["op"] = request.op;
    if (request.size) out["size"] = *request.size;
    return out.dump();
}

// Each member is optional, and unset differs from empty: an unset deletions list leaves the key
// out, an empty one writes []. decodePullResponse keeps that difference, so a response survives
// the trip both ways.
std::string VelmoraSyncTransport::encode(const PullResponse& response) {
    json out = json::object();
    if (response.blobs) out["blobs"] = writeWireBlobs(*response.blobs);
    if (response.deletions) out["deletions"] = writeStrings(*response.deletions);
    if (response.deletionWitnesses) out["deletionWitnesses"] = writeBytesMap(*response.deletionWitnesses);
    if (response.tombstoneHorizon) out["tombstoneHorizon"] = *response.tombstoneHorizon;
    if (response.items) {
        json items = json::array();
        for (const auto& item : *response.items) {
            // Each inner pair begins with a string, so nlohmann/json builds an object from this
            // list and not an array of arrays.
            items.push_back(json{{"id", item.id},
                                 {"modifiedAt", item.modifiedAt.iso8601String()},
                                 {"version", item.version},
                                 {"deviceID", item.deviceID}});
        }
        out["items"] = std::move(items);
    }
    return out.dump();
}

std::string VelmoraSyncTransport::encode(const HydrateResponse& response) {
    json out = json::object();
    out["blobs"] = writeWireBlobs(response.blobs);
    return out.dump();
}

std::string VelmoraSyncTransport::encode(const StorageSignResponse& response) {
    json out = json::object();
    out["path"] = response.path;
    out["signedUrl"] = response.signedUrl;
    if (response.token) out["token"] = *response.token;
    return out.dump();
}

// {} is a valid reply and gives a response with nothing set. A member that is present must be
// right in full, though: one bad row in blobs or items throws, and the caller gets no partial
// response.
VelmoraSyncTransport::PullResponse VelmoraSyncTransport::decodePullResponse(const Bytes& body) {
    const json value = readBody(body);
    PullResponse response;
    if (const json* blobs = wireMember(value, "blobs")) response.blobs = readWireBlobs(*blobs, "blobs");
    if (const json* deletions = wireMember(value, "deletions"))
        response.deletions = readStrings(*deletions, "deletions");
    if (const json* witnesses = wireMember(value, "deletionWitnesses")) {
        response.deletionWitnesses = readBytesMap(*witnesses, "deletionWitnesses");
    }
    if (const json* horizon = wireMember(value, "tombstoneHorizon")) {
        response.tombstoneHorizon = readString(*horizon, "tombstoneHorizon");
    }
    if (const json* items = wireMember(value, "items")) {
        if (!items->is_array()) wireUnreadable("items", "expected an array");
        // Rows are collected aside and moved in at the end, so an empty items array sets the
        // member to an empty list, while a missing one leaves it unset.
        std::vector<MetaItem> rows;
        rows.reserve(items->size());
        for (std::size_t index = 0; index < items->size(); ++index) {
            const std::string where = "items[" + std::to_string(index) + "]";
            const json& item = (*items)[index];
            requireObject(item, where);
            MetaItem row;
            row.id = readString(wireRequiredMember(item, "id", where), memberPath(where, "id"));
            row.modifiedAt = readDate(wireRequiredMember(item, "modifiedAt", where), memberPath(where, "modifiedAt"));
            row.version = readInteger(wireRequiredMember(item, "version", where), memberPath(where, "version"));
            row.deviceID = readString(wireRequiredMember(item, "deviceID", where), memberPath(where, "deviceID"));
            rows.push_back(std::move(row));
        }
        response.items = std::move(rows);
    }
    return response;
}

VelmoraSyncTransport::HydrateResponse VelmoraSyncTransport::decodeHydrateResponse(const Bytes& body) {
    const json value = readBody(body);
    // Here blobs is required, unlike in a pull response: [] is accepted, but a missing or null
    // list throws.
    return HydrateResponse{readWireBlobs(wireRequiredMember(value, "blobs", ""), "blobs")};
}

VelmoraSyncTransport::StorageSignResponse VelmoraSyncTransport::decodeStorageSignResponse(const Bytes& body) {
    const json value = readBody(body);
    StorageSignResponse response;
    response.path = readString(wireRequiredMember(value, "path", ""), "path");
    response.signedUrl = readString(wireRequiredMember(value, "signedUrl", ""), "signedUrl");
    // Only path and signedUrl are required; a token that is present must still be a string, or the
    // whole reply is refused.
    if (const json* token = wireMember(value, "token")) response.token = readString(*token, "token");
    return response;
}

VelmoraSyncTransport::PushRequest VelmoraSyncTransport::decodePushRequest(const Bytes& body) {
    const json value = readBody(body);
    return PushRequest{readWireBlobs(wireRequiredMember(value, "blobs", ""), "blobs")};
}

VelmoraSyncTransport::HydrateRequest VelmoraSyncTransport::decodeHydrateRequest(const Bytes& body) {
    const json value = readBody(body);
    return HydrateRequest{readStrings(wireRequiredMember(value, "ids", ""), "ids")};
}

VelmoraSyncTransport::DeleteRequest VelmoraSyncTransport::decodeDeleteRequest(const Bytes& body) {
    const json value = readBody(body);
    DeleteRequest request;
    request.ids = readStrings(wireRequiredMember(value, "ids", ""), "ids");
    // A null witnesses member reads as unset, while {} reads as a set but empty map.
    if (const json* witnesses = wireMember(value, "witnesses"))
        request.witnesses = readBytesMap(*witnesses, "witnesses");
    return request;
}

VelmoraSyncTransport::StorageSignRequest VelmoraSyncTransport::decodeStorageSignRequest(const Bytes& body) {
    const json value = readBody(body);
    StorageSignRequest request;
    request.itemID = readString(wireRequiredMember(value, "item_id", ""), "item_id");
    request.op = readString(wireRequiredMember(value, "op", ""), "op");
    // Checked just for being a 64-bit integer; zero and negative sizes pass through to the caller.
    if (const json* size = wireMember(value, "size")) request.size = readInteger(*size, "size");
    return request;
}

} // namespace velmora
