#pragma once

#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountCreationFlow.hpp"
#include "core/account/enrollment/AccountDeletionFlow.hpp"
#include "core/account/enrollment/AccountDevicesFlow.hpp"
#include "core/account/enrollment/AccountKeyBackupFlow.hpp"
#include "core/account/enrollment/AccountReauthFlow.hpp"
#include "core/account/enrollment/AccountRecoveryFlow.hpp"
#include "core/account/enrollment/AccountRekeyFlow.hpp"
#include "core/account/enrollment/AccountSignInFlow.hpp"
#include "core/account/enrollment/AccountUnlockFlow.hpp"
#include "core/account/enrollment/EnrollmentContext.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/SessionEndedNotice.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/AccountVaultKeyCustody.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountDevice.hpp"
#include "core/account/profile/DeviceRevokeOutcome.hpp"
#include "core/account/profile/ScheduledDeletionCancelOutcome.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/KeyedObservers.hpp"
#include "platform/runtime/Task.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class BiometricVaultKeyStoring;
class Executor;

// The account's facade: what the account screens, the launch, sync and the key-changing flows
// talk to. It forwards session questions to the session manager, keeps the key-custody rules
// (the Secret Key, the vault key kept on this computer, the key commitments, the cloud keychain
// switch) and runs sign-out. It builds the context it shares with its flows first; each flow is a
// class of its own over that context, handed out by an accessor: sign-in, unlock, creation, the rekey, recovery, re-authentication,
// the device list, deletion and the cloud keychain backup.
//
// An actor: every member coroutine, the flows' too, starts on the facade's queue; calls into the
// session manager hop to its queue and back, so the signed-in account can change between two such
// calls, which the session manager's own checks (expected user ids) catch.
class AccountEnrollment : public std::enable_shared_from_this<AccountEnrollment> {
public:
    using UnlockOutcome = AccountUnlockOutcome;
    using Dependencies = EnrollmentDependencies;

    // Throws std::invalid_argument without a session manager, a profile store, a device
    // identity, a key derivation or a Secret Key store.
    static std::shared_ptr<AccountEnrollment> make(Dependencies dependencies);
    ~AccountEnrollment();
    AccountEnrollment(const AccountEnrollment&) = delete;
    AccountEnrollment& operator=(const AccountEnrollment&) = delete;

    Executor& executor() const { return context_.queue; }
    // For quitting, before the clients the flows call out through go: the work already on this
    // facade's own queue runs to its end, and nothing posted to it afterwards runs (a flow coming
    // back to the queue, such as a device list a sync pass asked for, is dropped there). Does
    // nothing when the queue was given. The session manager's queue is its own.
    void shutDownQueue();
    bool capabilityEnabled() const { return context_.capabilityEnabled; }
    bool startsLocked() const { return context_.startsLocked; }
    const std::shared_ptr<AccountSessionManager>& sessions() const { return context_.deps.sessions; }
    // The key-custody rules, run on this actor's queue by its callers.
    AccountSecretKeyCustody& secretKeyCustody() { return *context_.secretKeyCustody; }
    AccountVaultKeyCustody& vaultKeyCustody() { return *vaultKeyCustody_; }

    // --- session, tokens and the vault key (AccountEnrollment+Session.cpp) ---
    Task<bool> isUnlocked();
    Task<std::optional<SymmetricKey>> currentVaultKey();
    Task<bool> isSignedIn();
    Task<std::optional<std::string>> signedInEmail();
    Task<std::optional<std::string>> signedInAccountID();
    Task<bool> storedSessionUnreadable();
    Task<std::string> currentAccessToken(bool forceRefresh);
    Task<std::string> currentAccessToken(bool forceRefresh, std::string expectedUserID);
    Task<std::optional<SessionEndedNotice>> sessionEndedNotice();
    Task<void> dismissSessionEndedNotice();
    // Called on the session manager's queue each time the service ends this computer's session.
    // With accounts switched off: never called (an inert token).
    [[nodiscard]] ObservationToken observeSessionEnds(std::function<void()> onEnd);
    Task<std::optional<AccountVaultKeyBinding>> currentVaultKeyBinding();
    // Drops the held key (and this computer's stored copy unless kept), then posts
    // "ai.velmora.vaultDidLock" whether or not a key was held.
    Task<void> lock(bool keepingStoredCopy);
    // This computer's device id, lower-cased. Throws accountCapabilityDisabled when accounts are
    // off; the device identity's KeychainSeamError passes through.
    std::string currentDeviceID() const;

