// The facade's re-authentication members over scripted collaborators: which route the profile's
// key-derivation version selects, what fails before any key derivation or proof, what the
// commitment check records, and the short failure texts of the log.
#include "tests/core/account_enrollment_session/FacadeSessionFakes.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace velmora {
namespace {

using testing::facadeAccount;
using testing::facadeChallenge;
using testing::facadeEmail;
using testing::facadeSignIn;
using testing::FacadeOverFakes;
using testing::FoldingKDF;
using AuthCode = AccountAuthError::Code;
using SecretCode = AccountSecretKeyError::Code;

// Both the test profile and the typed input use this text, so a case fails on the password only
// when it types something else, such as "open sesame!".
constexpr const char* password = "open sesame";

// The failure of a task as a short name: an AccountAuthError's code number, a Secret Key error's,
// or "vault locked".
std::string failureName(const std::exception_ptr& error) {
    // A null pointer means the task succeeded. The case table compares against the same "none" to
    // decide whether a window should have opened.
    if (!error) return "none";
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& failure) {
        // The diagnostic is kept for this one code, so a test can tell which check rejected the
        // input instead of only seeing a number.
        if (failure.code() == AuthCode::malformedResponse) return "malformed: " + failure.diagnostic();
        return "auth " + std::to_string(static_cast<int>(failure.code()));
    } catch (const AccountSecretKeyError& failure) {
        return "secret key " + std::to_string(static_cast<int>(failure.code()));
    } catch (const ICloudKeyBackupSettingError& failure) {
        return failure.code() == ICloudKeyBackupSettingError::Code::vaultLocked ? "vault locked" : "backup setting";
    } catch (const std::exception& failure) {
        // Handlers are tried in order, so this general one has to stay last. It also turns the
        // fixture's "the task did not finish" into readable text when a task is still waiting.
        return failure.what();
    }
}
std::string authName(AuthCode code) { return "auth " + std::to_string(static_cast<int>(code)); }
std::string secretName(SecretCode code) { return "secret key " + std::to_string(static_cast<int>(code)); }

// A profile whose password wrap opens with `password` under the given version's route.
struct PasswordProfile {
    AccountProfile profile;
    std::string authHash;
};
// Builds the stored profile and the proof a correct password should give, following the derivation
// the facade is expected to repeat. With version 2 or higher, `secret` is dereferenced and must
// hold a value; version 1 ignores it.
PasswordProfile passwordProfile(const SymmetricKey& vaultKey, int version, const std::optional<std::string>& secret,
                                std::optional<std::string> commitment) {
    // A separate instance from the fixture's, so the derivation made here does not count in
    // f.kdf->derivations, which the test reads later.
    const FoldingKDF kdf;
    const AccountKDFParams params =
        version >= 2 ? AccountKDFParams::forLoginV2(facadeEmail) : AccountKDFParams::forLogin(facadeEmail);
    SymmetricKey master = kdf.deriveMasterKey(password, params);
    if (version >= 2) {
        // The Secret Key is mixed in before PasswordKeys is built. Both the key that wraps the
        // vault key and the hash returned below therefore depend on it; mixing later would leave
        // the wrap openable by the password alone.
        master = AccountCrypto::masterKeyV2(
            master, AccountSecretKey::secretPart(AccountSecretKey::parse(*secret, facadeEmail), facadeEmail));
    }
    const PasswordKeys keys{params, master};
    AccountProfile profile(params, AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), facadeAccount, 1), std::nullopt,
                           std::nullopt, 1, std::move(commitment));
    return {profile, version >= 2 ? AccountCrypto::authHashStringV2(master) : AccountCrypto::authHashString(master)};
}

