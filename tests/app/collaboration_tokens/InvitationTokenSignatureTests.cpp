// The payload's JSON form, signing, and every way a signed token is refused.
#include "TokenTestSupport.hpp"

#include "app/model/json/DecodingError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora::invitation_token_signature_tests {

using testing::TokenFixture;
using testing::tokenErrorOf;
using Code = InvitationTokenError::Code;

// Removes each "=" wherever it stands, so one call strips both parts of a token and leaves the dot
// between them.
std::string withoutPadding(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '='), text.end());
    return text;
}

using TokenPayloadTest = TokenFixture;

TEST_F(TokenPayloadTest, JSONFormHasTheFiveKeysInOrder) {
    TokenPayload value = payload();
    // One whole number and one with a fraction, to show that the first is written without a
    // decimal point. A quarter is exact in binary, so the text and the value read back can be
    // compared without rounding.
    value.issuedAt = Date(725846400);
    value.expiresAt = Date(726451200.25);
    const Bytes bytes = value.encode();
    // Compares the exact text, because the signature covers these bytes: another key order, added
    // spaces or lower-case identifiers would give another code for the same payload.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              R"({"invitationId":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
              R"("pinboardId":"0D7F3C52-9A41-4B8E-B1D6-5E2A7C9F0A13",)"
              R"("email":"ada@example.org","expiresAt":726451200.25,"issuedAt":725846400})");
    EXPECT_EQ(TokenPayload::decode(bytes), value);
}

TEST_F(TokenPayloadTest, ReadsLowerCaseIdentifiersAndIgnoresOtherKeys) {
    const std::string text = R"({"extra":[1,2],"invitationId":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f",)"
                             R"("pinboardId":"0d7f3c52-9a41-4b8e-b1d6-5e2a7c9f0a13","email":"ada@example.org",)"
                             R"("expiresAt":10,"issuedAt":2.5})";
    // Decoding does not look at the expiry. Dates this small are read like others, and the
    // comparison with the clock is left to token validation.
    const TokenPayload read = TokenPayload::decode(Bytes(text.begin(), text.end()));
    EXPECT_EQ(read.invitationId, payload().invitationId);
    EXPECT_EQ(read.pinboardId, payload().pinboardId);
    EXPECT_EQ(read.expiresAt, Date(10));
    EXPECT_EQ(read.issuedAt, Date(2.5));
}

using SignedTokenTest = TokenFixture;

TEST_F(SignedTokenTest, SignedTokensRoundTripWithOrWithoutPadding) {
    const TokenPayload value = payload();
    const std::string token = tokens.signToken(value);
    ASSERT_EQ(std::count(token.begin(), token.end(), '.'), 1);
    EXPECT_EQ(tokens.validateAndDecodeToken(token), value);
    // Both parts of this payload carry padding; without it the token reads the same.
    const std::string bare = withoutPadding(token);
    // Makes sure that there was padding to remove. Without it the next check would only repeat the
    // one before.
    ASSERT_NE(bare, token);
    EXPECT_EQ(tokens.validateAndDecodeToken(bare), value);
    // Validation alone records nothing.
    EXPECT_TRUE(tokens.tokenValidationCache().empty());
}

TEST_F(SignedTokenTest, RefusedTokensAndTheirErrors) {
    const std::string token = tokens.signToken(payload());
    const auto dot = token.find('.');
    const std::string payloadPart = token.substr(0, dot);
    const std::string signaturePart = token.substr(dot + 1);

    Bytes flipped = payload().encode();
    // Index 5 is the second "i" of `invitationId`, which becomes an "h". The body is still
    // well-formed JSON but lacks a required key, so getting the signature error shows that the
    // signature is checked before the body is decoded.
    flipped[5] ^= 0x01;
    // As long as a key the program makes, so only its content can cause the mismatch.
    Bytes otherKey(32, 0x42);
    const auto foreignCode = HmacSha256::authenticationCode(payload().encode(), otherKey);
    const Bytes code = *Base64::decode(signaturePart);
    // Both codes agree with the right one over their common length, so a comparison that ignored
    // the length would accept them.
    Bytes shorter(code.begin(), code.end() - 1);
    Bytes longer = code;
    longer.push_back(0);

    struct Case {
        const char* name;
        std::string token;
        Code expected;
    };
    // The expected codes follow the order of the checks. A wrong number of dots or an undecodable
    // payload part is a format error, while whatever is wrong with the signature part, even that
    // it is empty or not Base64, is a signature error. Swapped parts pass the layout, since both
    // are Base64, and fail at the signature.
    const std::vector<Case> cases{
        {"no dot", payloadPart + signaturePart, Code::invalidTokenFormat},
        {"two dots", payloadPart + "." + signaturePart + ".", Code::invalidTokenFormat},
        {"two dots inside", payloadPart + ".." + signaturePart, Code::invalidTokenFormat},
        {"a URL-safe payload part", "-_" + payloadPart.substr(2) + "." + signaturePart, Code::invalidTokenFormat},
        {"a space in the payload part", " " + payloadPart + "." + signaturePart, Code::invalidTokenFormat},
        {"a payload part one character too long", payloadPart + "A." + signaturePart, Code::invalidTokenFormat},
        {"padding inside the payload part", "AB==" + payloadPart + "." + signaturePart, Code::invalidTokenFormat},
        {"an empty signature part", payloadPart + ".", Code::invalidTokenSignature},
        {"a signature part that is not Base64", payloadPart + ".***", Code::invalidTokenSignature},
        {"a signature of another key", payloadPart + "." + Base64::encode(foreignCode), Code::invalidTokenSignature},
        {"a flipped payload byte", Base64::encode(flipped) + "." + signaturePart, Code::invalidTokenSignature},
        {"a signature one byte short", payloadPart + "." + Base64::encode(shorter), Code::invalidTokenSignature},
        {"a signature with a byte more", payloadPart + "." + Base64::encode(longer), Code::invalidTokenSignature},
        {"the signature in front", signaturePart + "." + payloadPart, Code::invalidTokenSignature},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokenErrorOf([&] { tokens.validateAndDecodeToken(c.token); }), c.expected);
    }
}

