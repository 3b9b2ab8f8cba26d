/*
 * Checks the JSON form of the encrypted envelope: what survives a round trip, what may be absent
 * and what makes decoding fail. The tests start from one sample envelope and change it, either as
 * a struct before encoding or as JSON before decoding. No encryption takes place, so the bytes are
 * plain filler and only their transport is tested. Writing in pieces is held to the same text that
 * encode() returns.
 */
#include "app/model/envelope/EncryptedData.hpp"
#include "app/model/json/JsonCoding.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Builds an envelope without associated data and leaves algorithm and version at their defaults,
// which the round trip expects to be AES-256-GCM and 2. Nonce and tag are repeated in the
// metadata. The two dates differ by one microsecond, so mixing them up, or losing the last digits,
// breaks an exact comparison.
EncryptedData sampleEnvelope() {
    EncryptedData envelope;
    envelope.ciphertext = Bytes{1, 2, 3};
    envelope.nonce = Bytes(12, 0xab);
    envelope.tag = Bytes(16, 0xcd);
    envelope.salt = Bytes(32, 0x01);
    envelope.timestamp = Date(756864000.123456);
    envelope.metadata.keyId = "test-v1";
    envelope.metadata.nonce = envelope.nonce;
    envelope.metadata.authTag = envelope.tag;
    envelope.metadata.creationDate = Date(756864000.123457);
    return envelope;
}

TEST(EncryptedDataTest, RoundTripKeepsEveryFieldAndDatesToDoublePrecision) {
    EncryptedData envelope = sampleEnvelope();
    // The sample leaves this optional field unset, so it is filled here to take part in the round
    // trip.
    envelope.associatedData = Bytes{'l', 'b', 'l'};
    EncryptedData back = EncryptedData::decode(envelope.encode());
    EXPECT_EQ(back.ciphertext, envelope.ciphertext);
    EXPECT_EQ(back.nonce, envelope.nonce);
    EXPECT_EQ(back.tag, envelope.tag);
    EXPECT_EQ(back.salt, envelope.salt);
    EXPECT_EQ(back.timestamp, envelope.timestamp);
    EXPECT_EQ(back.associatedData, envelope.associatedData);
    EXPECT_EQ(back.metadata.algorithm, EncryptionAlgorithm::aes256GCM);
    EXPECT_EQ(back.metadata.keyId, "test-v1");
    EXPECT_EQ(back.metadata.nonce, envelope.nonce);
    EXPECT_EQ(back.metadata.authTag, envelope.tag);
    EXPECT_EQ(back.metadata.version, 2);
    EXPECT_EQ(back.metadata.creationDate, envelope.metadata.creationDate);
}

