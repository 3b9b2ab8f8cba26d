// Account creation: the signed-in account, which has no vault yet, becomes a master-password
// account; an account whose vault an earlier attempt already stored is opened and finished.
#include "core/account/enrollment/AccountCreationFlow.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountFlowErrors.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"
#include "core/account/enrollment/AccountDevicesFlow.hpp"
#include "core/account/enrollment/AccountReauthFlow.hpp"
#include "core/account/enrollment/AccountRekeyFlow.hpp"
#include "core/account/enrollment/EnrollmentContext.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// A copy of the key's bytes, for the wraps and the kit that carry it.
SecureBytes keyBytes(const SymmetricKey& key) {
    return key.withUnsafeBytes([](std::span<const std::uint8_t> bytes) { return SecureBytes(bytes); });
}

} // namespace

// The profile row decides the path. Without a row, the password is set, a new vault is stored and
// the pending Secret Key is promoted. With a row that has a password wrap, each candidate Secret
// Key is tried until one opens it, and the steps that an earlier attempt may have left undone are
// carried out again. A row without a password wrap, or one that no candidate opens, ends in
// alreadyExists, before the password at the service is touched.
Task<AccountCreationOutcome> AccountCreationFlow::createAccountAfterEmailVerification(std::string masterPassword,
                                                                                      std::string expectedEmail) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto waiting = context_.deps.sessions->beginKeyChange();
    // The turn lives in this frame until the coroutine ends, so it covers all the steps below.
    // That is why the resumed path reaches performEmergencyKitRegeneration directly:
    // regenerateEmergencyKit would ask for a second turn while this one is still held.
    const AccountSessionManager::KeyChangeTurn turn = co_await std::move(waiting);
    // The awaited task may finish on another executor, so the coroutine goes back to the queue
    // before it uses the shared context again. The same step follows the other waits for this
    // reason.
    co_await resumeOn(context_.queue);

    auto identifying = context_.deps.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(context_.queue);
    const std::string email = Text::trimmingSpacesAndNewlines(identity.email.value_or(""));
    if (email.empty()) throw AccountCryptoError(AccountCryptoError::Code::emailUnavailable);
    const std::string expected = Text::trimmingSpacesAndNewlines(expectedEmail);
    // The addresses are compared by their login salts, not by their text, so two spellings that
    // give the same salt count as one address. The check stops a password typed for one account
    // from being set on another that is signed in now. An empty expected address is refused as
    // well.
    if (expected.empty() || AccountCrypto::loginSalt(expected) != AccountCrypto::loginSalt(email)) {
        throw AccountAuthError::notSignedIn();
    }
    const std::string& userID = identity.userID;
    const std::string& accessToken = identity.accessToken;

    auto fetching = context_.deps.profiles->fetch(userID, accessToken);
    const std::optional<AccountProfile> row = co_await std::move(fetching);
    co_await resumeOn(context_.queue);

    if (!row) {
        // --- a new account ---
        const std::string secretKey = context_.secretKeyCustody->pendingSecretKey(email);
        PasswordKeys keys = context_.deriveMasterV2(email, masterPassword, secretKey);
        // The password is set before the row is stored. If the run stops between the two, there is
        // still no row, so the next attempt takes this branch again, and setGoTruePassword accepts
        // an answer that the password is unchanged.
        auto settingPassword = setGoTruePassword(AccountCrypto::authHashStringV2(keys.masterKey), userID);
        co_await std::move(settingPassword);
        auto enrolling = enrollWithoutHolding(std::move(keys), userID, accessToken);
        EnrolledVault vault = co_await std::move(enrolling);
        co_await resumeOn(context_.queue);
        // From here nothing fails: the vault exists, and its Recovery Key must reach the kit.
        auto promoting = context_.secretKeyCustody->promotePendingSecretKey(email);
        // The Secret Key stays pending until the row is stored. If the insert lands but its answer
        // is lost, the key is still marked as pending, and that mark is how the resumed path below
        // recognises this computer's own unfinished creation.
        co_await std::move(promoting);
        co_await resumeOn(context_.queue);
        auto recordingTerms = recordAccountTermsAcceptance(accessToken);
        co_await std::move(recordingTerms);
        auto holding = holdNewVaultKey(std::move(vault.vaultKey), userID);
        co_await std::move(holding);
        co_return AccountCreationOutcome::created(std::move(vault.recoveryKey), secretKey);
    }

    // --- a resumed account ---
    if (!row->protectedVaultKey) throw AccountProfileError::alreadyExists();
    const SecretKeyProfileFacts facts{row->isPasswordless(), row->kdfParams};
    const auto candidates = context_.secretKeyCustody->secretKeyCandidates(email, facts);
    std::optional<PasswordKeys> winning;
    std::optional<SymmetricKey> vaultKey;
    std::optional<std::string> winningSecretKey;
    bool winningWasPending = false;
    for (const auto& [candidate, pending] : candidates) {
        // A candidate without a Secret Key stands for a version 1 vault, whose keys come from the
        // address and the password alone.
        PasswordKeys keys = candidate ? context_.deriveMasterV2(email, masterPassword, *candidate)
                                      : context_.deriveMaster(email, masterPassword);
        try {
            // Opening the wrap is the test of password and Secret Key together. With two
            // candidates, say a current key that fails and a pending one that opens, the loop goes
            // on after the first and leaves with winningWasPending true.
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

    // The hash has to match the version of the keys that opened the vault: version 1 keys give the
    // older form, version 2 keys the V2 form. It is taken before the reset below, which lets the
    // password keys go before the waits on the service begin.
    const std::string authHash = winning->params.version >= 2 ? AccountCrypto::authHashStringV2(winning->masterKey)
                                                              : AccountCrypto::authHashString(winning->masterKey);
    winning.reset();
    auto settingPassword = setGoTruePassword(authHash, userID);
    co_await std::move(settingPassword);
    if (winningWasPending) {
        auto promoting = context_.secretKeyCustody->promotePendingSecretKey(email);
        co_await std::move(promoting);
        co_await resumeOn(context_.queue);
    }
    std::optional<std::string> newSecretKey;
    // No Secret Key here means that the version 1 keys opened the vault. The upgrade is a password
    // change that takes this password as the current one, so it comes after setGoTruePassword. If
    // it fails, newSecretKey stays empty and the account is still finished as version 1.
    if (!winningSecretKey) {
        auto upgrading = upgradeResumedVault(email, masterPassword);
        newSecretKey = co_await std::move(upgrading);
    }
    auto holding = context_.holdVaultKey(*vaultKey, userID);
    co_await std::move(holding);
    co_await resumeOn(context_.queue);
    // The commitment passed on is the one in the row read at the start, so the recorder can tell a
    // profile that has none from one that holds a different value.
    auto recordingCommitment =
        context_.recordOpenedVaultCommitment(*vaultKey, userID, row->vaultKeyCommitment, accessToken);
    co_await std::move(recordingCommitment);
    devices_.scheduleDeviceRegistration(userID);
    auto recordingTerms = recordAccountTermsAcceptance(accessToken);
    co_await std::move(recordingTerms);

    // Only this computer's own unfinished creation leaves the vault opening with the pending
    // Secret Key: that attempt stored the row but never returned, so the Recovery Key in the row
    // reached no Emergency Kit. A vault whose only Recovery Key nobody has is one forgotten
    // password away from lost: replace it now, while the password is at hand.
    if (winningWasPending && winningSecretKey) {
        // This has to come after holdVaultKey, because the regeneration takes the vault key from
        // the session and throws when none is held. It cannot hide a new Secret Key from the
        // caller: an upgrade happens only without a winning Secret Key, and this branch needs one.
        auto replacing = replaceUnseenRecoveryKey(*winningSecretKey, masterPassword);
        co_return co_await std::move(replacing);
    }
    // After an upgrade the vault needs the new Secret Key to open with the password, so it goes
    // back to the caller and is not merely stored.
    if (newSecretKey) co_return AccountCreationOutcome::alreadySetUpWithNewSecretKey(std::move(*newSecretKey));
    co_return AccountCreationOutcome::alreadySetUp();
}

// The account is already usable when this runs, so a failed replacement does not fail the
// creation. It becomes an outcome that says the kit is still owed and carries the Secret Key and
// the failure. The cancellation token passed on is a default one, not a caller's.
Task<AccountCreationOutcome> AccountCreationFlow::replaceUnseenRecoveryKey(std::string secretKey,
                                                                           std::string masterPassword) {
    co_await resumeOn(context_.queue);
    std::exception_ptr failure;
    try {
        auto regenerating = performEmergencyKitRegeneration(secretKey, std::move(masterPassword), {});
        RegeneratedEmergencyKit kit = co_await std::move(regenerating);
        co_await resumeOn(context_.queue);
        context_.logger.notice("Resumed account creation: the unseen Recovery Key was replaced");
        co_return AccountCreationOutcome::resumedWithNewEmergencyKit(std::move(kit));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    // The re-authentication names are tried first. Only when they say "other" does the commitment
    // recorder's naming apply, so a refused proof and a lost network connection both get a telling
    // word in the log.
    context_.logger.error("Resumed account creation: the unseen Recovery Key was not replaced: {}",
                          {pub(AccountReauthFlow::reauthFailureKind(failure) != "other"
                                   ? AccountReauthFlow::reauthFailureKind(failure)
                                   : AccountCommitmentRecorder::commitmentFailure(failure))});
    co_return AccountCreationOutcome::resumedEmergencyKitOwed(std::move(secretKey), failure);
}

// The user identifier goes along with the new hash so that the session can tell whose password is
// meant. Failures other than an unchanged password pass to the caller, which has not yet stored or
// changed the profile row in this run.
Task<void> AccountCreationFlow::setGoTruePassword(std::string authHash, std::string userID) {
    co_await resumeOn(context_.queue);
    try {
        auto updating = context_.deps.sessions->updatePassword(std::move(authHash), std::nullopt, std::move(userID));
        co_await std::move(updating);
    } catch (const AccountAuthError& failure) {
        // A resumed creation finds the password already set.
        if (failure.code() != AccountAuthError::Code::passwordUnchanged) throw;
    }
    co_await resumeOn(context_.queue);
}

// One vault key is wrapped twice, under the password's key and under the Recovery Key's, so either
// opens the vault. The Recovery Key itself is not stored in the profile: it exists only in the
// returned value, and losing that loses the key. If the insert throws, the ledger has not been
// touched. The vault key is returned unheld, so that the caller can promote the Secret Key first.
Task<AccountCreationFlow::EnrolledVault> AccountCreationFlow::enrollWithoutHolding(PasswordKeys keys,
                                                                                   std::string userID,
                                                                                   std::string accessToken) {
    co_await resumeOn(context_.queue);
    SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    const AccountCrypto::WrappedKey passwordWrap = AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), userID, 1);
    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
    const AccountCrypto::WrappedKey recoveryWrap =
        AccountCrypto::wrapVaultKey(vaultKey, AccountCrypto::deriveRecoveryKEK(recoveryKey), userID, 1);
    const std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(vaultKey, userID);
    AccountProfile profile(keys.params, passwordWrap, recoveryWrap, std::nullopt, 1, commitment, false, std::nullopt,
                           false);

    auto inserting = context_.deps.profiles->insert(std::move(profile), userID, accessToken);
    co_await std::move(inserting);
    co_await resumeOn(context_.queue);
    if (!commitment) {
        context_.logger.error("Account key commitment not recorded: the Vault Key is not 256 bits");
    } else if (context_.deps.commitmentLedger) {
        context_.deps.commitmentLedger->recordConfirmed(userID, *commitment);
    }
    co_return EnrolledVault{keyBytes(recoveryKey), std::move(vaultKey)};
}

