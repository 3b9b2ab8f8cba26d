/*
 * Pins the text forms of the account records: sessions, re-authentication and password reset
 * challenges, PKCE values, provider names and the account profile. Most tests build a JSON body,
 * pass it to a decoder and check either the resulting fields or the refusal. Two styles of refusal
 * are kept apart: the session decoder throws its own error type, while the challenge readers
 * return an empty optional. The body builders take the expiry as raw JSON text, so one helper can
 * produce numbers, booleans, strings and null. A shared sample key wrap serves the reset and
 * profile tests.
 */
#include "core/account/identity/AccountSession.hpp"
#include "core/account/identity/PKCEChallenge.hpp"
#include "core/account/identity/PasswordResetChallenge.hpp"
#include "core/account/identity/SessionReauthRecords.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

// --- AccountSession -------------------------------------------------------------------

AccountSession sampleSession() {
    // The date counts seconds from the reference date at the start of 2001, so the session expires
    // at 60 on that scale. The last two values, email and registered, stay unset so that each test
    // can choose to add them.
    return AccountSession{"access.jwt", "refresh-1", Date(60.0), "5d0f8a3e-0000-4000-8000-000000000001",
                          std::nullopt, std::nullopt};
}

TEST(AccountSessionJSON, WithoutOptionalsItHasExactlyFourMembersAndReadsBack) {
    // Comparing the full set of names shows that unset optionals are left out, not written as
    // null. An added member would fail here as well as a missing one.
    const auto session = sampleSession();
    const auto json = session.encodedJSON();
    const auto object = JSONReading::parse(json);
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"accessToken", "refreshToken", "expiresAt", "userID"}));
    // 2001-01-01 00:01:00 UTC is one minute past the reference date.
    EXPECT_EQ(object["expiresAt"].get<double>(), 60.0);
    // No value in the sample contains a space, so a space in the text could come only from
    // formatting.
    EXPECT_EQ(json.find(' '), std::string::npos) << "compact";
    EXPECT_EQ(AccountSession::decodeJSON(json), session);
}

TEST(AccountSessionJSON, OptionalMembersRoundTripAndMembersMayComeInAnyOrder) {
    auto session = sampleSession();
    session.email = "alice@example.com";
    // False is used on purpose: an encoder that skipped false like an unset value would lose it,
    // and the round trip would no longer be equal.
    session.registered = false;
    // The fraction .625 is five eighths, which a double holds exactly, so the round trip can be
    // compared without a tolerance.
    session.expiresAt = Date(789012345.625);
    EXPECT_EQ(AccountSession::decodeJSON(session.encodedJSON()), session);

    // The unknown member "other" is ignored, and the missing email reads as unset rather than as
    // an error.
    const auto reordered = AccountSession::decodeJSON(
        R"({"registered":true,"userID":"u","expiresAt":1.5,"refreshToken":"r","accessToken":"a","other":1})");
    EXPECT_EQ(reordered, (AccountSession{"a", "r", Date(1.5), "u", std::nullopt, true}));
}

TEST(AccountSessionJSON, AnItemThatIsNotTheRecordFailsToDecode) {
    // A wrong type is an error even for the optional members: "registered":"yes" and "email":7 are
    // not treated as absent. Numbers are not converted either, so an expiry of "1" or true is
    // refused. Names must match in case.
    const std::vector<std::string> damaged{
        R"({"accessToken":"a","expiresAt":1,"userID":"u"})",                       // no refreshToken
        R"({"accessToken":"a","refreshToken":"r","expiresAt":"1","userID":"u"})",  // expiresAt a string
        R"({"accessToken":"a","refreshToken":"r","expiresAt":true,"userID":"u"})", // expiresAt a boolean
        R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"userid":"u"})",    // the name is "userID"
        R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"userID":"u","registered":"yes"})",
        R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"userID":"u","email":7})",
        R"(["accessToken"])",
        "not json",
        "",
    };
    for (const auto& item : damaged) {
        SCOPED_TRACE(item);
        // Texts that are not JSON, the empty one included, have to surface as the same error type
        // as a record with a bad member, so a caller needs to catch only one.
        EXPECT_THROW(AccountSession::decodeJSON(item), AccountSessionDecodingError);
    }
}