// The payload file is written in pieces: joined, they are encode()'s text.
TEST(EncryptedDataTest, TextWrittenInPiecesIsTheEncodedTextByteForByte) {
    for (const bool withAssociatedData : {false, true}) {
        SCOPED_TRACE(withAssociatedData);
        EncryptedData envelope = sampleEnvelope();
        // 307201 bytes is one more than a multiple of three, the case where Base64 ends in two
        // padding characters. The size is also large enough to call for several pieces.
        envelope.ciphertext.resize(300 * 1024 + 1);
        for (std::size_t i = 0; i < envelope.ciphertext.size(); ++i) {
            // Bytes that vary with their position make a dropped, repeated or swapped piece show
            // up in the comparison.
            envelope.ciphertext[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
        }
        if (withAssociatedData) envelope.associatedData = Bytes(40 * 1024, 0xff);
        std::string joined;
        std::size_t pieces = 0;
        envelope.encodeInPieces([&](std::string_view piece) {
            joined += piece;
            ++pieces;
        });
        // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, each several
        // hundred kilobytes long.
        EXPECT_TRUE(joined == envelope.encode()) << "pieces differ from the encoded text";
        // One call with the whole text would pass the comparison above, so the count shows that
        // the text really was split.
        EXPECT_GT(pieces, 2u);
    }
}

TEST(EncryptedDataTest, AbsentAssociatedDataHasNoKeyAndReadsAbsentFromNull) {
    Json json = sampleEnvelope().toJson();
    EXPECT_FALSE(json.contains("associatedData"));
    // The 35 characters run up to the colon after keyId. They fix the key order, algorithm then
    // keyId, and the absence of whitespace.
    EXPECT_EQ(JsonCoding::encode(json["metadata"]).substr(0, 35), R"({"algorithm":"AES-256-GCM","keyId":)");
    // An explicit null reads the same as a missing key, although the writer leaves the key out.
    json["associatedData"] = nullptr;
    EXPECT_FALSE(EncryptedData::fromJson(json).associatedData.has_value());
}

TEST(EncryptedDataTest, EmptyCiphertextAndOtherVersionsDecode) {
    Json json = sampleEnvelope().toJson();
    json["ciphertext"] = "";
    // Decoding accepts a version other than the default 2 and hands it on, so judging the version
    // is left to the caller.
    json["metadata"]["version"] = 3;
    json["metadata"]["algorithm"] = "ChaCha20-Poly1305";
    EncryptedData envelope = EncryptedData::fromJson(json);
    EXPECT_TRUE(envelope.ciphertext.empty());
    EXPECT_EQ(envelope.metadata.version, 3);
    EXPECT_EQ(envelope.metadata.algorithm, EncryptionAlgorithm::chacha20Poly1305);
}

TEST(EncryptedDataTest, MissingMistypedOrUnknownRequiredValuesFailTheWholeDecode) {
    // Each case copies this constant and spoils one thing, so a failure points to a single cause.
    const Json base = sampleEnvelope().toJson();
    std::vector<std::pair<std::string, Json>> cases;
    for (const char* key : {"ciphertext", "nonce", "tag", "salt", "timestamp", "metadata"}) {
        Json missing = base;
        missing.erase(key);
        cases.emplace_back(std::string("missing ") + key, missing);
    }
    // The metadata keys are required just as the outer ones are, and a gap in the nested object
    // fails the whole envelope.
    for (const char* key : {"algorithm", "keyId", "nonce", "authTag", "version", "creationDate"}) {
        Json missing = base;
        missing["metadata"].erase(key);
        cases.emplace_back(std::string("metadata missing ") + key, missing);
    }
    Json lowerCase = base;
    // Algorithm names match case-sensitively, so this is an unknown value and not another spelling
    // of AES-256-GCM.
    lowerCase["metadata"]["algorithm"] = "aes-256-gcm";
    cases.emplace_back("lower-case algorithm", lowerCase);
    Json badBase64 = base;
    badBase64["salt"] = "not base64!";
    cases.emplace_back("bad Base64", badBase64);
    Json textVersion = base;
    textVersion["metadata"]["version"] = "2";
    cases.emplace_back("version as text", textVersion);
    Json fractionalVersion = base;
    // A fractional number is refused, not cut down to 2.
    fractionalVersion["metadata"]["version"] = 2.5;
    cases.emplace_back("fractional version", fractionalVersion);
    Json dateAsText = base;
    // Dates are stored as numbers, so even well-formed date text is the wrong type.
    dateAsText["timestamp"] = "2024-01-01T00:00:00Z";
    cases.emplace_back("date as text", dateAsText);
    for (const auto& [name, json] : cases) {
        EXPECT_THROW(EncryptedData::fromJson(json), DecodingError) << name;
    }
}

TEST(EncryptionAlgorithmTest, RawValues) {
    EXPECT_EQ(rawValue(EncryptionAlgorithm::aes256GCM), "AES-256-GCM");
    EXPECT_EQ(rawValue(EncryptionAlgorithm::aes256CBC), "AES-256-CBC");
    EXPECT_EQ(rawValue(EncryptionAlgorithm::chacha20Poly1305), "ChaCha20-Poly1305");
    EXPECT_EQ(fromRawValue<EncryptionAlgorithm>("AES-256-CBC"), EncryptionAlgorithm::aes256CBC);
    EXPECT_FALSE(fromRawValue<EncryptionAlgorithm>("chacha20-poly1305").has_value());
}

} // namespace
} // namespace velmora
