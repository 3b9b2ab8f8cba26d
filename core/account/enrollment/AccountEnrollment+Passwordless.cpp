// The passwordless vault: a new vault key protected only by a new Recovery Key, stored in a
// profile row without password columns, and held.
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

// Checks for a row and creates the vault within one key change turn, so two enrolments running in
// this session manager cannot both find the account empty.
Task<SecureBytes> AccountEnrollment::enrollPasswordless() {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto waiting = deps_.sessions->beginKeyChange();
    const AccountSessionManager::KeyChangeTurn turn = co_await std::move(waiting);
    co_await resumeOn(queue_);
    auto identifying = deps_.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(queue_);
    auto fetching = deps_.profiles->fetch(identity.userID, identity.accessToken);
    const std::optional<AccountProfile> row = co_await std::move(fetching);
    co_await resumeOn(queue_);
    // Refuses a row of either kind, with or without a password. A second vault key would not open
    // what the existing one protects.
    if (row) throw AccountCryptoError::malformed("account already enrolled");
    auto minting = mintPasswordlessVault(identity.userID, identity.accessToken);
    co_return co_await std::move(minting);
}

// Stores the row first and holds the key last, so a vault key whose row was not stored is never
// held. The strings are taken by value because the coroutine uses them after its first suspension.
Task<SecureBytes> AccountEnrollment::mintPasswordlessVault(std::string uid, std::string token) {
    co_await resumeOn(queue_);
    SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
    const SymmetricKey recoveryKEK = AccountCrypto::deriveRecoveryKEK(recoveryKey);
    // A new vault starts at epoch 1. The row built below is given the same 1, so the wrap and its
    // row agree.
    const AccountCrypto::WrappedKey recoveryWrap = AccountCrypto::wrapVaultKey(vaultKey, recoveryKEK, uid, 1);
    const std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(vaultKey, uid);
    AccountProfile profile(std::nullopt, std::nullopt, recoveryWrap, std::nullopt, 1, commitment, false, std::nullopt,
                           false);

    std::exception_ptr insertError;
    try {
        auto inserting = deps_.profiles->insert(std::move(profile), uid, token);
        co_await std::move(inserting);
    } catch (...) {
        insertError = std::current_exception();
    }
    co_await resumeOn(queue_);

    // The insert was confirmed and carried the commitment, so the ledger can note it without
    // another read.
    if (!insertError) {
        if (!commitment) {
            logger_.error("Account key commitment not recorded: the Vault Key is not 256 bits");
        } else if (deps_.commitmentLedger) {
            deps_.commitmentLedger->recordConfirmed(uid, *commitment);
        }
    } else {
        // The service may have stored this very row while its answer was lost: only a row whose
        // recovery wrap opens to this vault key counts as ours.
        std::optional<AccountProfile> stored;
        bool readFailed = false;
        try {
            auto fetching = deps_.profiles->fetch(uid, token);
            stored = co_await std::move(fetching);
        } catch (...) {
            logger_.error("The profile could not be read back after its insert failed ({}); the insert's failure "
                          "stands",
                          {pub(currentExceptionTypeName())});
            readFailed = true;
        }
        co_await resumeOn(queue_);
        // Without a readable recovery wrap nothing proves that the row is ours, so the caller gets
        // the insert's own error and not that of the read-back.
        if (readFailed || !stored || !stored->protectedVaultKeyRecovery) std::rethrow_exception(insertError);
        bool ours = false;
        try {
            // The recovery key is new in this call, so a row created by another device does not
            // open with it. Such a row ends in the insert's error, and the new vault key is
            // dropped.
            ours = sameKey(AccountCrypto::unwrapVaultKey(*stored->protectedVaultKeyRecovery, recoveryKEK, uid), vaultKey);
        } catch (const AccountCryptoError&) {
            ours = false;
        }
        if (!ours) std::rethrow_exception(insertError);
        if (!commitment) {
            logger_.error("Account key commitment not recorded: the Vault Key is not 256 bits");
        } else {
            // Passes on the commitment found in the stored row, since here the row comes from the
            // read-back and not from a confirmed insert.
            auto recording = AccountCommitmentRecorder::recordCommitment(*commitment, uid, stored->vaultKeyCommitment, token, deps_.profiles,
                                              deps_.commitmentLedger, deps_.sessions);
            co_await std::move(recording);
            co_await resumeOn(queue_);
        }
    }

    // Reached only once the row is known to hold this vault, either from the insert's answer or
    // from the read-back.
    auto recordingTerms = recordAccountTermsAcceptance(token);
    co_await std::move(recordingTerms);
    // Copies the Recovery Key out as the result. The profile holds only a wrap made with a key
    // derived from it, so these returned bytes are the one copy that leaves this method.
    SecureBytes recoveryBytes =
        recoveryKey.withUnsafeBytes([](std::span<const std::uint8_t> bytes) { return SecureBytes(bytes); });
    // Also after a refused hold: the vault exists, and its Recovery Key must reach the kit.
    auto holding = holdNewVaultKey(std::move(vaultKey), uid);
    co_await std::move(holding);
    co_return recoveryBytes;
}

} // namespace velmora