// The rule is that a session is expired once now plus the leeway reaches the expiry. With expiry
// 60 and leeway 60, now 0 gives 60 and counts as expired, while now -1 gives 59 and does not. With
// no leeway the change falls between 59 and 60.
TEST(AccountSessionExpiry, ExpiredExactlyAtTheLeewayBeforeTheExpiry) {
    const auto session = sampleSession(); // expires at 60
    EXPECT_TRUE(session.isExpired(Date(0.0), 60.0));
    EXPECT_FALSE(session.isExpired(Date(-1.0), 60.0));
    EXPECT_TRUE(session.isExpired(Date(60.0), 0.0));
    EXPECT_FALSE(session.isExpired(Date(59.0), 0.0));
}

// --- SessionReauthChallenge -------------------------------------------------------------

const std::string lowerNonce = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The nonce is put between quotes but expires is inserted as it stands, so the caller decides its
// JSON type: passing "\"100\"" gives a string, passing "true" a boolean. The member "extra" is
// there to show that unknown members are ignored.
std::string challengeBody(const std::string& nonce, const std::string& expires) {
    return R"({"challenge_id":"c1","account_id":"a1","session_id":"s1","nonce":")" + nonce +
           R"(","expires_at":)" + expires + R"(,"extra":[1]})";
}

TEST(SessionReauthChallengeJSON, AWellFormedReplyBuildsTheChallengeWithTheAskedPurpose) {
    // The body does not mention a purpose. The challenge takes it from the argument, that is, from
    // what the caller asked for.
    const auto challenge =
        SessionReauthChallenge::fromJSON(challengeBody(lowerNonce, "1767225600"), SessionReauthPurpose::delete_);
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->purpose, SessionReauthPurpose::delete_);
    EXPECT_EQ(challenge->challengeID, "c1");
    EXPECT_EQ(challenge->accountID, "a1");
    EXPECT_EQ(challenge->sessionID, "s1");
    // The size is asserted first because the lines below index into the bytes. Two digits make one
    // byte, so 64 digits give 32 bytes; byte 9 comes from digits 18 and 19, which are "99".
    ASSERT_EQ(challenge->nonce.size(), 32u);
    EXPECT_EQ(challenge->nonce[0], 0x00);
    EXPECT_EQ(challenge->nonce[9], 0x99);
    EXPECT_EQ(challenge->nonce[15], 0xff);
    EXPECT_EQ(challenge->expiresAt, 1767225600);
}

struct ExpiryCase {
    std::string expires;
    std::optional<std::int64_t> read;
};

TEST(SessionReauthChallengeJSON, ExpiryMustBeAnIntegralNumberFromOneToTheLargestSigned64BitValue) {
    // The upper bound needs an integer read: a double cannot hold 9223372036854775807 and would
    // round it to one more, which is already out of range. "2.0" is accepted because its value is
    // whole, while "1.5" is refused and not cut down to 1. The next integer above the bound and
    // 1e300 must both be refused rather than wrap or saturate.
    const std::vector<ExpiryCase> cases{
        {"1", 1},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"2.0", 2},
        {"9223372036854775808", std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"true", std::nullopt},
        {"\"100\"", std::nullopt},
        {"null", std::nullopt},
        {"1e300", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expires);
        const auto challenge =
            SessionReauthChallenge::fromJSON(challengeBody(lowerNonce, c.expires), SessionReauthPurpose::sessions);
        // Presence is asserted before the value is compared, so a refused row never reaches the
        // dereference.
        ASSERT_EQ(challenge.has_value(), c.read.has_value());
        if (challenge) {
            EXPECT_EQ(challenge->expiresAt, *c.read);
        }
    }
}

TEST(SessionReauthChallengeJSON, TheNonceMustBe64LowerCaseHexDigits) {
    std::string upper = lowerNonce;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF, and plain char may be signed.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string nonHex = lowerNonce;
    nonHex[10] = 'g';
    // The nonces cover the wrong case, one digit too few, one too many, a letter just past f, and
    // an empty text. Each is otherwise placed in a body that would be accepted.
    for (const auto& nonce : {upper, lowerNonce.substr(0, 63), lowerNonce + "0", nonHex, std::string()}) {
        SCOPED_TRACE(nonce);
        EXPECT_FALSE(SessionReauthChallenge::fromJSON(challengeBody(nonce, "10"), SessionReauthPurpose::keys));
    }
}

