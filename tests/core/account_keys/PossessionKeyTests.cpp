/*
 * Checks the signing key derived from a vault key and an account ID, and the messages it signs to
 * prove possession of that vault key. The pinned vectors fix the commitment, two message digests
 * and two signatures, so a change in derivation or layout shows up as a mismatch. The messages
 * differ in prefix and fields but share their ending, a nonce and an expiry. The last test covers
 * refusal: a field that is not in canonical form gives no message and no proof.
 */
#include "core/account/keys/AccountCrypto.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Hex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Computed outside this code base with Python: seed = HKDF-SHA256(vault key
// 32 × a5, empty salt, "velmora.account.possession-key.v2" ‖ 00 ‖ account id),
// Ed25519 from the cryptography package (signatures are deterministic).
constexpr const char* possessionAccountID = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* possessionSessionID = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
constexpr const char* possessionChallengeID = "6ba7b811-9dad-11d1-80b4-00c04fd430c8";
constexpr std::int64_t expiresAt = 1767225600;
constexpr const char* commitmentHex = "319d8b8707ecc279485a7857490b675168a28388454a310a543d0e8074d67dba";
// SHA-256 of the deletion-cancel message below (186 bytes) and its signature.
constexpr const char* deletionMessageDigest = "debeee2b0077b846e0d0fa43fd396f44c52a4c4868495dedfb3953af41e0f57d";
constexpr const char* deletionSignature =
    "5b171e98ec5fe89e686ac39104973ac93860efe8fdfbaaae7e7d367b28ec6f7e1fcf3750b700947987e7110df6de5020eeb6fd040ef6595"
    "74e9e796dfa6ef50c";
// The password-reset message for auth hash "ab" × 32 and expiry -1 (213 bytes).
constexpr const char* resetMessageDigest = "8c1149742ef5c6efb635df4216eece5bbbf503368768edc9039bbe8a0fa675bc";
constexpr const char* resetSignature =
    "d096bf418d895bf1ca6ce43a8cf299969065943234bc97e68769b4c1330c9a9a63faf19d2d18c46b9ec8f268cb4f9c82dc34a71d544fe2"
    "73ef41ed1f5fde5e0f";

// The parentheses matter: Bytes(32, 0xA5) is 32 copies of one byte, while braces would list two
// bytes.
const SymmetricKey vaultKey{Bytes(32, 0xA5)};
const Bytes nonce(32, 0x42);

std::string digestHex(const Bytes& bytes) { return lowerHex(Sha256::hash(bytes)); }

TEST(PossessionKeyTest, CommitmentIsPinnedAndIgnoresTheIdsCase) {
    EXPECT_EQ(AccountCrypto::vaultKeyCommitment(vaultKey, possessionAccountID), commitmentHex);
    // The derivation ignores the case of the account ID, whereas the message builders refuse an
    // upper-case one, as the last test shows. Changing a single digit of the ID gives another
    // commitment.
    EXPECT_EQ(AccountCrypto::vaultKeyCommitment(vaultKey, "0F8FAD5B-D9CB-469F-A165-70867728950E"), commitmentHex);
    EXPECT_NE(AccountCrypto::vaultKeyCommitment(vaultKey, "1f8fad5b-d9cb-469f-a165-70867728950e"), commitmentHex);
    // A 128-bit vault key gives no key and no commitment.
    const SymmetricKey shortKey{Bytes(16, 0xA5)};
    EXPECT_FALSE(AccountCrypto::possessionSigningKey(shortKey, possessionAccountID).has_value());
    EXPECT_FALSE(AccountCrypto::vaultKeyCommitment(shortKey, possessionAccountID).has_value());
    EXPECT_FALSE(AccountCrypto::deletionCancelProof(shortKey, possessionAccountID, possessionSessionID,
                                                    possessionChallengeID, nonce, expiresAt));
}

