/*
 * Builds the account facade out of its separate flows and ties their lifetimes to it. The factory
 * checks the required dependencies, and the constructor then moves them into one context that the
 * flows share by reference. The vault key custody gets callbacks into that context and the device
 * flow instead of owning either. Destruction cancels background work, while shutting down the
 * queue is a separate call.
 */
#include "core/account/enrollment/AccountEnrollment.hpp"

#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <stdexcept>
#include <utility>

namespace velmora {

// Refuses to build without the five parts checked here, so later code uses them without null
// tests. Others, such as the biometric cache, the pending-deletion store and the tracer, may be
// null and are tested where they are used.
std::shared_ptr<AccountEnrollment> AccountEnrollment::make(Dependencies dependencies) {
    if (!dependencies.sessions) throw std::invalid_argument("AccountEnrollment needs a session manager");
    if (!dependencies.profiles) throw std::invalid_argument("AccountEnrollment needs a profile store");
    if (!dependencies.deviceIdentity) throw std::invalid_argument("AccountEnrollment needs a device identity");
    if (!dependencies.kdf) throw std::invalid_argument("AccountEnrollment needs a key derivation");
    if (!dependencies.secretKeys) throw std::invalid_argument("AccountEnrollment needs a Secret Key store");
    return std::shared_ptr<AccountEnrollment>(new AccountEnrollment(std::move(dependencies)));
}

// Members are initialised in the order the class declares them, not the order of this list. That
// order must put context_ first and each flow before those that take a reference to it, for
// example reauth_ before deletion_ and rekey_ before creation_.
AccountEnrollment::AccountEnrollment(Dependencies dependencies)
    : context_(std::move(dependencies)),
      devices_(std::make_unique<AccountDevicesFlow>(context_)),
      vaultKeyCustody_(makeVaultKeyCustody()),
      reauth_(std::make_unique<AccountReauthFlow>(context_)),
      deletion_(std::make_unique<AccountDeletionFlow>(context_, *reauth_)),
      keyBackup_(std::make_unique<AccountKeyBackupFlow>(context_)),
      recovery_(std::make_unique<AccountRecoveryFlow>(context_, *devices_, *reauth_)),
      rekey_(std::make_unique<AccountRekeyFlow>(context_, *reauth_, *vaultKeyCustody_)),
      creation_(std::make_unique<AccountCreationFlow>(context_, *devices_, *reauth_, *rekey_)),
      // The flow is owned by this facade, so it never outlives it.
      signIn_(std::make_unique<AccountSignInFlow>(context_, *devices_, *creation_, [this] { return signOut(); })),
      unlock_(std::make_unique<AccountUnlockFlow>(context_, *devices_, *vaultKeyCustody_)) {}

// Runs while the constructor is still initialising members, so it may rely only on those already
// built; it reads context_ and dereferences devices_.
std::unique_ptr<AccountVaultKeyCustody> AccountEnrollment::makeVaultKeyCustody() {
    AccountVaultKeyCustody::Dependencies vaultKeys;
    vaultKeys.sessions = context_.deps.sessions;
    vaultKeys.biometricCache = context_.deps.biometricCache;
    vaultKeys.setupOfferLedger = context_.deps.setupOfferLedger;
    vaultKeys.commitmentLedger = context_.deps.commitmentLedger;
    // The empty deleter makes this pointer a mere reference: the context keeps ownership, and
    // releasing the pointer destroys nothing.
    vaultKeys.secretKeys = std::shared_ptr<AccountSecretKeyCustody>(context_.secretKeyCustody.get(), [](auto*) {});
    vaultKeys.commitments = vaultKeyCommitments();
    // The custody is owned by this facade, so it never outlives the context or the device list.
    vaultKeys.holdVaultKey = [&context = context_](SymmetricKey key, std::string userID) {
        return context.holdVaultKey(std::move(key), std::move(userID));
    };
    vaultKeys.scheduleDeviceRegistration = [&devices = *devices_](const std::string& userID) {
        devices.scheduleDeviceRegistration(userID);
    };
    vaultKeys.clock = context_.deps.clock;
    vaultKeys.capabilityEnabled = context_.capabilityEnabled;
    vaultKeys.startsLocked = context_.startsLocked;
    return std::make_unique<AccountVaultKeyCustody>(std::move(vaultKeys));
}

// Background work still running stops at its next check; it keeps the queue it runs on.
AccountEnrollment::~AccountEnrollment() {
    context_.pendingCommitmentRecord->cancel();
    context_.pendingDeviceRegistration->cancel();
}

void AccountEnrollment::shutDownQueue() {
    // Acts only when the context has a queue of its own; otherwise the call does nothing.
    if (context_.ownQueue) context_.ownQueue->shutdown();
}

Task<PersistedVaultKeyRestore> AccountEnrollment::restoreVaultKeyOnThisMac() {
    co_await resumeOn(context_.queue);
    auto restoring = vaultKeyCustody_->restoreVaultKeyOnThisMac();
    co_return co_await std::move(restoring);
}

Task<void> AccountEnrollment::holdVaultKey(SymmetricKey key, std::string userID) {
    // Forwards the context's task without a hop of its own; sign-in and unlock both hand over
    // their opened key through here.
    return context_.holdVaultKey(std::move(key), std::move(userID));
}

Task<void> AccountEnrollment::discardVaultKey() { return context_.discardVaultKey(); }

void AccountEnrollment::setAfterHoldingVaultKey(std::function<Task<void>()> action) {
    // Replaces any action set earlier, so only the latest one is kept.
    context_.afterHoldingVaultKey = std::move(action);
}

} // namespace velmora
