// Account creation: the signed-in account, which has no vault yet, becomes a master-password
// account; an account whose vault an earlier attempt already stored is opened and finished.
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

SecureBytes creationKeyBytes(const SymmetricKey& key) {
    return key.withUnsafeBytes([](std::span<const std::uint8_t> bytes) { return SecureBytes(bytes); });
}

} // namespace

// Branches on whether the service already has a profile row for the account. Without one, the
// password is set, the vault is stored, the Secret Key is promoted and the vault key is held, in
// that order. With one, the master password is tried against the stored vault with the Secret Key
// candidates, and what the earlier attempt left undone is completed. A stop before the row is
// stored leads the next call into the first branch again, a stop after it into the second.
Task<AccountCreationOutcome> AccountEnrollment::createAccountAfterEmailVerification(std::string masterPassword,
                                                                                    std::string expectedEmail) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    // The turn is taken before the identity and the row are read and stays in scope to the end, so
    // the re-keying and the kit replacement further down run under it.
    auto waiting = deps_.sessions->beginKeyChange();
    const AccountSessionManager::KeyChangeTurn turn = co_await std::move(waiting);
    co_await resumeOn(queue_);

    auto identifying = deps_.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(queue_);
    const std::string email = Text::trimmingSpacesAndNewlines(identity.email.value_or(""));
    if (email.empty()) throw AccountCryptoError(AccountCryptoError::Code::emailUnavailable);
    const std::string expected = Text::trimmingSpacesAndNewlines(expectedEmail);
    // The addresses are compared through their login salts, so two spellings that give the same
    // salt count as one account. A mismatch means the session belongs to another address than the
    // caller expects, and it stops before anything is changed.
    if (expected.empty() || AccountCrypto::loginSalt(expected) != AccountCrypto::loginSalt(email)) {
        throw AccountAuthError::notSignedIn();
    }
    const std::string& userID = identity.userID;
    const std::string& accessToken = identity.accessToken;

    auto fetching = deps_.profiles->fetch(userID, accessToken);
    const std::optional<AccountProfile> row = co_await std::move(fetching);
    co_await resumeOn(queue_);

    if (!row) {
        // --- a new account ---
        const std::string secretKey = secretKeyCustody_->pendingSecretKey(email);
        PasswordKeys keys = deriveMasterV2(email, masterPassword, secretKey);
        // The password goes in before the row. If storing the row then fails, the next attempt
        // finds no row and repeats this step, where setGoTruePassword accepts a password that is
        // already set.
        auto settingPassword = setGoTruePassword(AccountCrypto::authHashStringV2(keys.masterKey), userID);
        co_await std::move(settingPassword);
        auto enrolling = enrollWithoutHolding(std::move(keys), userID, accessToken);
        EnrolledVault vault = co_await std::move(enrolling);
        co_await resumeOn(queue_);
        // From here nothing fails: the vault exists, and its Recovery Key must reach the kit.
        auto promoting = secretKeyCustody_->promotePendingSecretKey(email);
        // Until this completes the key stays pending, and a pending key that opens a stored vault
        // is how the resumed branch recognises a creation that was cut short.
        co_await std::move(promoting);
        co_await resumeOn(queue_);
        auto recordingTerms = recordAccountTermsAcceptance(accessToken);
        co_await std::move(recordingTerms);
        auto holding = holdNewVaultKey(std::move(vault.vaultKey), userID);
        co_await std::move(holding);
        co_return AccountCreationOutcome::created(std::move(vault.recoveryKey), secretKey);
    }

    // --- a resumed account ---
    if (!row->protectedVaultKey) throw AccountProfileError::alreadyExists();
    const SecretKeyProfileFacts facts{row->isPasswordless(), row->kdfParams};
    const auto candidates = secretKeyCustody_->secretKeyCandidates(email, facts);
    std::optional<PasswordKeys> winning;
    std::optional<SymmetricKey> vaultKey;
    std::optional<std::string> winningSecretKey;
    bool winningWasPending = false;
    // Candidates are tried in the order given, and the first that opens the wrap wins. An empty
    // candidate stands for a vault without a Secret Key and uses the password-only derivation. If
    // a first, non-pending key fails and a second, pending one opens the wrap, winningWasPending
    // ends up true and winningSecretKey holds the second.
    for (const auto& [candidate, pending] : candidates) {
        PasswordKeys keys = candidate ? deriveMasterV2(email, masterPassword, *candidate)
                                      : deriveMaster(email, masterPassword);
        try {
            vaultKey = AccountCrypto::unwrapVaultKey(*row->protectedVaultKey, keys.kek(), userID);
        } catch (const AccountCryptoError& failure) {
            // A wrap that opens to the wrong size is a damaged profile, not a wrong key.
            if (failure.code() != AccountCryptoError::Code::unwrapFailed) throw;
            continue;
        }
        winning = std::move(keys);
        winningSecretKey = candidate;
        winningWasPending = pending;
        break;
    }
    // Another computer's vault (its Secret Key is not here) or a wrong password.
    if (!winning) throw AccountProfileError::alreadyExists();

    // The login hash has to match the derivation that opened the vault: parameters of version 2 or
    // later use the V2 form, version 1 the other one.
    const std::string authHash = winning->params.version >= 2 ? AccountCrypto::authHashStringV2(winning->masterKey)
                                                              : AccountCrypto::authHashString(winning->masterKey);
    winning.reset();
    auto settingPassword = setGoTruePassword(authHash, userID);
    co_await std::move(settingPassword);
    if (winningWasPending) {
        auto promoting = secretKeyCustody_->promotePendingSecretKey(email);
        co_await std::move(promoting);
        co_await resumeOn(queue_);
    }
    std::optional<std::string> newSecretKey;
    // No winning Secret Key means the password alone opened the vault, so a move to version 2 is
    // tried here. newSecretKey stays empty when that fails, and the creation still goes on.
    if (!winningSecretKey) {
        auto upgrading = upgradeResumedVault(email, masterPassword);
        newSecretKey = co_await std::move(upgrading);
    }
    // Passed without a move, since the commitment below is computed from the same key.
    auto holding = holdVaultKey(*vaultKey, userID);
    co_await std::move(holding);
    co_await resumeOn(queue_);
    if (auto commitment = AccountCrypto::vaultKeyCommitment(*vaultKey, userID)) {
        auto recording = AccountCommitmentRecorder::recordCommitment(std::move(*commitment), userID, row->vaultKeyCommitment, accessToken,
                                          deps_.profiles, deps_.commitmentLedger, deps_.sessions);
        co_await std::move(recording);
        co_await resumeOn(queue_);
    } else {
        logger_.error("Account key commitment not recorded: the Vault Key is not 256 bits");
    }
    devices_->scheduleDeviceRegistration(userID);
    auto recordingTerms = recordAccountTermsAcceptance(accessToken);
    co_await std::move(recordingTerms);

    // Only this computer's own unfinished creation leaves the vault opening with the pending
    // Secret Key: that attempt stored the row but never returned, so the Recovery Key in the row
    // reached no Emergency Kit. A vault whose only Recovery Key nobody has is one forgotten
    // password away from lost: replace it now, while the password is at hand.
    if (winningWasPending && winningSecretKey) {
        auto replacing = replaceUnseenRecoveryKey(*winningSecretKey, masterPassword);
        co_return co_await std::move(replacing);
    }
    // Set only by a successful upgrade, so this outcome hands the caller the Secret Key the vault
    // now needs; after a failed upgrade the plain outcome is returned.
    if (newSecretKey) co_return AccountCreationOutcome::alreadySetUpWithNewSecretKey(std::move(*newSecretKey));
    co_return AccountCreationOutcome::alreadySetUp();
}

