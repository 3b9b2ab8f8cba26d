/*
 * Turns frames into JSON bytes and back. Encoding builds an object from the frame's variant in
 * frameBody, optionally adds a counter, and writes it as text; decoding parses the text, checks
 * the tag against frameTags, and lets frameOfTag read the fields that tag requires. The small
 * readers in between check type and range and throw DecodingError with the path of the offending
 * value. Both directions must agree on field names, date precision and tag order, so a change to
 * one needs the same change in the other.
 */
#include "app/sync/peer/MultipeerFrame.hpp"

#include "app/model/json/DecodingError.hpp"
#include "core/sync/SyncBlobJSON.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace velmora {

namespace {

using FrameJson = nlohmann::json;

// The order is that of the alternatives in the frame's variant, because tag() uses the variant's
// index as the position here. Moving an entry on one side only would label frames with the wrong
// tag. decodeBody also uses this list as the set of tags it accepts.
constexpr std::array<std::string_view, 11> frameTags{
    "blobs", "deletions", "deletionAck", "pullRequest", "inventory", "ping",
    "pong",  "holdings",  "pairSaltExchange", "pairHello",   "pairAck",
};

// Shared by the encoder and the decoder of blobs, so both use the same date form. Fractions of a
// second do not survive the trip.
constexpr auto frameBlobDates = SyncBlobJSON::DateEncoding::iso8601WholeSeconds;

[[noreturn]] void frameKeyMissing(const std::string& path) {
    throw DecodingError(DecodingError::Kind::keyNotFound, path, "Missing key");
}

// Returns a reference into `object`, which must outlive it. The path only serves error messages:
// key "id" under "copies[2]" is reported as "copies[2].id". A missing key and a null value are
// different errors.
const FrameJson& frameMember(const FrameJson& object, const char* key, const std::string& path = {}) {
    const std::string where = path.empty() ? key : path + "." + key;
    const auto found = object.find(key);
    if (found == object.end()) frameKeyMissing(where);
    if (found->is_null()) throw DecodingError(DecodingError::Kind::valueNotFound, where, "Null value");
    return *found;
}

std::string frameString(const FrameJson& value, const std::string& path) {
    if (!value.is_string()) throw DecodingError(DecodingError::Kind::typeMismatch, path, "Expected a string");
    return value.get<std::string>();
}

Bytes frameBytes(const FrameJson& value, const std::string& path) {
    auto bytes = Base64::decode(frameString(value, path));
    if (!bytes) throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Not base64");
    return std::move(*bytes);
}

// Integral numbers in the range of a signed 64-bit integer (5 and 5.0 read).
std::int64_t frameInteger(const FrameJson& value, const std::string& path) {
    // Tested before is_number_integer(), which is also true for unsigned values. A value above the
    // signed maximum, such as 9223372036854775808, falls through to the throw at the end instead
    // of wrapping to a negative number.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(number);
        }
    } else if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        // The lower bound, -2^63, is included and the upper bound, 2^63, is not, because a double
        // cannot hold 2^63 - 1 exactly. The range must be checked before the cast, which is
        // undefined for values that do not fit. So 5.0 reads as 5, while 5.5 is refused.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9.2233720368547758e18 &&
            number < 9.2233720368547758e18) {
            return static_cast<std::int64_t>(number);
        }
    }
    throw DecodingError(DecodingError::Kind::typeMismatch, path, "Expected an integer");
}

const FrameJson& frameArray(const FrameJson& value, const std::string& path) {
    if (!value.is_array()) throw DecodingError(DecodingError::Kind::typeMismatch, path, "Expected an array");
    return value;
}

std::vector<SyncBlob> frameBlobs(const FrameJson& object) {
    const FrameJson& array = frameArray(frameMember(object, "blobs"), "blobs");
    std::vector<SyncBlob> blobs;
    blobs.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        // Translates the blob reader's own error into a DecodingError that names the element, for
        // example "blobs[3]". One bad blob fails the whole frame.
        try {
            blobs.push_back(SyncBlobJSON::decode(array[i], frameBlobDates));
        } catch (const SyncTransportError& error) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, "blobs[" + std::to_string(i) + "]", error.what());
        }
    }
    return blobs;
}

FrameJson frameBlobsJson(const std::vector<SyncBlob>& blobs) {
    FrameJson array = FrameJson::array();
    for (const SyncBlob& blob : blobs) array.push_back(SyncBlobJSON::encode(blob, frameBlobDates));
    return array;
}

SyncPeerDeletion framePeerDeletionFromJson(const FrameJson& value, const std::string& path) {
    if (!value.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, path, "Expected an object");
    SyncPeerDeletion deletion;
    deletion.id = frameString(frameMember(value, "id", path), path + ".id");
    deletion.version = frameInteger(frameMember(value, "version", path), path + ".version");
    deletion.witness = frameBytes(frameMember(value, "witness", path), path + ".witness");
    return deletion;
}

