// The service builds the messages the possession key signs on its own, from their layout; these
// vectors pin that build byte for byte, so the service does not simply agree with the clients'.
#include "tests/support/account_service/ServiceContext.hpp"

#include "platform/crypto/Ed25519.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace velmora::testing::account_service_tests {
namespace {

using namespace account_service;

// Canonical lower-case identifiers of 36 characters. With its leading 0x00 each one takes 37 bytes
// of a message, which is where the 37s in the length sums below come from.
const std::string accountID = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string sessionID = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const std::string challengeID = "e4eaaaf2-d142-41f0-8c2f-1a2b3c4d5e6f";
const std::string newAuthHash(64, 'c');

// Counts from 0x00 to 0x1F, so no two positions hold the same value and a reversed or shifted
// nonce shows up in the comparison.
std::vector<std::uint8_t> nonceBytes() {
    std::vector<std::uint8_t> nonce(32);
    for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(i);
    return nonce;
}

// The layout written out by hand: label, then 0x00 and each field, 0x00, the nonce, the expiry
// 0x0000000065A1B2C3 big-endian.
std::vector<std::uint8_t> expected(const std::string& label, const std::vector<std::string>& fields) {
    std::string text = label;
    // The separator needs the count-and-character constructor: a "\0" literal would convert to an
    // empty string and the byte would be lost.
    for (const std::string& field : fields) text += std::string(1, '\0') + field;
    text += std::string(1, '\0');
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const std::vector<std::uint8_t> nonce = nonceBytes();
    bytes.insert(bytes.end(), nonce.begin(), nonce.end());
    for (const std::uint8_t byte : {0x00, 0x00, 0x00, 0x00, 0x65, 0xA1, 0xB2, 0xC3}) bytes.push_back(byte);
    return bytes;
}

// The same value as the eight bytes spelled out in expected(), so the two must change together. It
// fits in four bytes, and the four zeros in front of it pin the field's 64-bit width.
constexpr std::int64_t expiry = 0x65A1B2C3;

TEST(PossessionMessageTests, EachMessageIsItsLabelFieldsNonceAndExpiry) {
    const std::vector<std::uint8_t> nonce = nonceBytes();
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> built;
        std::vector<std::uint8_t> vector;
        // Summed by hand as a check on both builds. For "keys": the label is 33, then 153 is three
        // identifiers at 37, the purpose's separator, the closing 0x00, 32 nonce bytes and 8
        // expiry bytes, and the purpose itself adds 4, giving 190. With no purpose field the
        // middle part is 152. The password reset has two identifiers, 65 for the hash with its
        // separator and 41 for the tail, giving 213.
        std::size_t length;
    } cases[] = {
        {"session re-authentication, keys",
         sessionReauthSigningMessage(accountID, sessionID, "keys", challengeID, nonce, expiry),
         expected("velmora.account.session-reauth.v1", {accountID, sessionID, "keys", challengeID}), 33 + 153 + 4},
        {"session re-authentication, sessions",
         sessionReauthSigningMessage(accountID, sessionID, "sessions", challengeID, nonce, expiry),
         expected("velmora.account.session-reauth.v1", {accountID, sessionID, "sessions", challengeID}),
         33 + 153 + 8},
        {"deletion cancel", deletionCancelSigningMessage(accountID, sessionID, challengeID, nonce, expiry),
         expected("velmora.account.deletion-cancel.v1", {accountID, sessionID, challengeID}), 34 + 152},
        {"backup switch-on", iCloudBackupOnSigningMessage(accountID, sessionID, challengeID, nonce, expiry),
         expected("velmora.account.icloud-backup-on.v1", {accountID, sessionID, challengeID}), 35 + 152},
        {"password reset", passwordResetSigningMessage(accountID, challengeID, newAuthHash, nonce, expiry),
         expected("velmora.account.password-reset.v1", {accountID, challengeID, newAuthHash}), 33 + 2 * 37 + 65 + 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the test before an empty optional is dereferenced.
        ASSERT_TRUE(c.built.has_value());
        EXPECT_EQ(*c.built, c.vector);
        EXPECT_EQ(c.built->size(), c.length);
    }
}

// Each call differs from an accepted one in a single argument, so an empty result can be put down
// to that argument.
TEST(PossessionMessageTests, NonCanonicalIdsShortNoncesAndUnknownPurposesBuildNothing) {
    const std::vector<std::uint8_t> nonce = nonceBytes();
    const std::vector<std::uint8_t> shortNonce(31, 0);
    std::string upper = accountID;
    upper[0] = 'F';
    upper[1] = 'A';
    EXPECT_FALSE(sessionReauthSigningMessage(upper, sessionID, "keys", challengeID, nonce, expiry));
    EXPECT_FALSE(sessionReauthSigningMessage(accountID, sessionID, "Keys", challengeID, nonce, expiry));
    EXPECT_FALSE(sessionReauthSigningMessage(accountID, sessionID, "keys", challengeID, shortNonce, expiry));
    // Replacing the first digit keeps the text at 36 characters, so a check of the length alone
    // would not refuse it.
    EXPECT_FALSE(deletionCancelSigningMessage(accountID, "{" + sessionID.substr(1), challengeID, nonce, expiry));
    EXPECT_FALSE(passwordResetSigningMessage(accountID, challengeID, std::string(64, 'C'), nonce, expiry));
}

// Signs the hand-written layout rather than the service's own build, so a failure here points at
// the verification and not at the message.
TEST(PossessionMessageTests, OnlyTheCommittedKeysSignatureOverTheSameBytesVerifies) {
    const std::vector<std::uint8_t> message = expected("velmora.account.session-reauth.v1",
                                                       {accountID, sessionID, "keys", challengeID});
    const Ed25519::PrivateKey key = Ed25519::PrivateKey::generate();
    const std::string commitment = lowerHexText(key.publicKey().rawRepresentation());
    const std::string signature = lowerHexText(key.signature(message));
    EXPECT_TRUE(verifiesPossession(commitment, signature, message));
    std::vector<std::uint8_t> changed = message;
    // Flips the lowest bit of the expiry, 0xC3 to 0xC2, while everything before it stays the same.
    changed.back() ^= 0x01;
    EXPECT_FALSE(verifiesPossession(commitment, signature, changed));
    EXPECT_FALSE(verifiesPossession(lowerHexText(Ed25519::PrivateKey::generate().publicKey().rawRepresentation()),
                                    signature, message));
    std::string upper = signature;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(verifiesPossession(commitment, upper, message)) << "signatures travel as lower-case hexadecimal";
}

} // namespace
} // namespace velmora::testing::account_service_tests