// Runs the kit regeneration with the Secret Key and password that just opened the vault. A failure
// is returned inside the outcome, not thrown, because the account itself is already set up; the
// caller learns that a kit is still owed.
Task<AccountCreationOutcome> AccountEnrollment::replaceUnseenRecoveryKey(std::string secretKey,
                                                                         std::string masterPassword) {
    co_await resumeOn(queue_);
    std::exception_ptr failure;
    try {
        // secretKey is not moved here because the failure path below still has to return it; the
        // password is not needed again.
        auto regenerating = performEmergencyKitRegeneration(secretKey, std::move(masterPassword), {});
        RegeneratedEmergencyKit kit = co_await std::move(regenerating);
        co_await resumeOn(queue_);
        logger_.notice("Resumed account creation: the unseen Recovery Key was replaced");
        co_return AccountCreationOutcome::resumedWithNewEmergencyKit(std::move(kit));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(queue_);
    logger_.error("Resumed account creation: the unseen Recovery Key was not replaced: {}",
                  {pub(reauthFailureKind(failure) != "other" ? reauthFailureKind(failure)
                                                              : AccountCommitmentRecorder::commitmentFailure(failure))});
    co_return AccountCreationOutcome::resumedEmergencyKitOwed(std::move(secretKey), failure);
}

// Gives the service the derived hash, not the master password itself. Errors other than
// passwordUnchanged go up and stop the creation.
Task<void> AccountEnrollment::setGoTruePassword(std::string authHash, std::string userID) {
    co_await resumeOn(queue_);
    try {
        auto updating = deps_.sessions->updatePassword(std::move(authHash), std::nullopt, std::move(userID));
        co_await std::move(updating);
    } catch (const AccountAuthError& failure) {
        // A resumed creation finds the password already set.
        if (failure.code() != AccountAuthError::Code::passwordUnchanged) throw;
    }
    co_await resumeOn(queue_);
}

// Wraps one fresh vault key twice, under the password's key and under a key derived from a fresh
// Recovery Key, so either can open the vault. The vault key is returned and not yet held by the
// session, which lets the caller promote the Secret Key first. The Recovery Key is created here
// and the row gets only wraps, so the returned bytes are the caller's one source for the kit.
Task<AccountEnrollment::EnrolledVault> AccountEnrollment::enrollWithoutHolding(PasswordKeys keys, std::string userID,
                                                                               std::string accessToken) {
    co_await resumeOn(queue_);
    SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    const AccountCrypto::WrappedKey passwordWrap = AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), userID, 1);
    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
    const AccountCrypto::WrappedKey recoveryWrap =
        AccountCrypto::wrapVaultKey(vaultKey, AccountCrypto::deriveRecoveryKEK(recoveryKey), userID, 1);
    const std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(vaultKey, userID);
    AccountProfile profile(keys.params, passwordWrap, recoveryWrap, std::nullopt, 1, commitment, false, std::nullopt,
                           false);

    auto inserting = deps_.profiles->insert(std::move(profile), userID, accessToken);
    co_await std::move(inserting);
    co_await resumeOn(queue_);
    if (!commitment) {
        logger_.error("Account key commitment not recorded: the Vault Key is not 256 bits");
    } else if (deps_.commitmentLedger) {
        // Written only after the insert has returned, so the ledger does not call confirmed a
        // commitment the service refused.
        deps_.commitmentLedger->recordConfirmed(userID, *commitment);
    }
    co_return EnrolledVault{creationKeyBytes(recoveryKey), std::move(vaultKey)};
}