FrameJson frameBody(const MultipeerFrame& frame) {
    FrameJson object = FrameJson::object();
    object["tag"] = std::string(frame.tag());
    std::visit(
        [&object](const auto& payload) {
            using Case = std::decay_t<decltype(payload)>;
            // Both kinds carry the same body, so the tag alone tells the receiver which one it is.
            if constexpr (std::is_same_v<Case, MultipeerFrame::Blobs> ||
                          std::is_same_v<Case, MultipeerFrame::Inventory>) {
                object["blobs"] = frameBlobsJson(payload.blobs);
            } else if constexpr (std::is_same_v<Case, MultipeerFrame::Deletions>) {
                FrameJson array = FrameJson::array();
                for (const SyncPeerDeletion& deletion : payload.deletions) {
                    // The braces build a JSON object, not an array, because each element is a pair
                    // that starts with a string.
                    array.push_back(FrameJson{{"id", deletion.id},
                                              {"version", deletion.version},
                                              {"witness", Base64::encode(deletion.witness)}});
                }
                object["deletions"] = std::move(array);
            } else if constexpr (std::is_same_v<Case, MultipeerFrame::DeletionAck>) {
                // An object keyed by id, so the decoder reads the ids from the member names and
                // each id has one version.
                FrameJson versions = FrameJson::object();
                for (const auto& [id, version] : payload.versions) versions[id] = version;
                object["versions"] = std::move(versions);
            } else if constexpr (std::is_same_v<Case, MultipeerFrame::PullRequest>) {
                object["deviceID"] = payload.deviceID;
            } else if constexpr (std::is_same_v<Case, MultipeerFrame::Ping> ||
                                 std::is_same_v<Case, MultipeerFrame::Pong>) {
                object["nonce"] = payload.nonce;
            } else if constexpr (std::is_same_v<Case, MultipeerFrame::Holdings>) {
                FrameJson array = FrameJson::array();
                for (const SyncBlobMetadata& copy : payload.copies) {
                    array.push_back(FrameJson{{"id", copy.id},
                                              {"version", copy.version},
                                              {"modifiedAt", static_cast<std::int64_t>(
                                                                 wholeSecondsSince1970(copy.modifiedAt))}});
                }
                object["copies"] = std::move(array);
            } else if constexpr (std::is_same_v<Case, MultipeerFrame::PairSaltExchange>) {
                object["deviceID"] = payload.deviceID;
                object["salt"] = Base64::encode(payload.salt);
                // Optional fields are left out when unset, not written as null. The decoder treats
                // an absent field as unset.
                if (payload.publicKey) object["publicKey"] = Base64::encode(*payload.publicKey);
                if (payload.role) {
                    object["role"] = *payload.role == MultipeerPairingRole::advertiser ? "showsCode" : "entersCode";
                }
            } else {
                object["deviceID"] = payload.deviceID;
                object["sasDigest"] = Base64::encode(payload.sasDigest);
            }
        },
        frame.value);
    return object;
}

Bytes frameText(const FrameJson& object) {
    const std::string text = FoundationJSONWriter().write(object);
    return Bytes(text.begin(), text.end());
}