TEST(PossessionKeyTest, MessagesHaveTheirLayoutAndProofsMatchTheVectors) {
    const auto deletion = AccountCrypto::deletionCancelMessage(possessionAccountID, possessionSessionID,
                                                               possessionChallengeID, nonce, expiresAt);
    ASSERT_TRUE(deletion.has_value());
    // The 152 bytes after the prefix are three IDs of 36 characters (108), the 32-byte nonce, the
    // 8-byte expiry and 4 bytes more.
    EXPECT_EQ(deletion->size(), AccountCrypto::deletionCancelPrefix.size() + 152);
    EXPECT_EQ(digestHex(*deletion), deletionMessageDigest);
    // Ends with the nonce and the expiry, 8 bytes big-endian, without a separator.
    EXPECT_EQ(lowerHex(std::span(*deletion).last(9)), "42000000006955b900");
    EXPECT_EQ(lowerHex(*AccountCrypto::deletionCancelProof(vaultKey, possessionAccountID, possessionSessionID,
                                                           possessionChallengeID, nonce, expiresAt)),
              deletionSignature);

    const std::string abHash = [] {
        std::string hash;
        for (int i = 0; i < 32; ++i) hash += "ab";
        return hash;
    }();
    // The size shows that the hash goes in as its 64 hex characters, not as 32 decoded bytes: two
    // IDs (72), the hash (64), nonce and expiry (40) and 4 bytes more make 180. An expiry of -1 is
    // encoded like any other value, so the builder does not judge whether a time makes sense.
    const auto reset =
        AccountCrypto::passwordResetMessage(possessionAccountID, possessionChallengeID, abHash, nonce, -1);
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->size(), AccountCrypto::passwordResetPrefix.size() + 180);
    EXPECT_EQ(digestHex(*reset), resetMessageDigest);
    EXPECT_EQ(lowerHex(*AccountCrypto::passwordResetProof(vaultKey, possessionAccountID, possessionChallengeID, abHash,
                                                          nonce, -1)),
              resetSignature);

    const auto backup = AccountCrypto::iCloudBackupOnMessage(possessionAccountID, possessionSessionID,
                                                             possessionChallengeID, nonce, expiresAt);
    ASSERT_TRUE(backup.has_value());
    EXPECT_EQ(backup->size(), AccountCrypto::iCloudBackupOnPrefix.size() + 152);
    // Same fields under another prefix: the two messages never coincide.
    EXPECT_NE(*backup, *deletion);
    // From the end back over 152 bytes the messages are equal, so the prefix alone tells a
    // deletion cancel from a backup request.
    EXPECT_TRUE(std::equal(backup->end() - 152, backup->end(), deletion->end() - 152));

    const auto sessions = AccountCrypto::sessionReauthMessage(possessionAccountID, possessionSessionID, "sessions",
                                                              possessionChallengeID, nonce, expiresAt);
    const auto keys = AccountCrypto::sessionReauthMessage(possessionAccountID, possessionSessionID, "keys",
                                                          possessionChallengeID, nonce, expiresAt);
    ASSERT_TRUE(sessions && keys);
    // The purpose adds its own length, 8 for "sessions", and one byte more than the 152 above.
    // With "keys" the message is 4 bytes shorter.
    EXPECT_EQ(sessions->size(), AccountCrypto::sessionReauthPrefix.size() + 153 + 8);
    EXPECT_EQ(sessions->size() - keys->size(), 4u);
    EXPECT_EQ(AccountCrypto::sessionReauthMessage(possessionAccountID, possessionSessionID, "keys",
                                                  possessionChallengeID, nonce, expiresAt),
              keys);

    // Every proof verifies with the public key the commitment names.
    const auto key = AccountCrypto::possessionSigningKey(vaultKey, possessionAccountID);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(lowerHex(key->publicKey().rawRepresentation()), commitmentHex);
    const Bytes signature = key->signature(*sessions);
    EXPECT_TRUE(key->publicKey().isValidSignature(signature, *sessions));
    // The purpose is part of what is signed, so a proof given for "sessions" can't be used for
    // "keys".
    EXPECT_FALSE(key->publicKey().isValidSignature(signature, *keys));
}

TEST(PossessionKeyTest, RefusesNonCanonicalIdsNoncesAndHashes) {
    const std::string hash(64, 'c');
    // The defaults are valid values, so a row spells out fields only up to the one it breaks, and
    // the rest stay acceptable.
    struct Case {
        const char* name;
        std::string account = possessionAccountID;
        std::string challenge = possessionChallengeID;
        Bytes nonceBytes = Bytes(32, 0x42);
        std::string authHash = std::string(64, 'c');
    };
    // The row with the moved hyphen still has 36 characters and four hyphens, so neither a length
    // check nor a count would catch it; the positions have to be checked too. Likewise the
    // upper-case hash has the right length and fails on case alone.
    const std::vector<Case> cases{
        {"upper-case account id", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"challenge id in braces", possessionAccountID, "{6ba7b811-9dad-11d1-80b4-00c04fd430c8}"},
        {"challenge id without hyphens", possessionAccountID, "6ba7b8119dad11d180b400c04fd430c8"},
        {"hyphen moved", possessionAccountID, "6ba7b811-9dad1-1d1-80b4-00c04fd430c8"},
        {"31-byte nonce", possessionAccountID, possessionChallengeID, Bytes(31, 1)},
        {"33-byte nonce", possessionAccountID, possessionChallengeID, Bytes(33, 1)},
        {"upper-case hash", possessionAccountID, possessionChallengeID, Bytes(32, 1), std::string(64, 'C')},
        {"short hash", possessionAccountID, possessionChallengeID, Bytes(32, 1), std::string(63, 'c')},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(AccountCrypto::passwordResetMessage(c.account, c.challenge, c.authHash, c.nonceBytes, 0))
            << c.name;
        EXPECT_FALSE(AccountCrypto::passwordResetProof(vaultKey, c.account, c.challenge, c.authHash, c.nonceBytes, 0))
            << c.name;
    }
    // The counterpart to the refusals: valid fields with the same expiry of 0 do give a message,
    // so the expiry is not what made the rows above fail.
    EXPECT_TRUE(AccountCrypto::passwordResetMessage(possessionAccountID, possessionChallengeID, hash, nonce, 0));
    EXPECT_FALSE(
        AccountCrypto::deletionCancelMessage(possessionAccountID, "not-a-session", possessionChallengeID, nonce, 0));
    EXPECT_FALSE(AccountCrypto::iCloudBackupOnMessage(possessionAccountID, possessionSessionID, possessionChallengeID,
                                                      Bytes(31, 0), 0));
    EXPECT_FALSE(AccountCrypto::sessionReauthMessage(possessionAccountID, possessionSessionID, "keys", "x", nonce, 0));
}

} // namespace
} // namespace velmora
