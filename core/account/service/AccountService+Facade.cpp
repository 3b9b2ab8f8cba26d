/*
 * Wires the session manager and the enrollment facade over an already built client stack, one
 * keyring and one settings object. The order in make matters: the keyring seam comes first because
 * the stores refer to it, then the session manager and the device identity, because the enrollment
 * takes both. Stores that hold the seam by reference are bundled with it, so each shared pointer
 * handed out also keeps the seam alive. The policy hook holds the enrollment weakly and does
 * nothing once it is gone.
 */
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/AccountSessionEndGuard.hpp"
#include "core/account/identity/AccountSessionStores.hpp"
#include "core/account/identity/SessionEndedNotice.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keychain/KeychainServiceNames.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/BiometricSetupOfferLedger.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/service/AccountService.hpp"
#include "core/account/service/AccountServiceFacade.hpp"
#include "core/account/unavailable/ICloudBackupLedgers.hpp"
#include "core/account/unavailable/ICloudKeychainAvailability.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"

#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

// The administrator's ban reaches the facade only while it exists.
Task<void> purgeSynchronisedSecretKeyIfAlive(std::weak_ptr<AccountEnrollment> held) {
    // The strong pointer lives in the coroutine frame, so an enrollment found alive here stays
    // alive until the purge has finished.
    const auto enrollment = held.lock();
    if (!enrollment) co_return;
    auto purging = enrollment->keyBackup().purgeICloudSecretKeyIfDisabledByAdmin();
    co_await std::move(purging);
}

// A store that refers to the keyring seam, owned together with the seam so it can never outlive it.
template <typename Store>
struct KeptWithSeam {
    // The seam is declared before the store because members are destroyed in reverse order: the
    // store goes first, while the seam it refers to still exists.
    std::shared_ptr<account::KeychainSeam> seam;
    Store store;
};

// The result is an aliasing shared pointer: it points at the store but shares ownership of the
// whole bundle. Callers see a plain shared_ptr<Store>, and the seam is released only with the last
// copy of it. `make` gets the same seam that the bundle keeps, so the reference inside the store
// stays valid when the bundle is moved to the heap.
template <typename Store, typename Make>
std::shared_ptr<Store> keptWithSeam(const std::shared_ptr<account::KeychainSeam>& seam, Make make) {
    auto kept = std::make_shared<KeptWithSeam<Store>>(KeptWithSeam<Store>{seam, make(*seam)});
    return std::shared_ptr<Store>(kept, &kept->store);
}

} // namespace

