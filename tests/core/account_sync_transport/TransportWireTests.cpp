/*
 * The tests pin down the transport's JSON records without any network: what encode writes, what
 * the decoders accept and the exact message when they refuse. Encoded text is parsed before it is
 * compared, so key order and spacing don't matter. The last test sends each record through encode
 * and its decoder and expects an equal value, which ties the two directions together.
 */
#include "tests/core/account_sync_transport/ScriptedSyncService.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using Transport = VelmoraSyncTransport;
using json = nlohmann::json;

// Sorted so that the expected list can be written alphabetically, whatever order the object gives
// its keys in.
std::vector<std::string> keysOf(const json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Looks through arrays and objects at any depth. Iterating an object yields its values, so one
// loop serves both.
bool hasNull(const json& value) {
    if (value.is_null()) return true;
    if (value.is_structured()) {
        for (const auto& entry : value) {
            if (hasNull(entry)) return true;
        }
    }
    return false;
}

// Which reader rejects a body, and why: "ok" or the message.
template <typename Read>
std::string readOutcome(Read read, const std::string& body) {
    // The decoded value is dropped; only whether the reader throws, and with what text, matters
    // here.
    try {
        read(transportBytes(body));
    } catch (const std::exception& error) {
        return error.what();
    }
    return "ok";
}

TEST(VelmoraSyncTransportWire, RequestsCarryExactlyTheirKeysAndNeverANull) {
    // The fraction of 0.75 shows that dates are cut to whole seconds and not rounded: the expected
    // text ends in 08:15:00, where rounding would give 08:15:01.
    const Date fractional = Date::fromTimeIntervalSince1970(1'738'311'300.75);
    // The two blobs are the two forms a push can contain: bytes inline, or a path to an object in
    // storage. The values are positional, with the ciphertext second and the storage path third.
    Transport::WireBlob inlined{"a", Bytes{1, 2, 3}, std::nullopt, std::nullopt, fractional, 7, "dev"};
    Transport::WireBlob stored{"b", std::nullopt, "objects/b", std::nullopt, fractional, 8, "dev"};
    const json push = json::parse(Transport::encode(Transport::PushRequest{{inlined, stored}}));
    ASSERT_EQ(push["blobs"].size(), 2u);
    EXPECT_EQ(push["blobs"][0], json::parse(R"({"id":"a","ciphertext":"AQID","modifiedAt":"2025-01-31T08:15:00Z",
                                               "version":7,"deviceID":"dev"})"));
    // The exact key list proves that the absent ciphertext and download URL are left out
    // altogether, not written as null.
    EXPECT_EQ(keysOf(push["blobs"][1]),
              (std::vector<std::string>{"deviceID", "id", "modifiedAt", "storagePath", "version"}));
    EXPECT_EQ(push["blobs"][1]["storagePath"], "objects/b");
    EXPECT_FALSE(hasNull(push));

    struct Case {
        std::string encoded;
        std::string expected;
    };
    // The bytes FF EE encode as "/+4=", which differs from the URL-safe form, so the case fixes
    // the standard Base64 alphabet with its padding. The cases with an unset optional, down to the
    // empty pull response, expect the key to be missing.
    const std::vector<Case> cases{
        {Transport::encode(Transport::DeleteRequest{{"x", "y"}, std::nullopt}), R"({"ids":["x","y"]})"},
        {Transport::encode(Transport::DeleteRequest{{"x"}, std::map<std::string, Bytes>{{"x", Bytes{0xFF, 0xEE}}}}),
         R"({"ids":["x"],"witnesses":{"x":"/+4="}})"},
        {Transport::encode(Transport::HydrateRequest{{"p", "q"}}), R"({"ids":["p","q"]})"},
        {Transport::encode(Transport::StorageSignRequest{"item-1", "upload", 262'145}),
         R"({"item_id":"item-1","op":"upload","size":262145})"},
        {Transport::encode(Transport::StorageSignRequest{"item-1", "upload", std::nullopt}),
         R"({"item_id":"item-1","op":"upload"})"},
        {Transport::encode(Transport::PullResponse{}), "{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::parse(c.encoded), json::parse(c.expected)) << c.expected;
}

TEST(VelmoraSyncTransportWire, RepliesReadOptionalFieldsAsAbsentWhenMissingOrNull) {
    // One reply mixes the tolerated forms: null for the ciphertext, the storage path and the
    // items, no token-like extras needed, and an unknown "extra" key that is ignored.
    const auto pull = Transport::decodePullResponse(transportBytes(
        R"({"blobs":[{"id":"a","ciphertext":null,"downloadUrl":"https://api.velmora.test/o/a","storagePath":null,
             "modifiedAt":"2025-01-31T08:15:00Z","version":3,"deviceID":"d","extra":true}],
           "deletions":["z"],"deletionWitnesses":{"z":"AQ=="},"tombstoneHorizon":"whenever","items":null})"));
    // An ASSERT, because the lines below read through the optional and take its first element.
    ASSERT_TRUE(pull.blobs);
    ASSERT_EQ(pull.blobs->size(), 1u);
    const auto& blob = pull.blobs->front();
    EXPECT_EQ(blob.ciphertext, std::nullopt);
    EXPECT_EQ(blob.storagePath, std::nullopt);
    EXPECT_EQ(blob.downloadUrl, "https://api.velmora.test/o/a");
    EXPECT_EQ(blob.modifiedAt, Date::fromTimeIntervalSince1970(1'738'311'300.0));
    EXPECT_EQ(blob.version, 3);
    EXPECT_EQ(pull.deletions, std::vector<std::string>{"z"});
    EXPECT_EQ(pull.deletionWitnesses->at("z"), Bytes{1});
    EXPECT_EQ(pull.tombstoneHorizon, "whenever") << "the horizon is text; its parser decides later";
    EXPECT_EQ(pull.items, std::nullopt);

    // A pull reply has no required top-level field, so an empty object reads as a default
    // response.
    EXPECT_EQ(Transport::decodePullResponse(transportBytes("{}")), Transport::PullResponse{});
    // Only the token of a signature is optional; the refusal cases below show that a missing
    // signedUrl is an error.
    const auto signature = Transport::decodeStorageSignResponse(transportBytes(R"({"path":"p","signedUrl":"u"})"));
    EXPECT_EQ(signature, (Transport::StorageSignResponse{"p", "u", std::nullopt}));
}

TEST(VelmoraSyncTransportWire, ABodyMissingARequiredFieldOrOfTheWrongTypeIsUnreadable) {
    const auto pull = [](const Bytes& body) { Transport::decodePullResponse(body); };
    const auto hydrate = [](const Bytes& body) { Transport::decodeHydrateResponse(body); };
    const auto sign = [](const Bytes& body) { Transport::decodeStorageSignResponse(body); };
    // Holds the four required fields of an item, so a case that appends to it tests only what it
    // appends.
    const std::string item = R"("id":"a","modifiedAt":"2025-01-31T08:15:00Z","version":1,"deviceID":"d")";
    struct Case {
        // std::function with a void result lets readers of different record types share one table;
        // the lambdas above drop what they decode.
        std::function<void(const Bytes&)> read;
        std::string body;
        std::string expected;
    };
    // A message starts with the path to the faulty value, index included, as in
    // "items[0].version". Dates need whole seconds and a zone: "08:15:00.5Z" and a time without a
    // zone are refused, while "09:15:00+01:00" passes. The same empty object that a pull accepts
    // is refused by hydrate, where "blobs" is required.
    const std::vector<Case> cases{
        {pull, "{\"items\":[{" + item + "}]}", "ok"},
        {pull, R"({"items":[{"id":"a","modifiedAt":"2025-01-31T08:15:00Z","version":1}]})",
         "items[0].deviceID: required value missing"},
        {pull, R"({"items":[{"id":"a","modifiedAt":"2025-01-31T08:15:00Z","version":"1","deviceID":"d"}]})",
         "items[0].version: expected an integer"},
        {pull, R"({"items":[{"id":"a","modifiedAt":"2025-01-31T08:15:00.5Z","version":1,"deviceID":"d"}]})",
         "items[0].modifiedAt: expected an ISO 8601 date-time in whole seconds"},
        {pull, R"({"items":[{"id":"a","modifiedAt":"2025-01-31T08:15:00","version":1,"deviceID":"d"}]})",
         "items[0].modifiedAt: expected an ISO 8601 date-time in whole seconds"},
        {pull, R"({"items":[{"id":"a","modifiedAt":"2025-01-31T09:15:00+01:00","version":1,"deviceID":"d"}]})", "ok"},
        {pull, "{\"blobs\":[{" + item + ",\"ciphertext\":\"not base64!\"}]}", "blobs[0].ciphertext: not valid Base64"},
        {pull, R"({"deletions":"z"})", "deletions: expected an array"},
        {pull, R"({"tombstoneHorizon":12})", "tombstoneHorizon: expected a string"},
        {pull, "[]", "expected a JSON object"},
        {hydrate, R"({})", "blobs: required value missing"},
        {hydrate, "{\"blobs\":[{" + item + "}]}", "ok"},
        {sign, R"({"path":"p","token":"t"})", "signedUrl: required value missing"},
        {sign, R"({"path":"p","signedUrl":5})", "signedUrl: expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(readOutcome(c.read, c.body), c.expected) << c.body;
    // Only the failure is checked, since the text for malformed JSON may come from the parser and
    // is not pinned here.
    EXPECT_NE(readOutcome(pull, "not json"), "ok");
}

TEST(VelmoraSyncTransportWire, EveryRecordReadsBackWhatWasWritten) {
    // A whole second on purpose: encoding drops fractions, so a fractional date would not read
    // back equal.
    const Date when = Date::fromTimeIntervalSince1970(1'700'000'000.0);
    const Transport::PushRequest push{{{"a", Bytes{9}, std::nullopt, std::nullopt, when, 1, "d"},
                                       {"b", std::nullopt, "objects/b", std::nullopt, when, 2, "d"}}};
    EXPECT_EQ(Transport::decodePushRequest(transportBytes(Transport::encode(push))), push);
    // The repeated id checks that the list is written as given, with duplicates and order kept.
    const Transport::DeleteRequest deletion{{"a", "a"}, std::map<std::string, Bytes>{{"a", Bytes{1, 2}}}};
    EXPECT_EQ(Transport::decodeDeleteRequest(transportBytes(Transport::encode(deletion))), deletion);
    const Transport::StorageSignRequest sign{"a", "upload", 12};
    EXPECT_EQ(Transport::decodeStorageSignRequest(transportBytes(Transport::encode(sign))), sign);
    const Transport::HydrateRequest hydrate{{"a", "b"}};
    EXPECT_EQ(Transport::decodeHydrateRequest(transportBytes(Transport::encode(hydrate))), hydrate);
    // Sets all five optional fields at once, so that one lost in either direction makes the
    // comparison fail.
    const Transport::PullResponse pull{push.blobs, std::vector<std::string>{"z"},
                                       std::map<std::string, Bytes>{{"z", Bytes{3}}}, "2024-01-01T00:00:00Z",
                                       std::vector<Transport::MetaItem>{{"m", when, 4, "d"}}};
    EXPECT_EQ(Transport::decodePullResponse(transportBytes(Transport::encode(pull))), pull);
    const Transport::HydrateResponse hydrated{{{"c", std::nullopt, std::nullopt, "https://s/c", when, 5, "d"}}};
    EXPECT_EQ(Transport::decodeHydrateResponse(transportBytes(Transport::encode(hydrated))), hydrated);
    const Transport::StorageSignResponse signature{"p", "https://s/p", "t"};
    EXPECT_EQ(Transport::decodeStorageSignResponse(transportBytes(Transport::encode(signature))), signature);
}

} // namespace
} // namespace velmora::testing
