/*
 * Fixes the JSON form of the frames that peers exchange: a tag names the kind, and the remaining
 * keys belong to that kind. Frames are encoded, compared with literal JSON and decoded again, so a
 * change on one side alone shows up. The other tests mark the borders of the decoder: what it
 * ignores, what it reads as absent and what it refuses with a DecodingError. Sync frames may carry
 * a counter beside their own keys, while asking for one on a handshake is an error.
 */
#include "PeerTestSupport.hpp"

#include "app/model/json/DecodingError.hpp"
#include "app/sync/peer/MultipeerFrame.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::peerBytesOf;
using testing::peerTextOf;
using Frame = MultipeerFrame;

// The date is a whole second, because blob dates lose their fraction in the JSON and a finer one
// would not compare equal after a round trip.
SyncBlob sampleBlob() {
    SyncBlob blob;
    blob.id = "clip-1";
    blob.ciphertext = peerBytesOf("sealed");
    blob.modifiedAt = Date::fromTimeIntervalSince1970(1'765'000'000.0);
    blob.version = 3;
    blob.deviceID = "device-A";
    blob.keyWraps = std::map<std::string, Bytes>{{"Laptop", peerBytesOf("wrap")}};
    return blob;
}

// Comparing parsed values instead of text keeps key order and white space out of the tests.
nlohmann::json jsonOf(const Bytes& body) { return nlohmann::json::parse(peerTextOf(body)); }

TEST(MultipeerFrameTest, EveryCaseHasItsTagAndKeysAndRoundTrips) {
    struct Case {
        Frame frame;
        const char* json;
        bool handshake;
    };
    // The two date forms differ by kind: a blob writes 1'765'000'000 seconds as
    // "2025-12-06T05:46:40Z", a holdings entry writes the plain number 1765000000. An absent
    // public key or role leaves its key out altogether and does not write null.
    const std::vector<Case> cases{
        {Frame::Blobs{{sampleBlob()}},
         R"({"tag":"blobs","blobs":[{"id":"clip-1","ciphertext":"c2VhbGVk","modifiedAt":"2025-12-06T05:46:40Z",
            "version":3,"deviceID":"device-A","isDeleted":false,"keyWraps":{"Laptop":"d3JhcA=="}}]})",
         false},
        {Frame::Blobs{}, R"({"tag":"blobs","blobs":[]})", false},
        {Frame::Inventory{}, R"({"tag":"inventory","blobs":[]})", false},
        {Frame::Deletions{{{"clip-1", 4, Bytes{1, 2, 3}}}},
         R"({"tag":"deletions","deletions":[{"id":"clip-1","version":4,"witness":"AQID"}]})", false},
        {Frame::DeletionAck{}, R"({"tag":"deletionAck","versions":{}})", false},
        {Frame::DeletionAck{{{"a", 4}, {"b", 1}}}, R"({"tag":"deletionAck","versions":{"a":4,"b":1}})", false},
        {Frame::PullRequest{"device-A"}, R"({"tag":"pullRequest","deviceID":"device-A"})", false},
        {Frame::Ping{"n1"}, R"({"tag":"ping","nonce":"n1"})", false},
        {Frame::Pong{"n1"}, R"({"tag":"pong","nonce":"n1"})", false},
        {Frame::Holdings{}, R"({"tag":"holdings","copies":[]})", false},
        {Frame::Holdings{{SyncBlobMetadata{"clip-1", Date::fromTimeIntervalSince1970(1'765'000'000.0), 3}}},
         R"({"tag":"holdings","copies":[{"id":"clip-1","version":3,"modifiedAt":1765000000}]})", false},
        {Frame::PairSaltExchange{"dev", Bytes{0xFF}, std::nullopt},
         R"({"tag":"pairSaltExchange","deviceID":"dev","salt":"/w=="})", true},
        {Frame::PairSaltExchange{"dev", Bytes{0xFF}, Bytes(32, 0xAB)},
         R"({"tag":"pairSaltExchange","deviceID":"dev","salt":"/w==",
            "publicKey":"q6urq6urq6urq6urq6urq6urq6urq6urq6urq6urq6s="})",
         true},
        {Frame::PairSaltExchange{"dev", Bytes{0xFF}, std::nullopt, MultipeerPairingRole::advertiser},
         R"({"tag":"pairSaltExchange","deviceID":"dev","salt":"/w==","role":"showsCode"})", true},
        {Frame::PairSaltExchange{"dev", Bytes{0xFF}, std::nullopt, MultipeerPairingRole::browser},
         R"({"tag":"pairSaltExchange","deviceID":"dev","salt":"/w==","role":"entersCode"})", true},
        {Frame::PairHello{"dev", Bytes{1, 2, 3, 4, 5, 6}},
         R"({"tag":"pairHello","deviceID":"dev","sasDigest":"AQIDBAUG"})", true},
        {Frame::PairAck{"dev", Bytes{1, 2, 3, 4, 5, 6}}, R"({"tag":"pairAck","deviceID":"dev","sasDigest":"AQIDBAUG"})",
         true},
    };
    // Decoding the literal as well as the encoder's own output keeps a matching mistake in both
    // directions from passing. encoded() without an argument writes no counter, so decodeBody must
    // report none.
    for (const Case& c : cases) {
        const Bytes body = c.frame.encoded();
        EXPECT_EQ(jsonOf(body), nlohmann::json::parse(c.json)) << c.json;
        EXPECT_EQ(Frame::decode(body), c.frame) << c.json;
        EXPECT_EQ(Frame::decode(peerBytesOf(c.json)), c.frame) << c.json;
        EXPECT_EQ(c.frame.isPairingHandshake(), c.handshake) << c.json;
        EXPECT_EQ(Frame::decodeBody(body).counter, std::nullopt) << c.json;
    }
    // Both hold an empty list of blobs and differ only in kind, so equality has to look at the
    // kind as well as the content.
    EXPECT_FALSE(Frame(Frame::Blobs{}) == Frame(Frame::Inventory{}));
}

