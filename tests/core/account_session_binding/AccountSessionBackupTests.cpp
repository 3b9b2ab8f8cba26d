// The session manager's side of the cloud-keychain backup on a computer without one: the switch is
// refused and changes nothing, nothing is reported as backed up, and the switch-on proof is signed
// with the possession key of the held vault key, for the sign-in the token names.
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/profile/AccountProfileReplies.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "core/account/unavailable/ICloudVaultKeyBackup.hpp"
#include "platform/crypto/Ed25519.hpp"
#include "platform/foundation/Hex.hpp"
#include "tests/core/account_session_binding/AccountSessionBindingFixture.hpp"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {
namespace {

using testing::SignedInSessionTest;

// Written in canonical lower-case UUID form, since the signer refuses an ID that is not canonical.
constexpr const char* backupChallengeID = "5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b";

// Joins two hex digits into one byte: "5a" gives 5 * 16 + 10 = 90. An odd last digit is dropped,
// so "5a7" gives one byte too, and an empty text gives no bytes.
Bytes backupHexBytes(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(hexDigitValue(hex[i]) * 16 + hexDigitValue(hex[i + 1])));
    }
    return out;
}

// Its members are public because the lambdas of the refusal table reach them through a
// SessionBackupTest reference. From the derived class that TEST_F makes, protected access would
// not allow that.
class SessionBackupTest : public SignedInSessionTest {
public:
    void SetUp() override { buildSignedIn(); }

    // Makes a challenge the signer accepts when it holds `key` for the first account. The refusal
    // cases start from it and spoil one thing at a time.
    ICloudBackupOnChallenge challengeFor(const SymmetricKey& key) const {
        return ICloudBackupOnChallenge{backupChallengeID, Bytes(32, 0x5a), 1'900'000'000,
                                       *AccountCrypto::vaultKeyCommitment(key, firstAccount)};
    }

    SymmetricKey key = SymmetricKey::random();
};

TEST_F(SessionBackupTest, TheSwitchIsRefusedEitherWayAndChangesNothing) {
    ASSERT_TRUE(run(manager->holdVaultKey(key, firstAccount)));
    // Counted after the key is held, so that a copy stored by holding it is not taken for an
    // effect of the switch.
    const auto copiesBefore = vaultKeys->copies.size();
    // Turning the backup off is refused just like turning it on, with the same error code.
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "on" : "off");
        JoinHandle<void> change = start(manager->iCloudKeyBackup()->setICloudKeyBackup(
            enabled, std::string(firstAccount), VaultKeyCommitmentSource{}));
        try {
            change.result();
            ADD_FAILURE() << "the switch went through without a cloud keychain";
        } catch (const AccountAuthError& error) {
            EXPECT_EQ(error.code(), AccountAuthError::Code::accountCapabilityDisabled);
        }
    }
    // The refusals must leave the held key, the stored copies and the list of removals as they
    // were.
    EXPECT_TRUE(run(manager->holdsVaultKey(firstAccount)));
    EXPECT_EQ(vaultKeys->copies.size(), copiesBefore);
    EXPECT_TRUE(vaultKeys->removed.empty());
    // The three queries answer with nullopt: there is no result, no account and no known
    // availability to report.
    EXPECT_EQ(run(manager->iCloudKeyBackup()->lastICloudBackupResult()), std::nullopt);
    EXPECT_EQ(run(manager->iCloudKeyBackup()->accountWithSavedICloudBackup()), std::nullopt);
    EXPECT_EQ(run(manager->iCloudKeyBackup()->iCloudKeyBackupAvailable(firstAccount)), std::nullopt);
    run(manager->iCloudKeyBackup()->removeICloudCopyUnlessHeld(firstAccount, true));
    EXPECT_TRUE(vaultKeys->removed.empty()) << "this computer's own copy is not the cloud copy";
}

TEST_F(SessionBackupTest, TheSwitchOnProofVerifiesUnderTheAccountsCommitment) {
    ASSERT_TRUE(run(manager->holdVaultKey(key, firstAccount)));
    const ICloudBackupOnChallenge challenge = challengeFor(key);
    const auto signed_ = run(manager->signICloudBackupOn(challenge, firstAccount));
    ASSERT_TRUE(signed_);
    // The signature comes with the token of the stored session, so the caller can submit the two
    // together.
    EXPECT_EQ(signed_->accessToken, store->stored->accessToken);

    // The test builds the signed message itself from the account, the sign-in, the challenge ID,
    // the nonce and the expiry. A signer that left one of them out or changed it would fail the
    // check below.
    const Bytes message = *AccountCrypto::iCloudBackupOnMessage(firstAccount, firstSignIn, backupChallengeID,
                                                                challenge.nonce, challenge.expiresAt);
    // The commitment is the hex text of an Ed25519 public key, so it can be decoded and used
    // directly to verify the signature.
    const auto publicKey = Ed25519::PublicKey::fromRawRepresentation(backupHexBytes(challenge.publicKey));
    EXPECT_TRUE(publicKey.isValidSignature(signed_->signature, message));
    // Bound to the challenge: the same signature does not pass for another expiry.
    const Bytes later = *AccountCrypto::iCloudBackupOnMessage(firstAccount, firstSignIn, backupChallengeID,
                                                              challenge.nonce, challenge.expiresAt + 1);
    // One second or unit more in the expiry, 1900000001 in place of 1900000000, changes the
    // message and must make the signature invalid.
    EXPECT_FALSE(publicKey.isValidSignature(signed_->signature, later));
}

