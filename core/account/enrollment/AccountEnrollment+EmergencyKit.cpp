// The Emergency Kit regeneration: a new Recovery Key replaces the profile's recovery wrap, which
// makes the previous kit's Recovery Key useless.
#include "core/account/enrollment/AccountEnrollment.hpp"

#include "core/account/AccountFlowErrors.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// The master password, proven: the hash the service knows it by and the vault key it opens.
struct KitPasswordProof {
    std::string authHash;
    SymmetricKey vaultKey;
};

// What the refused recovery-wrap write means; none: look at what the profile holds.
enum class KitWriteFailure { reauthRequired, definite, unclear };

// Rethrows the stored exception so that its type and code can be matched. Only noRowMatched and
// writeNotConfirmed count as definite. Everything else, such as a dropped connection, is unclear,
// because the row may have changed before the answer was lost, and it sends the caller to the
// read-back instead of to a failure that may not have happened.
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

// The span is only borrowed for the length of the callback, so the bytes are copied into an owning
// SecureBytes before it returns.
SecureBytes kitKeyBytes(const SymmetricKey& key) {
    return key.withUnsafeBytes([](std::span<const std::uint8_t> bytes) { return SecureBytes(bytes); });
}

} // namespace

// Takes the key change turn and leaves the work to performEmergencyKitRegeneration. The capability
// is checked first, so a disabled account feature never queues for a turn.
Task<RegeneratedEmergencyKit> AccountEnrollment::regenerateEmergencyKit(std::optional<std::string> provenSecretKey,
                                                                        std::optional<std::string> masterPassword,
                                                                        CancellationToken cancellation) {
    // An awaited task may finish on another executor, which is why the flow goes back to queue_
    // after an await before it reads members again.
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto waiting = deps_.sessions->beginKeyChange();
    // The turn is a local of this coroutine and therefore lives until the inner task has finished.
    // Awaiting that task here, instead of handing it back unawaited, is what keeps the whole
    // regeneration inside the turn.
    const AccountSessionManager::KeyChangeTurn turn = co_await std::move(waiting);
    co_await resumeOn(queue_);
    auto regenerating =
        performEmergencyKitRegeneration(std::move(provenSecretKey), std::move(masterPassword), cancellation);
    co_return co_await std::move(regenerating);
}