TEST(MultipeerFrameTest, ABlobComesBackInWholeSeconds) {
    SyncBlob blob = sampleBlob();
    // The fraction is dropped on the way: 1'765'000'000.75 comes back as 1'765'000'000.0. Code
    // that compares a local date with a received one has to reckon with up to a second of
    // difference.
    blob.modifiedAt = blob.modifiedAt.addingTimeInterval(0.75);
    const auto decoded = Frame::decode(Frame(Frame::Inventory{{blob}}).encoded());
    const auto& blobs = std::get<Frame::Inventory>(decoded.value).blobs;
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_DOUBLE_EQ(blobs[0].modifiedAt.timeIntervalSince1970(), 1'765'000'000.0);
    EXPECT_EQ(blobs[0].ciphertext, blob.ciphertext);
}

TEST(MultipeerFrameTest, UnknownAndUnusedKeysAreIgnored) {
    // deviceID is a key of other kinds, and ping ignores it just like the unknown "extra".
    EXPECT_EQ(Frame::decode(peerBytesOf(R"({"tag":"ping","nonce":"n","deviceID":"x","extra":[1]})")),
              Frame(Frame::Ping{"n"}));
    // A null public key reads the same as a missing one. A public key of the wrong type, such as
    // 3, is refused further down.
    EXPECT_EQ(Frame::decode(peerBytesOf(R"({"tag":"pairSaltExchange","deviceID":"d","salt":"AA==","publicKey":null})")),
              Frame(Frame::PairSaltExchange{"d", Bytes{0}, std::nullopt}));
    // A side this build does not know names none, as an older computer's salt exchange does.
    for (const char* role : {R"("shows")", "null", "1", R"("ShowsCode")"}) {
        EXPECT_EQ(Frame::decode(peerBytesOf(
                      std::string(R"({"tag":"pairSaltExchange","deviceID":"d","salt":"AA==","role":)") + role + "}")),
                  Frame(Frame::PairSaltExchange{"d", Bytes{0}, std::nullopt}))
            << role;
    }
}

TEST(MultipeerFrameTest, SyncFramesCarryTheCounterAndHandshakesNever) {
    const Bytes body = Frame(Frame::Ping{"n"}).encoded(1'766'000'000'000'000);
    EXPECT_EQ(jsonOf(body), nlohmann::json::parse(R"({"tag":"ping","nonce":"n","counter":1766000000000000})"));
    const auto decoded = Frame::decodeBody(body);
    EXPECT_EQ(decoded.frame, Frame(Frame::Ping{"n"}));
    EXPECT_EQ(decoded.counter, 1'766'000'000'000'000u);
    // The largest 64-bit value must survive, which it would not if the counter passed through a
    // signed integer or a double.
    EXPECT_EQ(Frame::decodeBody(Frame(Frame::Blobs{}).encoded(UINT64_MAX)).counter, UINT64_MAX);

    // Asking for a counter on a handshake is a mistake in the calling code, hence logic_error and
    // not the DecodingError used for bad input from a peer.
    EXPECT_THROW(Frame(Frame::PairHello{"d", Bytes{1}}).encoded(5), std::logic_error);
}

TEST(MultipeerFrameTest, BodiesThatAreNotFramesAreRefused) {
    // Tags match exactly, so "Ping" and "ping " are unknown. Numbers are not converted: "1" is not
    // a version and 1.5 is not rounded. The date forms are not interchangeable either, so a number
    // in a blob and a text in a holdings entry are both refused. One bad element refuses the whole
    // frame.
    const std::vector<std::string> refused{
        "",
        "not json",
        "[]",
        R"({"nonce":"n"})",
        R"({"tag":"Ping","nonce":"n"})",
        R"({"tag":"ping ","nonce":"n"})",
        R"({"tag":7,"nonce":"n"})",
        R"({"tag":"ping"})",
        R"({"tag":"ping","nonce":null})",
        R"({"tag":"pong","nonce":5})",
        R"({"tag":"blobs"})",
        R"({"tag":"blobs","blobs":{}})",
        R"({"tag":"blobs","blobs":[{"ciphertext":"AA==","modifiedAt":"2025-01-01T00:00:00Z","version":1,"deviceID":"d"}]})",
        R"({"tag":"inventory","blobs":[{"id":"x","ciphertext":"AA==","modifiedAt":12,"version":1,"deviceID":"d"}]})",
        R"({"tag":"deletions","deletions":[{"id":"x","version":1}]})",
        R"({"tag":"deletions","deletions":[{"id":"x","version":"1","witness":"AA=="}]})",
        R"({"tag":"deletions","deletions":[{"id":"x","version":1,"witness":"%%"}]})",
        R"({"tag":"deletionAck","versions":{"x":"3"}})",
        R"({"tag":"deletionAck","versions":{"x":1.5}})",
        R"({"tag":"deletionAck","versions":[]})",
        R"({"tag":"pullRequest"})",
        R"({"tag":"holdings"})",
        R"({"tag":"holdings","copies":[{"id":"x","version":1}]})",
        R"({"tag":"holdings","copies":[{"id":"x","version":1,"modifiedAt":"2025-01-01T00:00:00Z"}]})",
        R"({"tag":"holdings","copies":["x"]})",
        R"({"tag":"pairSaltExchange","deviceID":"d"})",
        R"({"tag":"pairSaltExchange","deviceID":"d","salt":"AA==","publicKey":3})",
        R"({"tag":"pairHello","deviceID":"d"})",
        R"({"tag":"pairAck","sasDigest":"AA=="})",
        R"({"tag":"ping","nonce":"n","counter":-1})",
        R"({"tag":"ping","nonce":"n","counter":"5"})",
        R"({"tag":"ping","nonce":"n","counter":1.5})",
    };
    for (const std::string& text : refused) {
        // decodeBody is used because it also reports the counter; in the last three entries the
        // ping is sound and the counter alone is at fault.
        EXPECT_THROW(Frame::decodeBody(peerBytesOf(text)), DecodingError) << text;
    }
}

TEST(MultipeerFrameTest, TextThatIsNotUtf8CannotBeEncoded) {
    // The bytes FF and FE occur nowhere in valid UTF-8. Encoding has to throw instead of sending
    // altered text, but the type of the exception is left open.
    EXPECT_ANY_THROW(Frame(Frame::Ping{std::string("\xFF\xFE")}).encoded());
}

} // namespace
} // namespace velmora