Task<std::optional<std::string>> AccountEnrollment::upgradeResumedVault(std::string email, std::string password) {
    co_await resumeOn(queue_);
    // The password change's own upgrade, with the same password as current and new; the caller
    // holds the key-change turn. A failure leaves the version-1 vault, which opens as it did.
    std::exception_ptr failure;
    try {
        auto rekeying = rekey_->rekeyPassword(std::move(email), password, password, true);
        co_return co_await std::move(rekeying);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(queue_);
    logger_.error("Resumed version 1 vault not moved to version 2: {}", {pub(exceptionTypeName(failure))});
    co_return std::nullopt;
}

Task<void> AccountEnrollment::recordAccountTermsAcceptance(std::string accessToken) {
    co_await resumeOn(queue_);
    // The local record is made first and does not depend on the service, so it stands even when
    // the call below fails. That failure is only logged, so it cannot stop the creation.
    if (deps_.termsAcceptanceStore) deps_.termsAcceptanceStore->recordAccepted(TermsAcceptance::currentTermsDate);
    std::exception_ptr failure;
    try {
        auto recording = deps_.profiles->recordTermsAcceptance(TermsAcceptance::currentTermsDate, std::move(accessToken));
        co_await std::move(recording);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (failure) logger_.error("Terms acceptance record failed: {}", {pub(AccountCommitmentRecorder::commitmentFailure(failure))});
}

Task<void> AccountEnrollment::holdNewVaultKey(SymmetricKey vaultKey, std::string userID) {
    co_await resumeOn(queue_);
    auto holding = deps_.sessions->holdVaultKey(std::move(vaultKey), userID);
    const bool held = co_await std::move(holding);
    co_await resumeOn(queue_);
    // Refused: another account signed in meanwhile. The vault exists all the same.
    if (!held) co_return;
    // The exchange empties the hook before it runs, so one assignment runs at most once, even if
    // another creation gets here while it is awaited. After a refusal above, the hook stays in
    // place and no registration is scheduled.
    if (auto action = std::exchange(afterHoldingVaultKey_, nullptr)) {
        auto running = action();
        co_await std::move(running);
        co_await resumeOn(queue_);
    }
    devices_->scheduleDeviceRegistration(userID);
}

} // namespace velmora
