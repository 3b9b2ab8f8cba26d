// STAND-IN: delete this file once the passwordless vault (AccountEnrollment+Passwordless.cpp, with
// its own mintPasswordlessVault) is merged. Until then provider sign-in's first sign-in of a new
// account makes its vault here. Both define AccountEnrollment::mintPasswordlessVault, so a merge
// that keeps both fails to link and names this file, and the header's second declaration of the
// member fails to compile: keep the passwordless vault's and remove this file and its declaration
// in the "recovery, the Recovery Key unlock and provider sign-in" section.
#include "core/account/AccountEnrollment.hpp"

#include "core/account/AccountCrypto.hpp"
#include "core/account/AccountCryptoError.hpp"
#include "core/account/AccountProfile.hpp"
#include "core/account/AccountProfileStore.hpp"
#include "core/account/TermsAcceptance.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// Whether the row the service holds is this very vault (its recovery wrap opens to this key).
bool mintedRowIsThisVault(const std::optional<AccountProfile>& row, const SymmetricKey& kek, const std::string& uid,
                    const SymmetricKey& vaultKey) {
    if (!row || !row->protectedVaultKeyRecovery) return false;
    try {
        return AccountEnrollment::sameKey(AccountCrypto::unwrapVaultKey(*row->protectedVaultKeyRecovery, kek, uid),
                                          vaultKey);
    } catch (const AccountCryptoError&) {
        return false;
    }
}

} // namespace

Task<SecureBytes> AccountEnrollment::mintPasswordlessVault(std::string uid, std::string token) {
    co_await resumeOn(queue_);
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
    const SymmetricKey kek = AccountCrypto::deriveRecoveryKEK(recoveryKey);
    const AccountCrypto::WrappedKey wrap = AccountCrypto::wrapVaultKey(vaultKey, kek, uid, 1, AesGcm::Nonce());
    const std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(vaultKey, uid);
    const AccountProfile row(std::nullopt, std::nullopt, wrap, std::nullopt, 1, commitment, false, std::nullopt,
                             false);

    std::exception_ptr insertFailure;
    try {
        auto inserting = deps_.profiles->insert(row, uid, token);
        co_await std::move(inserting);
    } catch (...) {
        insertFailure = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (!insertFailure) {
        if (!commitment) {
            logger_.error("Account key commitment not recorded: the Vault Key is not 256 bits");
        } else if (deps_.commitmentLedger) {
            deps_.commitmentLedger->recordConfirmed(uid, *commitment);
        }
    } else {
        // The reply may have been lost while the row landed: it counts only if it is this vault.
        std::optional<AccountProfile> landed;
        try {
            auto reading = deps_.profiles->fetch(uid, token);
            landed = co_await std::move(reading);
        } catch (...) {
            landed.reset();
        }
        co_await resumeOn(queue_);
        if (!mintedRowIsThisVault(landed, kek, uid, vaultKey)) std::rethrow_exception(insertFailure);
        if (!commitment) {
            logger_.error("Account key commitment not recorded: the Vault Key is not 256 bits");
        } else {
            auto recording = recordCommitment(*commitment, uid, landed->vaultKeyCommitment, token, deps_.profiles,
                                              deps_.commitmentLedger, deps_.sessions);
            co_await std::move(recording);
            co_await resumeOn(queue_);
        }
    }

    // The terms, on this computer and at the service; neither fails the vault.
    if (deps_.termsAcceptanceStore) deps_.termsAcceptanceStore->recordAccepted(TermsAcceptance::currentTermsDate);
    try {
        auto recordingTerms = deps_.profiles->recordTermsAcceptance(TermsAcceptance::currentTermsDate, token);
        co_await std::move(recordingTerms);
    } catch (...) {
        logger_.error("Terms acceptance not recorded at the account service: {}",
                      {pub(commitmentFailure(std::current_exception()))});
    }
    co_await resumeOn(queue_);

    SecureBytes recoveryBytes =
        recoveryKey.withUnsafeBytes([](std::span<const std::uint8_t> bytes) { return SecureBytes(bytes); });
    auto holding = deps_.sessions->holdVaultKey(vaultKey, uid);
    const bool held = co_await std::move(holding);
    co_await resumeOn(queue_);
    if (held) {
        if (std::function<Task<void>()> action = std::exchange(afterHoldingVaultKey_, nullptr)) {
            auto running = action();
            co_await std::move(running);
            co_await resumeOn(queue_);
        }
        scheduleDeviceRegistration(uid);
    }
    // Also after a refused hold: the vault exists, and only this Recovery Key opens it.
    co_return recoveryBytes;
}

} // namespace velmora