// Goes through the ways signing can end without a signature. They differ in kind: a commitment
// that does not match yields an empty result, while the other cases throw one of two exception
// types.
TEST_F(SessionBackupTest, WhatTheSwitchOnProofRefuses) {
    using Outcome = std::variant<std::monostate /* none */, ICloudKeyBackupSettingError::Code, AccountAuthError::Code>;
    struct Case {
        const char* name;
        // Gets the fixture, the challenge and the user ID by reference, so a case can alter
        // whichever it needs before the signing starts.
        std::function<void(SessionBackupTest&, ICloudBackupOnChallenge&, std::string& userID)> arrange;
        Outcome expected;
    };
    const std::vector<Case> cases{
        {"no key held", [](SessionBackupTest&, ICloudBackupOnChallenge&, std::string&) {},
         ICloudKeyBackupSettingError::Code::vaultLocked},
        {"the service holds another key's commitment",
         [](SessionBackupTest& t, ICloudBackupOnChallenge& c, std::string&) {
             t.run(t.manager->holdVaultKey(t.key, firstAccount));
             // The challenge itself is well formed but carries the commitment of a different
             // random key, so the held key cannot answer it. The result is empty and nothing is
             // thrown.
             c.publicKey = *AccountCrypto::vaultKeyCommitment(SymmetricKey::random(), firstAccount);
         },
         std::monostate{}},
        {"a nonce that is not 32 bytes",
         [](SessionBackupTest& t, ICloudBackupOnChallenge& c, std::string&) {
             t.run(t.manager->holdVaultKey(t.key, firstAccount));
             // Leaves 31 of the 32 bytes.
             c.nonce.pop_back();
         },
         ICloudKeyBackupSettingError::Code::serverUnavailable},
        {"a challenge id that is not canonical",
         [](SessionBackupTest& t, ICloudBackupOnChallenge& c, std::string&) {
             t.run(t.manager->holdVaultKey(t.key, firstAccount));
             c.challengeID = "CHALLENGE";
         },
         ICloudKeyBackupSettingError::Code::serverUnavailable},
        {"a token that names another account",
         [](SessionBackupTest& t, ICloudBackupOnChallenge&, std::string&) {
             // The session is the first account's, but its token names the other one. The manager
             // from buildSignedIn was made before this change to the store, so a new one is made
             // over the same collaborators, and it has to be given the key again.
             t.store->stored = testing::makeSession(firstAccount, firstSignIn, otherAccount, t.in(3600));
             AccountSessionManager::Dependencies d;
             d.auth = t.auth;
             d.store = t.store;
             d.vaultKeyStore = t.vaultKeys;
             d.clock = t.clock;
             d.notificationCenter = t.center;
             d.executor = &t.executor;
             t.manager = AccountSessionManager::make(std::move(d));
             t.run(t.manager->holdVaultKey(t.key, firstAccount));
         },
         ICloudKeyBackupSettingError::Code::serverUnavailable},
        {"another account than the session's",
         [](SessionBackupTest& t, ICloudBackupOnChallenge&, std::string& userID) {
             t.run(t.manager->holdVaultKey(t.key, firstAccount));
             // The key is held and the session is valid, but the signature is asked for an account
             // that is not signed in.
             userID = otherAccount;
         },
         AccountAuthError::Code::notSignedIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a new signed-in state, because the cases hold keys and one of them
        // replaces the manager.
        buildSignedIn();
        ICloudBackupOnChallenge challenge = challengeFor(key);
        std::string userID = firstAccount;
        c.arrange(*this, challenge, userID);
        // Started only after `arrange`, so that `manager` is the one the case left in place.
        JoinHandle<std::optional<AccountSessionManager::ICloudBackupOnSignature>> signing =
            start(manager->signICloudBackupOn(challenge, userID));
        Outcome outcome;
        try {
            const auto result = signing.result();
            if (result) {
                ADD_FAILURE() << "signed";
                // A signature is wrong in each case of this table and has no Outcome of its own,
                // so the comparison below is skipped.
                continue;
            }
            outcome = std::monostate{};
        } catch (const ICloudKeyBackupSettingError& error) {
            outcome = error.code();
        } catch (const AccountAuthError& error) {
            outcome = error.code();
        }
        // Variants are equal only if they hold the same alternative and the same value, so this
        // checks the exception type as well as its code.
        EXPECT_EQ(outcome, c.expected);
    }
}

} // namespace
} // namespace velmora