TEST(SessionReauthChallengeJSON, AMissingOrMistypedIdOrABodyThatIsNotAnObjectBuildsNothing) {
    // The first four bodies each break a single member: one absent, one a number, one null, and
    // the expiry left out. The last two are an array and broken JSON, which have to give an empty
    // result too; an exception would fail the test.
    const std::vector<std::string> bodies{
        R"({"account_id":"a","session_id":"s","nonce":")" + lowerNonce + R"(","expires_at":5})",
        R"({"challenge_id":1,"account_id":"a","session_id":"s","nonce":")" + lowerNonce + R"(","expires_at":5})",
        R"({"challenge_id":"c","account_id":"a","session_id":null,"nonce":")" + lowerNonce + R"(","expires_at":5})",
        R"({"challenge_id":"c","account_id":"a","session_id":"s","nonce":")" + lowerNonce + R"("})",
        "[]",
        "{",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(SessionReauthChallenge::fromJSON(body, SessionReauthPurpose::sessions));
    }
}

TEST(SessionReauthRecords, PurposesReadOnlyFromExactRawValues) {
    EXPECT_EQ(allSessionReauthPurposes().size(), 3u);
    // Each purpose goes to its raw text and back, so the two mappings cannot drift apart for a
    // listed purpose.
    for (const auto purpose : allSessionReauthPurposes()) {
        EXPECT_EQ(sessionReauthPurposeFromRawValue(rawValue(purpose)), purpose);
    }
    // The trailing underscore belongs to the enumerator only, since delete is a C++ keyword. The
    // raw value is "delete", and "delete_" must not be read.
    EXPECT_EQ(rawValue(SessionReauthPurpose::delete_), "delete");
    EXPECT_FALSE(sessionReauthPurposeFromRawValue("Delete"));
    EXPECT_FALSE(sessionReauthPurposeFromRawValue(" keys"));
    EXPECT_FALSE(sessionReauthPurposeFromRawValue("delete_"));
}

TEST(SessionReauthRecords, BodiesCarryHexSignaturesAndDescriptionsOnlyTheChallenge) {
    const SessionReauthProof proof{"c-1", "ab12", Bytes{0x00, 0xAB, 0x0F}};
    // Both sides are parsed before comparing, so member order and spacing do not matter. The bytes
    // 00 AB 0F become "00ab0f": lower case, with two digits even for small values.
    EXPECT_EQ(JSONReading::parse(proof.body()),
              JSONReading::parse(R"({"challenge_id":"c-1","auth_hash":"ab12","signature":"00ab0f"})"));
    EXPECT_EQ(proof.description(), "SessionReauthProof(challenge: c-1)");

    const SessionReauthCodeStart start{"c-2", Bytes{0xFF}};
    EXPECT_EQ(JSONReading::parse(start.body()), JSONReading::parse(R"({"challenge_id":"c-2","signature":"ff"})"));
    EXPECT_EQ(start.description(), "SessionReauthCodeStart(challenge: c-2)");

    // The code is trimmed when the record is built, so the member and the body agree and
    // whitespace around a pasted code does not reach the body.
    const SessionReauthCodeVerify verify("c-3", "  123456\r\n");
    EXPECT_EQ(verify.code, "123456");
    EXPECT_EQ(JSONReading::parse(verify.body()), JSONReading::parse(R"({"challenge_id":"c-3","code":"123456"})"));
    EXPECT_EQ(verify.description(), "SessionReauthCodeVerify(challenge: c-3)");
    // Descriptions may name the challenge but must not show the auth hash, the signature or the
    // code.
    for (const auto& description : {proof.description(), start.description(), verify.description()}) {
        EXPECT_EQ(description.find("ab12"), std::string::npos);
        EXPECT_EQ(description.find("00ab0f"), std::string::npos);
        EXPECT_EQ(description.find("123456"), std::string::npos);
    }
}

// --- PasswordResetChallenge -------------------------------------------------------------

AccountCrypto::WrappedKey sampleWrap() {
    // The three byte strings differ in both length and fill, so swapping any two of them would
    // break the equality checks that use this wrap.
    return AccountCrypto::WrappedKey{Bytes(32, 0x11), Bytes(12, 0x22), Bytes(16, 0x33), 7};
}

// Member names are in camel case here, unlike the snake case of the re-authentication body. As
// there, the expiry is inserted as raw JSON.
std::string resetBody(const std::string& nonce, const std::string& expires, const std::string& wrapText) {
    return R"({"challengeId":"rc","accountId":"acct","nonce":")" + nonce + R"(","expiresAt":)" + expires +
           R"(,"protectedVaultKeyRecovery":")" + wrapText + R"(","ignored":{}})";
}