Task<RegeneratedEmergencyKit> AccountEnrollment::performEmergencyKitRegeneration(
    std::optional<std::string> provenSecretKey, std::optional<std::string> masterPassword,
    CancellationToken cancellation) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto reading = deps_.sessions->vaultKey();
    // This read names no user and only ends the flow early when no key is held. The key that gets
    // wrapped is read again below, for one particular user.
    const std::optional<SymmetricKey> anyHeld = co_await std::move(reading);
    co_await resumeOn(queue_);
    if (!anyHeld) throw AccountCryptoError::unwrapFailed();
    auto identifying = deps_.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(queue_);
    const std::string& userID = identity.userID;
    // Asked for by user ID, because the session may have changed during the awaits. The key, the
    // profile and the access token used from here on all belong to the same identity.
    const std::optional<SymmetricKey> held = deps_.sessions->vaultKey(userID);
    if (!held) throw AccountCryptoError::unwrapFailed();
    auto fetching = deps_.profiles->fetch(userID, identity.accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(queue_);
    if (!profile) throw AccountAuthError::notSignedIn();

    const SecretKeyProfileFacts facts{profile->isPasswordless(), profile->kdfParams};
    // Settled before anything is written: if this throws, the profile still has its old recovery
    // wrap and the previous kit keeps working.
    const std::optional<std::string> kitSecretKey =
        secretKeyCustody_->kitSecretKey(facts, identity.email, provenSecretKey);

    // Stays empty when no master password was given. No window is asked for then; the write is
    // simply tried, and the service may answer reauthRequired.
    std::optional<KitPasswordProof> proof;
    if (masterPassword) {
        if (!identity.email) throw AccountAuthError::notSignedIn();
        if (!profile->protectedVaultKey) throw AccountAuthError::make(AccountAuthError::Code::reauthUnavailable);
        const std::string& email = *identity.email;
        const std::optional<std::string> stored = deps_.secretKeys->current(email);
        std::optional<PasswordKeys> keys;
        // Version 2 parameters mix the Secret Key into the derivation, so a missing one ends the
        // check before any hashing. With older parameters a stored Secret Key contradicts the
        // profile, and the mismatch is reported instead of a wrong password.
        if (facts.isVersion2()) {
            if (!stored) throw AccountSecretKeyError(AccountSecretKeyError::Code::needed);
            keys = deriveMasterV2(email, *masterPassword, *stored);
        } else {
            if (stored) throw AccountSecretKeyError(AccountSecretKeyError::Code::versionMismatch);
            keys = deriveMaster(email, *masterPassword);
        }
        // The hash has to follow the version the keys were derived with: parameters of version 2
        // use authHashStringV2, those of version 1 use authHashString.
        std::string authHash = keys->params.version >= 2 ? AccountCrypto::authHashStringV2(keys->masterKey)
                                                         : AccountCrypto::authHashString(keys->masterKey);
        std::optional<SymmetricKey> opened;
        try {
            // This is the local password check. A wrong password yields a key that does not open
            // the wrap, and the crypto error is turned into reauthFailed, so nothing has been sent
            // to the service by then.
            opened = AccountCrypto::unwrapVaultKey(*profile->protectedVaultKey, keys->kek(), userID);
        } catch (const AccountCryptoError&) {
            throw AccountAuthError::make(AccountAuthError::Code::reauthFailed);
        }
        // Ends the life of the derived keys as soon as the hash and the opened vault key exist,
        // rather than at the end of the block.
        keys.reset();
        // The password may be right and still open a different key from the one held. Going on
        // would leave the profile with a password wrap and a recovery wrap for two different vault
        // keys.
        if (!sameKey(*opened, *held)) throw AccountCryptoError::unwrapFailed();
        proof = KitPasswordProof{std::move(authHash), std::move(*opened)};
    }

    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
    const SymmetricKey recoveryKEK = AccountCrypto::deriveRecoveryKEK(recoveryKey);
    // The vault key itself stays the same, so the wrap keeps the profile's current epoch: a
    // profile at epoch 3 gets a new recovery wrap made for 3, and its password wrap is left alone.
    const AccountCrypto::WrappedKey recoveryWrap =
        AccountCrypto::wrapVaultKey(*held, recoveryKEK, userID, profile->keyEpoch);

    // The service takes the new wrap only inside a "keys" window.
    std::exception_ptr windowError;
    if (proof) {
        auto asking = deps_.sessions->holdsReauthWindow(SessionReauthPurpose::keys, userID);
        const bool open = co_await std::move(asking);
        co_await resumeOn(queue_);
        if (!open) {
            try {
                // Runs before the proof and inside the same try block, so a failure here means
                // that no proof is sent.
                auto committing = commitForProof(*held, userID, *profile, identity.accessToken);
                co_await std::move(committing);
                auto proving = deps_.sessions->proveSessionReauth(SessionReauthPurpose::keys, proof->authHash, userID,
                                                                  proof->vaultKey);
                (void)co_await std::move(proving);
            } catch (...) {
                // A window that did not open is not final. The write is still attempted, and this
                // error is used only if the service then demands reauthentication.
                windowError = std::current_exception();
            }
            co_await resumeOn(queue_);
            if (windowError) {
                // Cancellation leaves here, ahead of the write, so the old recovery wrap is still
                // in place.
                if (accountFlowCancelled(windowError) || cancellation.isCancelled()) throw CancelledError();
                reauthLogger().notice("Key columns: no keys window was opened: {}",
                                      {pub(reauthFailureKind(windowError))});
            }
        }
    }

    // Assembled before the write, since the old Recovery Key stops working once the new wrap
    // lands. Both success paths below return this same kit.
    RegeneratedEmergencyKit kit{kitKeyBytes(recoveryKey), !profile->isPasswordless(), identity.email, kitSecretKey};
    std::exception_ptr writeError;
    try {
        auto writing = deps_.profiles->updateRecoveryWrap(recoveryWrap, userID, identity.accessToken);
        co_await std::move(writing);
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the exception is stored here and
        // dealt with after the block.
        writeError = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (!writeError) co_return kit;

    switch (kitWriteFailure(writeError)) {
    case KitWriteFailure::reauthRequired: {
        // The service did not accept the write as covered by a window, so the local note of one is
        // dropped and a later attempt does not lean on it.
        auto dropping = deps_.sessions->dropReauthWindow(SessionReauthPurpose::keys);
        co_await std::move(dropping);
        co_await resumeOn(queue_);
        // The reason why the window failed to open says more than the refused write that followed
        // from it, so it goes first when there is one.
        std::rethrow_exception(windowError ? windowError : writeError);
    }
    case KitWriteFailure::definite: std::rethrow_exception(writeError);
    case KitWriteFailure::unclear: break;
    }

    // The answer was lost or unclear: what the profile holds now says whether the write landed.
    std::optional<AccountProfile> stored;
    try {
        auto rereading = deps_.profiles->fetch(userID, identity.accessToken);
        stored = co_await std::move(rereading);
    } catch (...) {
        // The write's answer was unclear and the profile does not read: the outcome is unknown.
        logger_.error("A new Emergency Kit's profile could not be read back after an unclear write ({}, then {}); "
                      "whether it landed is unknown",
                      {pub(exceptionTypeName(writeError)), pub(currentExceptionTypeName())});
        stored.reset();
    }
    co_await resumeOn(queue_);
    // Covers a failed read as well as a missing row. The caller must not assume that either the
    // old or the new Recovery Key works.
    if (!stored) throw AccountProfileError::writeOutcomeUnknown();
    if (stored->protectedVaultKeyRecovery) {
        try {
            // The recovery key was generated in this call, so a wrap that opens with its derived
            // key must come from this write. The previous kit's wrap fails to open and falls
            // through to writeNotConfirmed.
            const SymmetricKey opened = AccountCrypto::unwrapVaultKey(*stored->protectedVaultKeyRecovery, recoveryKEK,
                                                                      userID);
            if (sameKey(opened, *held)) co_return kit;
        } catch (const AccountCryptoError&) {
            // Another wrap: not this one.
        }
    }
    throw AccountProfileError::writeNotConfirmed();
}

} // namespace velmora