TEST_F(SignedTokenTest, ExpiresStrictlyAfterNow) {
    // The expiry equals the current time here, and that already counts as expired.
    EXPECT_EQ(tokenErrorOf([&] { tokens.validateAndDecodeToken(tokens.signToken(payload(0))); }),
              Code::invitationExpired);
    EXPECT_EQ(tokenErrorOf([&] { tokens.validateAndDecodeToken(tokens.signToken(payload(-3600))); }),
              Code::invitationExpired);
    // Half a second of validity is enough while the clock stands still. After 500 milliseconds the
    // expiry and the time are equal, so the same token is refused.
    const std::string soon = tokens.signToken(payload(0.5));
    EXPECT_EQ(tokens.validateAndDecodeToken(soon), payload(0.5));
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(tokenErrorOf([&] { tokens.validateAndDecodeToken(soon); }), Code::invitationExpired);
}

TEST_F(SignedTokenTest, ACorrectlySignedBodyThatIsNoPayloadFailsWithTheDecodersError) {
    // The identifiers that most rows share, kept valid so that such a row fails because of the one
    // field it changes.
    const std::string ids = R"("invitationId":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
                            R"("pinboardId":"0D7F3C52-9A41-4B8E-B1D6-5E2A7C9F0A13",)";
    struct Case {
        const char* name;
        std::string json;
    };
    const std::vector<Case> cases{
        {"no issuedAt", "{" + ids + R"("email":"ada@example.org","expiresAt":9e9})"},
        {"a null issuedAt", "{" + ids + R"("email":"ada@example.org","expiresAt":9e9,"issuedAt":null})"},
        {"a date as text", "{" + ids + R"("email":"ada@example.org","expiresAt":"9e9","issuedAt":1})"},
        {"an e-mail as number", "{" + ids + R"("email":7,"expiresAt":9e9,"issuedAt":1})"},
        {"an identifier that is no UUID",
         R"({"invitationId":"E621E1F8","pinboardId":"0D7F3C52-9A41-4B8E-B1D6-5E2A7C9F0A13",)"
         R"("email":"ada@example.org","expiresAt":9e9,"issuedAt":1})"},
        {"an array", "[1,2,3]"},
        {"not JSON", "invitation"},
        {"no bytes at all", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Signed with the fixture's real key, so the signature check passes and the body reaches
        // the decoder.
        const std::string token = signText(c.json);
        // The decoder's exception comes through as it is and is not turned into an
        // `InvitationTokenError`, so `tokenErrorOf` could not catch it here.
        EXPECT_THROW(tokens.validateAndDecodeToken(token), DecodingError);
    }
    // The same body with the key that was missing reads.
    const std::string whole = "{" + ids + R"("email":"ada@example.org","expiresAt":9e9,"issuedAt":1})";
    // The counterpart to the rows above: with all fields present the same hand-written body is
    // accepted, so neither the way it is signed nor its expiry made them fail.
    EXPECT_EQ(tokens.validateAndDecodeToken(signText(whole)).email, "ada@example.org");
}

TEST_F(SignedTokenTest, TheCacheKeepsSuccessesForFiveMinutes) {
    const std::string first = tokens.signToken(payload());
    tokens.recordSuccessfulValidation(first);
    clock.advance(std::chrono::seconds(200));
    TokenPayload other = payload();
    // Another address gives another token text. The cache is keyed by that text, so the same
    // payload would not add a second entry.
    other.email = "grace@example.org";
    const std::string second = tokens.signToken(other);
    tokens.recordSuccessfulValidation(second);

    // The clock is now at 299 seconds: the first entry is 299 seconds old and the second 99, so
    // both stay.
    clock.advance(std::chrono::seconds(99));
    tokens.removeExpiredCacheEntries();
    EXPECT_EQ(tokens.tokenValidationCache().size(), 2u);

    // 300 seconds after the first entry: it goes, the later one stays.
    clock.advance(std::chrono::seconds(1));
    tokens.removeExpiredCacheEntries();
    const auto cache = tokens.tokenValidationCache();
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.begin()->first, second);
    // The second entry was recorded at 200 seconds and the clock shows 300. Its time is still that
    // of the recording, so clearing out old entries does not renew the ones it keeps.
    EXPECT_EQ(cache.begin()->second, now().addingTimeInterval(-100));
}

} // namespace velmora::invitation_token_signature_tests