Task<std::optional<std::string>> AccountCreationFlow::upgradeResumedVault(std::string email, std::string password) {
    co_await resumeOn(context_.queue);
    // The password change's own upgrade, with the same password as current and new; the caller
    // holds the key-change turn. A failure leaves the version-1 vault, which opens as it did.
    std::exception_ptr failure;
    try {
        auto rekeying = rekey_.rekeyPassword(std::move(email), password, password, true);
        co_return co_await std::move(rekeying);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    context_.logger.error("Resumed version 1 vault not moved to version 2: {}", {pub(exceptionTypeName(failure))});
    co_return std::nullopt;
}

// The local record comes first, so it stands even when the service cannot be reached. A failure at
// the service is only logged: by the time this is called the vault exists, and a missing terms
// record must not keep its keys from the caller.
Task<void> AccountCreationFlow::recordAccountTermsAcceptance(std::string accessToken) {
    co_await resumeOn(context_.queue);
    if (context_.deps.termsAcceptanceStore)
        context_.deps.termsAcceptanceStore->recordAccepted(TermsAcceptance::currentTermsDate);
    std::exception_ptr failure;
    try {
        auto recording =
            context_.deps.profiles->recordTermsAcceptance(TermsAcceptance::currentTermsDate, std::move(accessToken));
        co_await std::move(recording);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (failure)
        context_.logger.error("Terms acceptance record failed: {}",
                              {pub(AccountCommitmentRecorder::commitmentFailure(failure))});
}

Task<void> AccountCreationFlow::holdNewVaultKey(SymmetricKey vaultKey, std::string userID) {
    co_await resumeOn(context_.queue);
    auto holding = context_.deps.sessions->holdVaultKey(std::move(vaultKey), userID);
    const bool held = co_await std::move(holding);
    co_await resumeOn(context_.queue);
    // Refused: another account signed in meanwhile. The vault exists all the same.
    if (!held) co_return;
    // The action is taken out of the context and replaced by null before it runs, so it runs at
    // most once, even if another hold happens while this one waits. After a refused hold it stays
    // in place, and no device is registered.
    if (auto action = std::exchange(context_.afterHoldingVaultKey, nullptr)) {
        auto running = action();
        co_await std::move(running);
        co_await resumeOn(context_.queue);
    }
    devices_.scheduleDeviceRegistration(userID);
}

// The passwordless vault: a new vault key protected only by a new Recovery Key, stored in a
// profile row without password columns, and held.

Task<SecureBytes> AccountCreationFlow::enrollPasswordless() {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto waiting = context_.deps.sessions->beginKeyChange();
    const AccountSessionManager::KeyChangeTurn turn = co_await std::move(waiting);
    co_await resumeOn(context_.queue);
    auto identifying = context_.deps.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(context_.queue);
    auto fetching = context_.deps.profiles->fetch(identity.userID, identity.accessToken);
    const std::optional<AccountProfile> row = co_await std::move(fetching);
    co_await resumeOn(context_.queue);
    // Any existing row is refused here, even one that an earlier attempt of this computer stored;
    // there is no resumed path as in the password flow. A lost answer is dealt with only inside
    // mintPasswordlessVault, while the new Recovery Key is still in memory.
    if (row) throw AccountCryptoError::malformed("account already enrolled");
    auto minting = mintPasswordlessVault(identity.userID, identity.accessToken);
    co_return co_await std::move(minting);
}

// The recovery wrap is the only wrap in the row, so the returned Recovery Key is what opens this
// vault from the profile. The caller must hold the key-change turn and have checked that there is
// no row. The key derived from the Recovery Key is kept in a local because the read-back after a
// failed insert needs it again.
Task<SecureBytes> AccountCreationFlow::mintPasswordlessVault(std::string uid, std::string token) {
    co_await resumeOn(context_.queue);
    SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
    const SymmetricKey recoveryKEK = AccountCrypto::deriveRecoveryKEK(recoveryKey);
    const AccountCrypto::WrappedKey recoveryWrap = AccountCrypto::wrapVaultKey(vaultKey, recoveryKEK, uid, 1);
    const std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(vaultKey, uid);
    AccountProfile profile(std::nullopt, std::nullopt, recoveryWrap, std::nullopt, 1, commitment, false, std::nullopt,
                           false);

    std::exception_ptr insertError;
    try {
        auto inserting = context_.deps.profiles->insert(std::move(profile), uid, token);
        co_await std::move(inserting);
    } catch (...) {
        // The error is kept, not handled here, because the read-back needs co_await, which a catch
        // handler does not allow.
        insertError = std::current_exception();
    }
    co_await resumeOn(context_.queue);

    if (!insertError) {
        if (!commitment) {
            context_.logger.error("Account key commitment not recorded: the Vault Key is not 256 bits");
        } else if (context_.deps.commitmentLedger) {
            context_.deps.commitmentLedger->recordConfirmed(uid, *commitment);
        }
    } else {
        // The service may have stored this very row while its answer was lost: only a row whose
        // recovery wrap opens to this vault key counts as ours.
        std::optional<AccountProfile> stored;
        bool readFailed = false;
        try {
            auto fetching = context_.deps.profiles->fetch(uid, token);
            stored = co_await std::move(fetching);
        } catch (...) {
            context_.logger.error(
                "The profile could not be read back after its insert failed ({}); the insert's failure "
                "stands",
                {pub(currentExceptionTypeName())});
            readFailed = true;
        }
        co_await resumeOn(context_.queue);
        // When the read-back settles nothing, the caller gets the insert's error, not the read's,
        // since the insert is what failed.
        if (readFailed || !stored || !stored->protectedVaultKeyRecovery) std::rethrow_exception(insertError);
        bool ours = false;
        try {
            // A row that another computer stored first was wrapped under a different Recovery Key,
            // so the unwrap throws and ours stays false. Taking such a row for this one would hand
            // out a Recovery Key that does not open the stored vault.
            ours = EnrollmentContext::sameKey(
                AccountCrypto::unwrapVaultKey(*stored->protectedVaultKeyRecovery, recoveryKEK, uid), vaultKey);
        } catch (const AccountCryptoError&) {
            ours = false;
        }
        if (!ours) std::rethrow_exception(insertError);
        if (!commitment) {
            context_.logger.error("Account key commitment not recorded: the Vault Key is not 256 bits");
        } else {
            // The row was read back, so its commitment is known and goes along: an equal value is
            // confirmed, and a missing one is written to the service.
            auto recording = AccountCommitmentRecorder::recordCommitment(
                *commitment, uid, stored->vaultKeyCommitment, token, context_.deps.profiles,
                context_.deps.commitmentLedger, context_.deps.sessions);
            co_await std::move(recording);
            co_await resumeOn(context_.queue);
        }
    }

    auto recordingTerms = recordAccountTermsAcceptance(token);
    co_await std::move(recordingTerms);
    SecureBytes recoveryBytes = keyBytes(recoveryKey);
    // Also after a refused hold: the vault exists, and its Recovery Key must reach the kit.
    auto holding = holdNewVaultKey(std::move(vaultKey), uid);
    co_await std::move(holding);
    co_return recoveryBytes;
}

// The Emergency Kit regeneration: a new Recovery Key replaces the profile's recovery wrap, which
// makes the previous kit's Recovery Key useless.

namespace {

// The master password, proven: the hash the service knows it by and the vault key it opens.
struct KitPasswordProof {
    // Sent to the service as the proof that opens a "keys" window; it is not used for opening
    // anything on this computer.
    std::string authHash;
    // Opened from the profile's password wrap and already found equal to the held key when the
    // proof is built.
    SymmetricKey vaultKey;
};

// What the refused recovery-wrap write means; none: look at what the profile holds.
enum class KitWriteFailure { reauthRequired, definite, unclear };

// Only two profile errors count as final. A lost connection or a server status, such as 500, is
// unclear, because the new wrap may have been stored before the answer went wrong; the caller then
// reads the profile. The error must not be null.
KitWriteFailure kitWriteFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& failure) {
        if (failure.code() == AccountAuthError::Code::reauthRequired) return KitWriteFailure::reauthRequired;
        return KitWriteFailure::unclear;
    } catch (const AccountProfileError& failure) {
        using Code = AccountProfileError::Code;
        if (failure.code() == Code::noRowMatched || failure.code() == Code::writeNotConfirmed) {
            return KitWriteFailure::definite;
        }
        return KitWriteFailure::unclear;
    } catch (...) {
        return KitWriteFailure::unclear;
    }
}

} // namespace