TEST(PasswordResetChallengeJSON, AWellFormedReplyBuildsTheChallenge) {
    // The wrap is nested: its own JSON is encoded as Base64 and carried as a string member. The
    // Base64 alphabet needs no escaping inside a JSON string.
    const auto wrapText = Base64::encode(sampleWrap().encodedJSON());
    const auto challenge = PasswordResetChallenge::fromJSON(resetBody(lowerNonce, "1767225600", wrapText));
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->challengeID, "rc");
    EXPECT_EQ(challenge->accountID, "acct");
    EXPECT_EQ(challenge->nonce.size(), 32u);
    EXPECT_EQ(challenge->expiresAt, 1767225600);
    EXPECT_EQ(challenge->protectedVaultKeyRecovery, sampleWrap());
}

TEST(PasswordResetChallengeJSON, ABodyBreakingAnyRuleBuildsNothing) {
    const auto wrapText = Base64::encode(sampleWrap().encodedJSON());
    std::string upper = lowerNonce;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string wrapWithBreak = wrapText.substr(0, 8) + "\n" + wrapText.substr(8);
    struct Case {
        const char* name;
        std::string body;
    };
    const std::vector<Case> cases{
        {"upper-case nonce", resetBody(upper, "5", wrapText)},
        {"expiry true", resetBody(lowerNonce, "true", wrapText)},
        {"expiry 0", resetBody(lowerNonce, "0", wrapText)},
        {"expiry 1.5", resetBody(lowerNonce, "1.5", wrapText)},
        {"wrap not Base64", resetBody(lowerNonce, "5", "%%%")},
        {"wrap with a line break", resetBody(lowerNonce, "5", wrapWithBreak)},
        {"wrap not a WrappedKey", resetBody(lowerNonce, "5", Base64::encode(std::string(R"({"epoch":1})")))},
        {"no accountId", R"({"challengeId":"rc","nonce":")" + lowerNonce +
                             R"(","expiresAt":5,"protectedVaultKeyRecovery":")" + wrapText + R"("})"},
        {"snake-case keys", R"({"challenge_id":"rc","account_id":"a","nonce":")" + lowerNonce +
                                R"(","expires_at":5,"protected_vault_key_recovery":")" + wrapText + R"("})"},
        {"array", "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PasswordResetChallenge::fromJSON(c.body));
    }
    // The counterpart to the refusals: the same builder with the same wrap and nonce gives a
    // challenge, and it also fixes the lower bound of the expiry at 1.
    EXPECT_TRUE(PasswordResetChallenge::fromJSON(resetBody(lowerNonce, "1", wrapText))) << "1 is the least expiry";
}

// --- PKCE and providers -----------------------------------------------------------------

TEST(PKCEChallengeValues, KnownVectors) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string verifier;
        std::string challenge;
    };
    // The challenge is the hash of the verifier's text, not of the raw bytes: the command below
    // hashes 43 letters A. Both values have 43 characters because 32 bytes are 256 bits, which
    // need 43 groups of six once padding is dropped.
    const std::vector<Case> cases{
        // printf 'A%.0s' {1..43} | openssl dgst -sha256 -binary | base64 | tr '+/' '-_' | tr -d '='
        {"32 zero bytes", Bytes(32, 0), std::string(43, 'A'), "DwBzhbb51LfusnSGBa_hqYSgo7-j8BTQnip4TOnlzRo"},
        // RFC 7636, appendix B.
        {"RFC 7636",
         Bytes{116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186,
               22, 212, 37, 77, 105, 214, 191, 240, 91, 88, 5, 88, 83, 132, 141, 121},
         "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PKCEChallenge pkce(c.bytes);
        EXPECT_EQ(pkce.verifier, c.verifier);
        EXPECT_EQ(pkce.challenge, c.challenge);
    }
    EXPECT_STREQ(PKCEChallenge::method, "S256");
}

TEST(PKCEChallengeValues, Base64URLReplacesBothSpecialCharactersAndDropsPadding) {
    // FB FF splits into the six-bit groups 62, 63 and 60. Plain Base64 writes these as "+/8=", so
    // the URL form is "-_8" without the padding.
    EXPECT_EQ(PKCEChallenge::base64URL(Bytes{0xFB, 0xFF}), "-_8");
    EXPECT_EQ(PKCEChallenge::base64URL(Bytes{}), "");
}