    // --- devices ---
    // This computer's registration and the account's list of computers.
    AccountDevicesFlow& devices() { return *devices_; }

    // --- sign-out and deletion ---
    // Local clean-up first (background writes cancelled, the deletion record cleared, the held key
    // and stored copy dropped, the lock posted, the biometric copy removed); then the session
    // manager's sign-out, whose errors are thrown after the clean-up took effect.
    Task<void> signOut();
    // The deletion of the account and the cancel of a scheduled one.
    AccountDeletionFlow& deletion() { return *deletion_; }

    // --- re-authentication ---
    // The windows opened by a proof of the master password or of an e-mailed code.
    AccountReauthFlow& reauth() { return *reauth_; }

    // --- key custody shared by the flows (AccountEnrollment+Keys.cpp) ---
    // accountsDisabled when accounts are off, skippedByLaunchOption when starting locked;
    // otherwise the session manager's restore with this facade's commitment source.
    Task<PersistedVaultKeyRestore> restoreVaultKeyOnThisMac();
    // Hands the key to the session manager (which keeps it, writes the stored copy and posts the
    // unlock), then runs the one-shot afterHoldingVaultKey action. notSignedIn when refused.
    Task<void> holdVaultKey(SymmetricKey key, std::string userID);
    // Drops the held key and this computer's stored copy; posts the lock only when one was held.
    Task<void> discardVaultKey();
    // The one-shot action run after the next successful hold (set by the flows).
    void setAfterHoldingVaultKey(std::function<Task<void>()> action);
    // The commitment source handed to the session manager, built afresh on each read.
    VaultKeyCommitmentSource vaultKeyCommitments();
    Task<bool> vaultKeyCommitmentConflict();
    // Clears the biometric key entry, then its opt-in; logs and answers the first failure.
    static std::exception_ptr removeBiometricUnlock(const std::shared_ptr<BiometricVaultKeyStoring>& cache,
                                                    const std::string& userID);

    // The signed-in account's Secret Key, for showing it; none while locked or for an account
    // without one. Throws accountCapabilityDisabled when accounts are off, and keychain errors.
    Task<std::optional<std::pair<std::string, std::string>>> currentSecretKey();

    // --- the cloud keychain backup of the vault key ---
    AccountKeyBackupFlow& keyBackup() { return *keyBackup_; }

    // --- sign-in and unlock ---
    // Signing in with the password and the Secret Key, or through an identity provider.
    AccountSignInFlow& signIn() { return *signIn_; }
    // Opening the vault without signing in again: with the password, or with the Recovery Key.
    AccountUnlockFlow& unlock() { return *unlock_; }
    // Same length and same bytes.
    static bool sameKey(const SymmetricKey& a, const SymmetricKey& b) { return EnrollmentContext::sameKey(a, b); }

    // --- master-password enrolment, password change and the Secret Key addition ---
    // The flows that change what the master password protects.
    AccountRekeyFlow& rekey() { return *rekey_; }

    // --- account creation, the passwordless vault, the Emergency Kit ---
    AccountCreationFlow& creation() { return *creation_; }

    // --- recovery ---
    // The password-reset e-mail and redeeming its code with the Recovery Key.
    AccountRecoveryFlow& recovery() { return *recovery_; }

private:
    explicit AccountEnrollment(Dependencies dependencies);
    std::unique_ptr<AccountVaultKeyCustody> makeVaultKeyCustody();

    // Built first: the facade and every flow run over it.
    EnrollmentContext context_;
    std::unique_ptr<AccountDevicesFlow> devices_;
    std::unique_ptr<AccountVaultKeyCustody> vaultKeyCustody_;
    std::unique_ptr<AccountReauthFlow> reauth_;
    std::unique_ptr<AccountDeletionFlow> deletion_;
    std::unique_ptr<AccountKeyBackupFlow> keyBackup_;
    std::unique_ptr<AccountRecoveryFlow> recovery_;
    std::unique_ptr<AccountRekeyFlow> rekey_;
    std::unique_ptr<AccountCreationFlow> creation_;
    std::unique_ptr<AccountSignInFlow> signIn_;
    std::unique_ptr<AccountUnlockFlow> unlock_;
};

} // namespace velmora