TEST(FacadeConfirmMasterPassword, EachProfileAndKeyStateEndsInOneAnswerAndOnlyASoundOneSendsAProof) {
    const SymmetricKey vaultKey(Bytes(32, 0x31));
    // Computed from the same key and account that the profile wraps, so it serves both as the
    // matching stored value and as the value expected to be written when the profile has none.
    const std::string commitment = *AccountCrypto::vaultKeyCommitment(vaultKey, facadeAccount);
    const std::string secret = AccountSecretKey::generate(facadeEmail);
    struct Case {
        const char* name;
        // Runs after the profile is in the store. It can change the fakes, or edit `made`, whose
        // profile is then copied into the store again.
        std::function<void(FacadeOverFakes&, PasswordProfile&)> script;
        int version;
        std::optional<std::string> profileCommitment;
        std::string typed;
        std::string failure;      // "none": the window opened
        // Tells apart the failures found from the profile and key state alone (false) from those
        // that need the password tried first, such as a wrong password (true).
        bool derivesKeys;         // the key derivation ran
        bool writesCommitment;    // the profile got this key's commitment
        bool conflictRecorded;
    };
    const auto nothing = [](FacadeOverFakes&, PasswordProfile&) {};
    const auto holdSecret = [secret](FacadeOverFakes& f, PasswordProfile&) {
        f.secretKeys->setCurrent(secret, facadeEmail);
    };
    const std::vector<Case> cases = {
        {"version 1, committed", nothing, 1, commitment, password, "none", true, false, false},
        {"version 1, no commitment yet", nothing, 1, std::nullopt, password, "none", true, true, false},
        {"version 2 with its Secret Key", holdSecret, 2, commitment, password, "none", true, false, false},
        {"wrong password", nothing, 1, commitment, "open sesame!", authName(AuthCode::reauthFailed), true, false,
         false},
        {"another key committed", nothing, 1, std::string(64, 'e'), password,
         authName(AuthCode::reauthCommitmentConflict), true, false, true},
        {"version 2 without its Secret Key", nothing, 2, commitment, password, secretName(SecretCode::needed), false,
         false, false},
        {"version 1 with a Secret Key", holdSecret, 1, commitment, password, secretName(SecretCode::versionMismatch),
         false, false, false},
        {"only a pending Secret Key", [secret](FacadeOverFakes& f, PasswordProfile&) {
             // A pending key does not stand in for a current one: the expected answer is the same
             // "needed" as with no key at all, and nothing is derived.
             f.secretKeys->setPending(secret, facadeEmail);
         }, 2, commitment, password, secretName(SecretCode::needed), false, false, false},
        {"no master password", [](FacadeOverFakes&, PasswordProfile& p) { p.profile.protectedVaultKey.reset(); }, 1,
         commitment, password, authName(AuthCode::reauthUnavailable), false, false, false},
        {"no profile", [](FacadeOverFakes& f, PasswordProfile&) { f.profiles->profile.reset(); }, 1, commitment,
         password, authName(AuthCode::notSignedIn), false, false, false},
    };
    // Each case gets a new fixture, so counters, recorded calls and the conflict ledger start
    // empty and the checks below concern this case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FacadeOverFakes f;
        // Signing in without a vault key leaves the vault locked, which the isUnlocked check below
        // relies on.
        f.signIn();
        // The account and sign-in identifiers equal those inside the fixture's token. The purpose
        // given here is replaced by the requested one when the fake answers.
        f.auth->nextChallenge = SessionReauthChallenge{SessionReauthPurpose::sessions, facadeChallenge, facadeAccount,
                                                       facadeSignIn, Bytes(32, 9), 2000000000};
        // proveReauth returns this value as the end of the window. Left at its default of 0, the
        // end would lie at the epoch.
        f.auth->windowEnd = 2000000000;
        PasswordProfile made = passwordProfile(vaultKey, c.version, secret, c.profileCommitment);
        f.profiles->profile = made.profile;
        c.script(f, made);
        // Carries a script's edit of made.profile into the store. The condition keeps the "no
        // profile" case intact: its script empties the store, and an unconditional copy would put
        // the profile back. For "no master password" the store still has a profile, so the copy
        // without the wrapped key replaces it.
        if (f.profiles->profile) f.profiles->profile = made.profile;
        // Taken after the script has run, so the later comparison sees only what the confirmation
        // itself changed.
        const std::optional<AccountProfile> before = f.profiles->profile;

        EXPECT_EQ(failureName(f.failure(f.facade->reauth().confirmMasterPassword(c.typed))), c.failure);
        const bool opened = c.failure == "none";
        // A fatal check, because proofs[0] is read next. It also states that a failed confirmation
        // sends no proof, even when keys were derived, as with the wrong password.
        ASSERT_EQ(f.auth->proofs.size(), opened ? 1u : 0u);
        if (opened) {
            // The proof must carry the hash of the profile's own version; for version 2 this
            // differs in both the master key and the hash function used.
            EXPECT_EQ(f.auth->proofs[0].authHash, made.authHash);
        }
        // Asks for the same purpose that the challenge was given, so it is true exactly in the
        // cases that expect "none".
        EXPECT_EQ(f.run(f.facade->reauth().holdsReauthWindow(SessionReauthPurpose::sessions)), opened);
        // The password route never unlocks the vault.
        EXPECT_FALSE(f.run(f.facade->isUnlocked()));
        EXPECT_EQ(f.kdf->derivations > 0, c.derivesKeys);
        // Compares the whole list, so a second write of the same commitment would fail as well. A
        // profile that already has a commitment expects an empty list, whether it matches or
        // conflicts.
        EXPECT_EQ(f.profiles->commitmentsWritten,
                  c.writesCommitment ? std::vector<std::string>{commitment} : std::vector<std::string>{});
        if (!c.writesCommitment) {
            // Skipped when a commitment is written, because the fake store then updates its
            // profile and the two differ by design.
            EXPECT_EQ(f.profiles->profile, before);
        }
        EXPECT_EQ(f.ledger->hasConflict(facadeAccount), c.conflictRecorded);
    }

    // A session without an e-mail address has nothing to derive from.
    FacadeOverFakes f;
    // The first argument is the absent vault key and the last the absent address; 3600 only
    // repeats the default lifetime to reach the third parameter.
    f.signIn(std::nullopt, 3600, std::nullopt);
    EXPECT_EQ(failureName(f.failure(f.facade->reauth().confirmMasterPassword(password))), authName(AuthCode::notSignedIn));
    // The missing address is noticed before the profile is requested.
    EXPECT_EQ(f.profiles->fetches, 0);
}