// Expects a tag already found in frameTags: the last return takes whatever is left to be
// "pairAck". A tag added to that list therefore needs its own branch here. Fields that no branch
// asks for are ignored.
MultipeerFrame frameOfTag(std::string_view tag, const FrameJson& object) {
    if (tag == "blobs") return MultipeerFrame::Blobs{frameBlobs(object)};
    if (tag == "inventory") return MultipeerFrame::Inventory{frameBlobs(object)};
    if (tag == "deletions") {
        const FrameJson& array = frameArray(frameMember(object, "deletions"), "deletions");
        MultipeerFrame::Deletions deletions;
        for (std::size_t i = 0; i < array.size(); ++i) {
            deletions.deletions.push_back(framePeerDeletionFromJson(array[i], "deletions[" + std::to_string(i) + "]"));
        }
        return deletions;
    }
    if (tag == "deletionAck") {
        const FrameJson& versions = frameMember(object, "versions");
        if (!versions.is_object()) {
            throw DecodingError(DecodingError::Kind::typeMismatch, "versions", "Expected an object");
        }
        MultipeerFrame::DeletionAck ack;
        // Each version is read with its id in the path, so a bad one is reported as "versions."
        // followed by the id.
        for (const auto& [id, version] : versions.items()) ack.versions[id] = frameInteger(version, "versions." + id);
        return ack;
    }
    if (tag == "pullRequest")
        return MultipeerFrame::PullRequest{frameString(frameMember(object, "deviceID"), "deviceID")};
    if (tag == "ping") return MultipeerFrame::Ping{frameString(frameMember(object, "nonce"), "nonce")};
    if (tag == "pong") return MultipeerFrame::Pong{frameString(frameMember(object, "nonce"), "nonce")};
    if (tag == "holdings") {
        const FrameJson& array = frameArray(frameMember(object, "copies"), "copies");
        MultipeerFrame::Holdings holdings;
        holdings.copies.reserve(array.size());
        for (std::size_t i = 0; i < array.size(); ++i) {
            const std::string path = "copies[" + std::to_string(i) + "]";
            if (!array[i].is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, path, "Expected an object");
            SyncBlobMetadata copy;
            copy.id = frameString(frameMember(array[i], "id", path), path + ".id");
            copy.version = frameInteger(frameMember(array[i], "version", path), path + ".version");
            // The counterpart of the whole seconds written by frameBody: 1700000000 comes back as
            // that exact second.
            copy.modifiedAt = Date::fromTimeIntervalSince1970(
                static_cast<double>(frameInteger(frameMember(array[i], "modifiedAt", path), path + ".modifiedAt")));
            holdings.copies.push_back(std::move(copy));
        }
        return holdings;
    }
    // Only the three handshake tags get this far, and all of them carry deviceID.
    const std::string deviceID = frameString(frameMember(object, "deviceID"), "deviceID");
    if (tag == "pairSaltExchange") {
        MultipeerFrame::PairSaltExchange exchange;
        exchange.deviceID = deviceID;
        exchange.salt = frameBytes(frameMember(object, "salt"), "salt");
        // Absent and null both leave the key unset, but a value that is present must be valid
        // base64 or the frame is refused.
        if (const auto key = object.find("publicKey"); key != object.end() && !key->is_null()) {
            exchange.publicKey = frameBytes(*key, "publicKey");
        }
        // More lenient than the other fields: a role that is not a string, or is a text other than
        // these two, is ignored and the frame still decodes.
        if (const auto role = object.find("role"); role != object.end() && role->is_string()) {
            const auto& named = role->get_ref<const std::string&>();
            if (named == "showsCode") exchange.role = MultipeerPairingRole::advertiser;
            if (named == "entersCode") exchange.role = MultipeerPairingRole::browser;
        }
        return exchange;
    }
    Bytes digest = frameBytes(frameMember(object, "sasDigest"), "sasDigest");
    if (tag == "pairHello") return MultipeerFrame::PairHello{deviceID, std::move(digest)};
    return MultipeerFrame::PairAck{deviceID, std::move(digest)};
}

} // namespace

bool MultipeerFrame::isPairingHandshake() const {
    return std::holds_alternative<PairSaltExchange>(value) || std::holds_alternative<PairHello>(value) ||
           std::holds_alternative<PairAck>(value);
}

// Relies on frameTags following the variant's order. at() throws when an alternative has no entry
// in the list.
std::string_view MultipeerFrame::tag() const { return frameTags.at(value.index()); }

Bytes MultipeerFrame::encoded() const { return frameText(frameBody(*this)); }

Bytes MultipeerFrame::encoded(std::uint64_t counter) const {
    // A caller's mistake rather than bad input, hence logic_error and not DecodingError. Handshake
    // frames go through the overload without a counter.
    if (isPairingHandshake()) throw std::logic_error("a pairing handshake frame carries no counter");
    FrameJson object = frameBody(*this);
    // The counter sits beside the body's own fields in the same object, so no payload may use
    // counterKey as a field name.
    object[counterKey] = counter;
    return frameText(object);
}

MultipeerFrame::DecodedBody MultipeerFrame::decodeBody(std::span<const std::uint8_t> body) {
    FrameJson object;
    try {
        object = JSONReading::parse(body);
    } catch (const std::exception& error) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, "", error.what());
    }
    if (!object.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, "", "Expected an object");
    const std::string tag = frameString(frameMember(object, "tag"), "tag");
    // Must come before frameOfTag, which does not detect an unknown tag itself.
    if (std::find(frameTags.begin(), frameTags.end(), tag) == frameTags.end()) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, "tag", "Unknown frame tag");
    }
    // The body is read before the counter, so when both are malformed the error names the body. An
    // absent or null counter leaves nullopt, as with frames written by encoded() without one.
    DecodedBody decoded{frameOfTag(tag, object), std::nullopt};
    if (const auto counter = object.find(counterKey); counter != object.end() && !counter->is_null()) {
        // Stricter than frameInteger: 5 is accepted, while -1 and 5.0 are refused. In return the
        // full unsigned 64-bit range can be used.
        if (!counter->is_number_unsigned()) {
            throw DecodingError(DecodingError::Kind::typeMismatch, counterKey, "Expected a non-negative integer");
        }
        decoded.counter = counter->get<std::uint64_t>();
    }
    return decoded;
}

// For callers that need only the frame. A counter in the body is still checked for its type and
// then dropped.
MultipeerFrame MultipeerFrame::decode(std::span<const std::uint8_t> body) { return decodeBody(body).frame; }

} // namespace velmora