TEST(PKCEChallengeValues, RandomVerifiersAre43URLSafeCharactersAndDiffer) {
    const PKCEChallenge first(PKCEChallenge::randomVerifierBytes());
    const PKCEChallenge second(PKCEChallenge::randomVerifierBytes());
    EXPECT_NE(first, second);
    for (const auto& text : {first.verifier, first.challenge, second.verifier}) {
        // Asserting the length first also keeps an empty text from passing the character loop
        // without a single check.
        ASSERT_EQ(text.size(), 43u);
        for (const char c : text) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
    }
}

TEST(AccountOAuthProviders, NamesAndExactRawValues) {
    // The order of the list is part of the check, not only its contents.
    ASSERT_EQ(allAccountOAuthProviders(),
              (std::vector<AccountOAuthProvider>{AccountOAuthProvider::apple, AccountOAuthProvider::github,
                                                 AccountOAuthProvider::google}));
    EXPECT_EQ(displayName(AccountOAuthProvider::github), "GitHub");
    // A provider has separate names for separate uses: Apple's raw value is "apple", but its
    // identity provider name is "SignInWithApple", so one cannot stand in for the other.
    EXPECT_EQ(identityProviderName(AccountOAuthProvider::apple), "SignInWithApple");
    EXPECT_EQ(identityProviderName(AccountOAuthProvider::google), "Google");
    EXPECT_EQ(accountOAuthProviderFromRawValue("apple"), AccountOAuthProvider::apple);
    for (const char* raw : {"Apple", " apple", "APPLE", ""}) EXPECT_FALSE(accountOAuthProviderFromRawValue(raw));
}

// --- AccountProfile ---------------------------------------------------------------------

TEST(AccountProfileRecord, WrapsDecidePasswordlessAndAnyWrap) {
    const auto wrap = sampleWrap();
    struct Case {
        const char* name;
        AccountProfile profile;
        bool passwordless;
        bool anyWrap;
    };
    // Only the second argument, the password wrap, decides passwordless, and it does so even when
    // the first argument is empty. Any wrap in positions two to four is enough for hasAnyWrap. A
    // profile with no wrap is therefore passwordless and has none.
    const std::vector<Case> cases{
        {"only the third wrap", AccountProfile(std::nullopt, std::nullopt, std::nullopt, wrap, 1), true, true},
        {"only the recovery wrap", AccountProfile(std::nullopt, std::nullopt, wrap, std::nullopt, 1), true, true},
        {"no wrap", AccountProfile(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1), true, false},
        {"password wrap without parameters", AccountProfile(std::nullopt, wrap, std::nullopt, std::nullopt, 1),
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.profile.isPasswordless(), c.passwordless);
        EXPECT_EQ(c.profile.hasAnyWrap(), c.anyWrap);
    }
}

TEST(AccountProfileRecord, TheConstructorTakesTheThirdWrapFourthAndEveryFieldCounts) {
    const auto wrap = sampleWrap();
    auto other = wrap;
    // The two wraps now differ by epoch, 9 against 7, so swapping the second and fourth
    // constructor arguments would be noticed.
    other.epoch = 9;
    // 4294967295 is the largest unsigned 32-bit value, so the epoch must not pass through a signed
    // or narrower type.
    const AccountProfile profile(std::nullopt, wrap, std::nullopt, other, 4294967295u, "c0ffee", false, "insert", true);
    EXPECT_EQ(profile.protectedVaultKeyPRF, other);
    EXPECT_EQ(profile.protectedVaultKey, wrap);
    EXPECT_EQ(profile.keyEpoch, 4294967295u);
    EXPECT_EQ(profile.vaultKeyCommitment, "c0ffee");
    EXPECT_EQ(profile.iCloudKeyBackupOff, false);
    EXPECT_EQ(profile.vaultKeyCommitmentOrigin, "insert");
    EXPECT_TRUE(profile.neverHadPassword);

    auto unknownBackup = profile;
    // The backup flag has three states. Collapsing unset into false would make these two profiles
    // equal.
    unknownBackup.iCloudKeyBackupOff = std::nullopt;
    EXPECT_NE(unknownBackup, profile) << "absent is not false";
    EXPECT_EQ(AccountProfile(std::nullopt, wrap, std::nullopt, other, 4294967295u, "c0ffee", false, "insert", true),
              profile);
}

} // namespace
} // namespace velmora