AccountServiceFacade AccountServiceFacade::make(const AccountServiceStack& stack, Dependencies dependencies) {
    if (!dependencies.items || dependencies.defaults == nullptr) {
        throw std::invalid_argument("The account facade needs the keyring's items and the settings");
    }
    // Only these two clients are checked; the other members of the stack are passed on as they
    // are.
    if (!stack.auth || !stack.profiles) {
        throw std::invalid_argument("The account facade needs the stack's sign-in client and profile store");
    }
    UserDefaults& defaults = *dependencies.defaults;
    AccountServiceFacade facade;
    // A seam given by the caller serves the session, the device identity and the Secret Key. The
    // stored vault key and the synchronised copy go straight to `items`, so both must stand for
    // the same keyring.
    facade.keychain = dependencies.keychain ? dependencies.keychain
                                            : std::make_shared<account::SystemKeychain>(dependencies.items);

    AccountSessionManager::Dependencies session;
    session.auth = stack.auth;
    session.store = keptWithSeam<KeychainAccountSessionStore>(facade.keychain, [](account::KeychainSeam& seam) {
        return KeychainAccountSessionStore(KeychainServiceNames::account, KeychainAccountSessionStore::programAccount, seam);
    });
    session.vaultKeyStore = std::make_shared<SystemPersistedVaultKeyStore>(dependencies.items);
    // No biometric copy of the vault key exists on this desktop; the call stays so that one added
    // later is removed with the session.
    session.onSessionRevoked = [](const std::string& userID) {
        (void)AccountEnrollment::removeBiometricUnlock(nullptr, userID);
    };
    session.sessionEndedNotices = std::make_shared<UserDefaultsSessionEndedNoticeStore>(defaults);
    session.sessionEndGuard = stack.sessionEndGuard;
    // The enrollment below is given this same store, so both work on one record of the scheduled
    // deletion.
    session.pendingDeletionStore = stack.pendingDeletions;
    session.clock = dependencies.clock;
    session.notificationCenter = dependencies.notificationCenter;
    session.executor = dependencies.sessionExecutor;
    // Has to run before the enrollment's dependencies are filled in, since they take this very
    // manager; two managers would each hold their own session.
    facade.sessions = AccountSessionManager::make(std::move(session));


    facade.deviceIdentity = keptWithSeam<DeviceIdentity>(facade.keychain, [](account::KeychainSeam& seam) {
        return DeviceIdentity(seam, KeychainServiceNames::account, DeviceIdentity::programAccount);
    });

    AccountEnrollment::Dependencies enrollment;
    enrollment.sessions = facade.sessions;
    enrollment.profiles = stack.profiles;
    enrollment.devices = stack.devices;
    enrollment.deviceIdentity = facade.deviceIdentity;
    enrollment.kdf = std::make_shared<Argon2idKDF>();
    enrollment.secretKeys = std::make_shared<AccountSecretKeyStore>(KeychainServiceNames::accountSecretKey, facade.keychain);
    enrollment.biometricCache = nullptr;
    enrollment.setupOfferLedger = std::make_shared<BiometricSetupOfferLedger>(defaults);
    enrollment.commitmentLedger = std::make_shared<VaultKeyCommitmentLedger>(defaults);
    enrollment.termsAcceptanceStore = stack.terms;
    enrollment.iCloudBackupNoticeLedger = std::make_shared<ICloudKeyBackupNoticeLedger>(defaults);
    enrollment.iCloudSecretKeySync = std::make_shared<SystemICloudSecretKeySync>(dependencies.items);
    // The lambda captures a plain pointer to the settings, not the local reference's scope, so it
    // stays usable after make returns for as long as the settings live.
    UserDefaults* standard = &defaults;
    enrollment.iCloudKeychainAvailability = [standard]() -> Task<ICloudKeychainAvailability> {
        return SystemICloudKeychainAvailability::live({standard, {}});
    };
    enrollment.capabilityOverride = dependencies.capabilityOverride;
    enrollment.startsLockedOverride = dependencies.startsLockedOverride;
    enrollment.pendingDeletionStore = stack.pendingDeletions;
    enrollment.notificationCenter = dependencies.notificationCenter;
    enrollment.clock = dependencies.clock;
    enrollment.executor = dependencies.enrollmentExecutor;
    enrollment.background = dependencies.background;
    facade.enrollment = AccountEnrollment::make(std::move(enrollment));
    return facade;
}

void AccountServiceFacade::install(const std::shared_ptr<AccountEnrollment>& enrollment) {
    // A strong pointer in the registry's hook would keep the enrollment alive for as long as the
    // hook is set. The hook is an ordinary lambda that hands a copy of the weak pointer to the
    // coroutine, so a running purge does not depend on the lambda's captures.
    std::weak_ptr<AccountEnrollment> held = enrollment;
    AccountICloudKeychainPolicyRegistry::setOnPolicyDisabled(
        [held]() { return purgeSynchronisedSecretKeyIfAlive(held); });
}

// The pointer is taken by value so that the coroutine frame owns it across suspensions; it must
// not be null, as it is used at once.
Task<PersistedVaultKeyRestore> AccountServiceFacade::restoreVaultKeyAtLaunch(std::shared_ptr<AccountEnrollment> enrollment) {
    auto restoring = enrollment->restoreVaultKeyOnThisMac();
    co_return co_await std::move(restoring);
}

} // namespace velmora