// Takes the key-change turn and holds it until the regeneration is done. A flow that already has
// the turn, such as a resumed creation, calls performEmergencyKitRegeneration instead.
Task<RegeneratedEmergencyKit> AccountCreationFlow::regenerateEmergencyKit(std::optional<std::string> provenSecretKey,
                                                                          std::optional<std::string> masterPassword,
                                                                          CancellationToken cancellation) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto waiting = context_.deps.sessions->beginKeyChange();
    const AccountSessionManager::KeyChangeTurn turn = co_await std::move(waiting);
    co_await resumeOn(context_.queue);
    auto regenerating =
        performEmergencyKitRegeneration(std::move(provenSecretKey), std::move(masterPassword), cancellation);
    co_return co_await std::move(regenerating);
}

// Wraps the held vault key under a fresh Recovery Key and replaces only the recovery wrap in the
// profile. The vault key and the password wrap stay as they are, so the password keeps working. A
// kit is returned only when the write was acknowledged or the profile, read back, proves to hold
// the new wrap. The caller must hold the key-change turn.
Task<RegeneratedEmergencyKit> AccountCreationFlow::performEmergencyKitRegeneration(
    std::optional<std::string> provenSecretKey, std::optional<std::string> masterPassword,
    CancellationToken cancellation) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto reading = context_.deps.sessions->vaultKey();
    const std::optional<SymmetricKey> anyHeld = co_await std::move(reading);
    co_await resumeOn(context_.queue);
    if (!anyHeld) throw AccountCryptoError::unwrapFailed();
    auto identifying = context_.deps.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(context_.queue);
    const std::string& userID = identity.userID;
    // The key is looked up again, now by user. The first read named no account, and another one
    // may have signed in during the waits; its identity must not be paired with the earlier
    // account's key.
    const std::optional<SymmetricKey> held = context_.deps.sessions->vaultKey(userID);
    if (!held) throw AccountCryptoError::unwrapFailed();
    auto fetching = context_.deps.profiles->fetch(userID, identity.accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(context_.queue);
    if (!profile) throw AccountAuthError::notSignedIn();

    const SecretKeyProfileFacts facts{profile->isPasswordless(), profile->kdfParams};
    const std::optional<std::string> kitSecretKey =
        context_.secretKeyCustody->kitSecretKey(facts, identity.email, provenSecretKey);

    std::optional<KitPasswordProof> proof;
    // Without a password no proof is made, and the write below goes ahead on whatever window is
    // already open. If there is none, the service's refusal comes back to the caller as
    // reauthRequired.
    if (masterPassword) {
        if (!identity.email) throw AccountAuthError::notSignedIn();
        if (!profile->protectedVaultKey) throw AccountAuthError::make(AccountAuthError::Code::reauthUnavailable);
        const std::string& email = *identity.email;
        const std::optional<std::string> stored = context_.deps.secretKeys->current(email);
        std::optional<PasswordKeys> keys;
        // The stored Secret Key has to agree with the profile's version. Version 2 cannot be
        // derived without one, and a version 1 profile beside a stored one is reported as a
        // mismatch, not tried with the wrong derivation.
        if (facts.isVersion2()) {
            if (!stored) throw AccountSecretKeyError(AccountSecretKeyError::Code::needed);
            keys = context_.deriveMasterV2(email, *masterPassword, *stored);
        } else {
            if (stored) throw AccountSecretKeyError(AccountSecretKeyError::Code::versionMismatch);
            keys = context_.deriveMaster(email, *masterPassword);
        }
        std::string authHash = keys->params.version >= 2 ? AccountCrypto::authHashStringV2(keys->masterKey)
                                                         : AccountCrypto::authHashString(keys->masterKey);
        std::optional<SymmetricKey> opened;
        try {
            // The password is tested on this computer first: a wrong one does not open the wrap,
            // and the call ends before a proof is sent.
            opened = AccountCrypto::unwrapVaultKey(*profile->protectedVaultKey, keys->kek(), userID);
        } catch (const AccountCryptoError&) {
            throw AccountAuthError::make(AccountAuthError::Code::reauthFailed);
        }
        keys.reset();
        // The new recovery wrap is made from the held key. If the password opened a different one,
        // the password and the new kit would lead to two different vault keys, so the call stops
        // before it writes.
        if (!EnrollmentContext::sameKey(*opened, *held)) throw AccountCryptoError::unwrapFailed();
        proof = KitPasswordProof{std::move(authHash), std::move(*opened)};
    }

    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
    const SymmetricKey recoveryKEK = AccountCrypto::deriveRecoveryKEK(recoveryKey);
    const AccountCrypto::WrappedKey recoveryWrap =
        AccountCrypto::wrapVaultKey(*held, recoveryKEK, userID, profile->keyEpoch);

    // The service takes the new wrap only inside a "keys" window.
    std::exception_ptr windowError;
    if (proof) {
        // A window that is already open is used as it is, and the proof is then not sent.
        auto asking = context_.deps.sessions->holdsReauthWindow(SessionReauthPurpose::keys, userID);
        const bool open = co_await std::move(asking);
        co_await resumeOn(context_.queue);
        if (!open) {
            try {
                auto committing = reauth_.commitForProof(*held, userID, *profile, identity.accessToken);
                co_await std::move(committing);
                auto proving = context_.deps.sessions->proveSessionReauth(SessionReauthPurpose::keys, proof->authHash,
                                                                          userID, proof->vaultKey);
                (void)co_await std::move(proving);
            } catch (...) {
                windowError = std::current_exception();
            }
            co_await resumeOn(context_.queue);
            if (windowError) {
                // This is the one place where the cancellation token is looked at, and only after
                // opening the window failed. Once the write has begun, cancelling by this token no
                // longer stops the call, so its outcome is still worked out.
                if (accountFlowCancelled(windowError) || cancellation.isCancelled()) throw CancelledError();
                // A failed proof does not end the call, since the service has the last word on the
                // write. The error is kept because it says more than the refusal that may follow.
                EnrollmentContext::reauthLogger().notice("Key columns: no keys window was opened: {}",
                                                         {pub(AccountReauthFlow::reauthFailureKind(windowError))});
            }
        }
    }

    // The kit is complete before the write starts. Once the write lands, the previous Recovery Key
    // no longer opens the profile's wrap, so the new one has to be ready to return.
    RegeneratedEmergencyKit kit{keyBytes(recoveryKey), !profile->isPasswordless(), identity.email, kitSecretKey};
    std::exception_ptr writeError;
    try {
        auto writing = context_.deps.profiles->updateRecoveryWrap(recoveryWrap, userID, identity.accessToken);
        co_await std::move(writing);
    } catch (...) {
        writeError = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (!writeError) co_return kit;

    switch (kitWriteFailure(writeError)) {
    case KitWriteFailure::reauthRequired: {
        // The service has just refused the window, so the session forgets it; otherwise the next
        // call could find it open and skip the proof. If the proof failed earlier, for instance on
        // a lost connection, that error is thrown in place of the plain refusal.
        auto dropping = context_.deps.sessions->dropReauthWindow(SessionReauthPurpose::keys);
        co_await std::move(dropping);
        co_await resumeOn(context_.queue);
        std::rethrow_exception(windowError ? windowError : writeError);
    }
    case KitWriteFailure::definite:
        std::rethrow_exception(writeError);
    case KitWriteFailure::unclear:
        break;
    }

    // The answer was lost or unclear: what the profile holds now says whether the write landed.
    std::optional<AccountProfile> stored;
    try {
        auto rereading = context_.deps.profiles->fetch(userID, identity.accessToken);
        stored = co_await std::move(rereading);
    } catch (...) {
        // The write's answer was unclear and the profile does not read: the outcome is unknown.
        context_.logger.error(
            "A new Emergency Kit's profile could not be read back after an unclear write ({}, then {}); "
            "whether it landed is unknown",
            {pub(exceptionTypeName(writeError)), pub(currentExceptionTypeName())});
        stored.reset();
    }
    co_await resumeOn(context_.queue);
    // This covers a failed read and a missing row alike. The caller must not take it for a failed
    // write: the previous kit may or may not still work.
    if (!stored) throw AccountProfileError::writeOutcomeUnknown();
    if (stored->protectedVaultKeyRecovery) {
        try {
            const SymmetricKey opened =
                AccountCrypto::unwrapVaultKey(*stored->protectedVaultKeyRecovery, recoveryKEK, userID);
            // The wrap is opened with the key made in this call, so only this call's write can
            // pass. If it does, the write landed although its answer was lost, and the kit is
            // valid.
            if (EnrollmentContext::sameKey(opened, *held)) co_return kit;
        } catch (const AccountCryptoError&) {
            // Another wrap: not this one.
        }
    }
    // The profile was read and holds another recovery wrap or none, so the new Recovery Key opens
    // nothing there and its kit is dropped.
    throw AccountProfileError::writeNotConfirmed();
}

} // namespace velmora