TEST(FacadePasswordlessReauth, TheHeldKeyIsNeededAndTheDeletePurposeIsRefusedAfterThePreparation) {
    const SymmetricKey vaultKey(Bytes(32, 0x44));
    const std::string commitment = *AccountCrypto::vaultKeyCommitment(vaultKey, facadeAccount);
    {
        FacadeOverFakes f;
        f.signIn();
        f.profiles->profile = AccountProfile(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1, commitment);
        // The profile is complete enough to match, so the only thing lacking is a held vault key.
        // The zero fetches show that this is checked first.
        EXPECT_EQ(failureName(f.failure(f.facade->reauth().startKeysEmailCode())), "vault locked");
        EXPECT_EQ(f.profiles->fetches, 0);
    }
    {
        FacadeOverFakes f;
        f.signIn(vaultKey);
        f.profiles->profile = AccountProfile(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1, commitment);
        // The held key matches the commitment, so the preparation passes and the purpose itself is
        // what gets refused. The single fetch below proves that order; a refusal up front would
        // leave the count at 0.
        EXPECT_EQ(failureName(f.failure(f.facade->reauth().startPasswordlessReauth(SessionReauthPurpose::delete_))),
                  "malformed: reauth purpose opens no window");
        EXPECT_EQ(f.profiles->fetches, 1);
    }
    {
        // A profile that commits to another key is refused before the service is asked for a code.
        FacadeOverFakes f;
        f.signIn(vaultKey);
        f.profiles->profile =
            AccountProfile(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1, std::string(64, 'e'));
        EXPECT_EQ(failureName(f.failure(f.facade->reauth().startKeysEmailCode())),
                  authName(AuthCode::reauthCommitmentConflict));
        // The conflict is kept in the ledger as well as thrown, so it can be seen after the failed
        // call.
        EXPECT_TRUE(f.ledger->hasConflict(facadeAccount));
    }
}

TEST(FacadeReauthFailureKind, EachFailureHasItsLogText) {
    // Takes its argument by value with its concrete type, so the exception pointer holds the real
    // class and can be caught as such.
    const auto e = [](auto error) { return std::make_exception_ptr(error); };
    // The texts are compared exactly, including the mix of spaces and underscores. An error
    // without a text of its own, such as not being signed in or a plain runtime_error, ends as
    // "other".
    const std::vector<std::pair<std::exception_ptr, std::string>> cases = {
        {e(AccountAuthError::server(503, std::nullopt)), "server 503"},
        {e(AccountAuthError::make(AuthCode::rateLimited)), "rate"},
        {e(AccountAuthError::make(AuthCode::codeExpiredOrInvalid)), "invalid_code"},
        {e(AccountAuthError::make(AuthCode::reauthRequired)), "reauth_required"},
        {e(AccountAuthError::make(AuthCode::reauthFailed)), "reauth_failed"},
        {e(AccountAuthError::make(AuthCode::reauthCommitmentMissing)), "commitment_missing"},
        {e(AccountAuthError::make(AuthCode::reauthUnavailable)), "reauth_unavailable"},
        {e(AccountAuthError::make(AuthCode::reauthCommitmentConflict)), "commitment conflict"},
        {e(AccountAuthError::make(AuthCode::reauthPasswordRequired)), "password_required"},
        {e(AccountAuthError::make(AuthCode::sessionEnded)), "session ended"},
        {e(AccountAuthError::notSignedIn()), "other"},
        {e(NetworkEgressError(NetworkEgressError::Kind::timedOut)), std::string("network ") + NetworkEgressError::kindName(NetworkEgressError::Kind::timedOut)},
        {e(std::runtime_error("anything")), "other"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(AccountReauthFlow::reauthFailureKind(error), text);

    // Only a commitment conflict stops a recovery flow.
    const auto attempt = [](std::exception_ptr error) { return AccountRecoveryFlow::KeysWindowAttempt{error}; };
    EXPECT_NO_THROW(attempt(nullptr).throwIfCommitmentConflict());
    EXPECT_NO_THROW(attempt(e(AccountAuthError::make(AuthCode::reauthFailed))).throwIfCommitmentConflict());
    EXPECT_NO_THROW(attempt(e(std::runtime_error("x"))).throwIfCommitmentConflict());
    // Written as try and catch so that the code of the exception can be checked too. ADD_FAILURE
    // covers the path where nothing is thrown.
    try {
        attempt(e(AccountAuthError::make(AuthCode::reauthCommitmentConflict))).throwIfCommitmentConflict();
        ADD_FAILURE() << "a commitment conflict did not stop the flow";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AuthCode::reauthCommitmentConflict);
    }
}

} // namespace
} // namespace velmora
