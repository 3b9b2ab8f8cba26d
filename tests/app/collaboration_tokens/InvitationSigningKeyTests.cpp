// The one signing key: made on first need in the login keychain, then reused;
// never replaced because the keychain could not be read.
#include "TokenTestSupport.hpp"

#include "app/crypto/keychain/KeychainError.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora::invitation_signing_key_tests {

using testing::keychainOver;
using testing::storedSigningKey;
using testing::TokenFixture;
using testing::tokenErrorOf;
using Code = InvitationTokenError::Code;
using Op = MemoryKeychainSeam::Operation;

using SigningKeyTest = TokenFixture;

// The keyring is read past the front before and after the first call, so the returned 32 bytes are
// shown to be the stored ones.
TEST_F(SigningKeyTest, MadeOnceAndReused) {
    EXPECT_EQ(storedSigningKey(*seam), std::nullopt);
    const SecureBytes first = tokens.getTokenSigningKey();
    ASSERT_EQ(first.size(), 32u);
    const auto stored = storedSigningKey(*seam);
    ASSERT_TRUE(stored);
    EXPECT_EQ(SecureBytes(*stored), first);

    EXPECT_EQ(tokens.getTokenSigningKey(), first);
    // Another process: a new keychain front over the same keyring.
    auto otherFront = keychainOver(seam);
    // Nothing held in memory by `tokens` or its front is shared here, only the seam, the clock and
    // the defaults, so an equal key must have come from the keyring.
    InvitationTokens restarted(std::make_shared<KeychainInvitationSigningKeyStore>(*otherFront), clock, *defaults);
    EXPECT_EQ(restarted.getTokenSigningKey(), first);
    const std::string token = tokens.signToken(payload());
    EXPECT_EQ(restarted.validateAndDecodeToken(token), payload());
    // One add across both instances: a second would mean that a later call had made a key again.
    EXPECT_EQ(seam->callCount(Op::add), 1);
}

TEST_F(SigningKeyTest, TheFirstValidationPastTheLayoutMakesTheKey) {
    EXPECT_EQ(tokenErrorOf([&] { tokens.validateAndDecodeToken("no separator here at all, not one"); }),
              Code::invalidTokenFormat);
    // There is a dot this time, but the part before it does not decode. Both refusals come before
    // the key is needed, so the keyring stays empty.
    EXPECT_EQ(tokenErrorOf([&] { tokens.validateAndDecodeToken("#not base64#.AAAA"); }), Code::invalidTokenFormat);
    EXPECT_EQ(storedSigningKey(*seam), std::nullopt);

    // "AAAA" is valid Base64 for three bytes, too few for a 32-byte code. Finding that the
    // signature does not match takes the key, so it is made although the token is refused.
    EXPECT_EQ(tokenErrorOf([&] { tokens.validateAndDecodeToken(Base64::encode(payload().encode()) + ".AAAA"); }),
              Code::invalidTokenSignature);
    EXPECT_TRUE(storedSigningKey(*seam));
}

TEST_F(SigningKeyTest, StoredBytesAreUsedAsTheyAre) {
    // Twenty bytes, as no key this program makes would be.
    const Bytes odd(20, 0x5A);
    // Added straight to the seam under the same query that `storedSigningKey` reads, so the front
    // finds a key it did not write.
    ASSERT_EQ(seam->add(KeychainItem{KeychainQuery{testing::loginDataService, InvitationTokens::signingKeyIdentifier,
                                                   KeychainHome::login, false},
                                     std::nullopt, false, odd}),
              KeychainStatus::success);
    EXPECT_EQ(tokens.getTokenSigningKey(), SecureBytes(odd));
    const Bytes body = payload().encode();
    // Signed here by hand with the twenty bytes. The token validates only if the stored key goes
    // into the HMAC unchanged, with no length check or replacement.
    const std::string token = Base64::encode(body) + "." + Base64::encode(HmacSha256::authenticationCode(body, odd));
    EXPECT_EQ(tokens.validateAndDecodeToken(token), payload());
}

TEST_F(SigningKeyTest, AnUnreadableKeychainIsNoMissingKey) {
    const SecureBytes original = tokens.getTokenSigningKey();
    auto otherFront = keychainOver(seam);
    InvitationTokens restarted(std::make_shared<KeychainInvitationSigningKeyStore>(*otherFront), clock, *defaults);

    // The failure hits a keyring that does hold a key. Treating it as "no key yet" would store a
    // new one, and tokens signed with the old key would stop validating.
    seam->failNext(Op::read, KeychainStatus::interactionNotAllowed);
    EXPECT_THROW(restarted.getTokenSigningKey(), KeychainError);
    EXPECT_EQ(SecureBytes(*storedSigningKey(*seam)), original);
    // The failure was used up by the call before, so the same instance now reads the original key
    // and has not remembered the error.
    EXPECT_EQ(restarted.getTokenSigningKey(), original);
}

TEST_F(SigningKeyTest, AFailedStoreGivesNoKey) {
    // Two failures, one for each of the next two calls: asking for the key and signing both try to
    // store a new one.
    seam->failNext(Op::add, KeychainStatus::notAvailable, 2);
    EXPECT_THROW(tokens.getTokenSigningKey(), KeychainError);
    EXPECT_EQ(storedSigningKey(*seam), std::nullopt);
    // The failure reaches a validation unchanged.
    EXPECT_THROW(tokens.signToken(payload()), KeychainError);
    seam->failNext(Op::add, KeychainStatus::notAvailable);
    // With a key this token would give `invalidTokenSignature`. The keychain's own error shows
    // that an unusable store is not reported as a bad token.
    EXPECT_THROW(tokens.validateAndDecodeToken(Base64::encode(payload().encode()) + ".AAAA"), KeychainError);

    const SecureBytes made = tokens.getTokenSigningKey();
    EXPECT_EQ(SecureBytes(*storedSigningKey(*seam)), made);
}

} // namespace velmora::invitation_signing_key_tests
