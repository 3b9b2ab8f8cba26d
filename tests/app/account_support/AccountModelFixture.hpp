#pragma once

// The account view model on a manual main executor, over the account facade composed against the
// test account service (the facade runs on its own queue, as in the program). Accounts are made
// on the service directly, in the states a launch finds: signed in with a password vault, with a
// passwordless vault, with or without this computer's stored vault-key copy.

#include "tests/support/AccountSessionOverService.hpp"

#include "app/account/AccountViewModel.hpp"
#include "app/account/SetupCodeLink.hpp"
#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "app/crypto/LockBoundaryEvent.hpp"
#include "app/crypto/LockBoundarySource.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/BiometricSetupOfferLedger.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/core/account_session_manager/AccountSessionFakes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

namespace velmora {

// Reaches the model's private state for tests that start several steps away.
class AccountViewModelArrangement {
public:
    explicit AccountViewModelArrangement(AccountViewModel& model) : model_(model) {}
    void setPhase(AccountViewModel::Phase phase) { model_.setPhase(std::move(phase)); }
    void reveal(std::string key) {
        model_.secretKey().revealedSecretKey.set(
            AccountSecretKeyModel::RevealedSecretKey{"r1", "ada@velmora.test", std::move(key), "link"});
    }
    void setErrorMessage(std::optional<std::string> text) { model_.errorMessage.set(std::move(text)); }
    void setSecretKeyFoundInICloud(bool found) { model_.signIn().secretKeyFoundInICloud.set(found); }
    void setNeedsSecretKey(bool needed) { model_.signIn().needsSecretKey.set(needed); }
    void setRejectedICloudSecretKey(std::optional<std::string> key) {
        model_.signIn().rejectedICloudSecretKey_ = std::move(key);
    }
    const std::optional<std::string>& rejectedICloudSecretKey() const {
        return model_.signIn().rejectedICloudSecretKey_;
    }
    // Every field the phase observer may clear, set to a value it would clear.
    void fillObservedFields() {
        model_.screen().isConfirmedPasswordless.set(true);
        AccountReauthModel::PasswordlessReauthState reauth;
        reauth.modalStep = AccountCodeStep::needsResend();
        model_.reauth().passwordlessReauth.set(reauth);
        model_.deletion().deleteCodeStep.set(AccountCodeStep::awaitingCode("delete"));
        model_.deletion().deleteCode.set("123456");
        model_.deletion().deleteCodeBusy.set(true);
        model_.deletion().pendingDeletionDate.set(Date::fromTimeIntervalSince1970(1'900'000'000));
        model_.deletion().pendingDeletionError.set("The deletion could not be cancelled.");
        model_.deletion().pendingDeletionShowsWebFallback.set(true);
        model_.signedOutNotice.set("signed out elsewhere");
        model_.masterPassword().keysCodeStep.set(AccountCodeStep::awaitingCode("keys"));
        model_.masterPassword().masterPasswordNotice.set("changed");
        model_.biometricUnlock().biometricSetupOffer.set(BiometricSetupOfferKind::masterPassword);
        model_.keyBackup().iCloudKeyBackupError.set("backup failed");
        model_.keyBackup().iCloudKeyBackupOffersRetry.set(true);
        model_.secretKey().canShowSecretKey.set(true);
        model_.secretKey().revealedSecretKey.set(
            AccountSecretKeyModel::RevealedSecretKey{"1", "ada@velmora.test", "A3-XXXX", "link"});
        model_.secretKey().secretKeyRevealError.set("reveal failed");
        model_.secretKey().secretKeyICloudSyncEnabled.set(true);
        model_.secretKey().secretKeyICloudSyncAvailability.set(ICloudKeychainAvailability{});
        model_.secretKey().secretKeyICloudSyncBusy.set(true);
        model_.secretKey().secretKeyICloudSyncError.set("sync failed");
    }
    Task<void> followLiveSession(std::optional<std::string> setUp, std::optional<std::string> live) {
        return model_.followLiveSession(std::move(setUp), std::move(live));
    }
    Task<bool> openWithThisComputersCopy() { return model_.openWithThisComputersCopy(); }
    // --- for the e-mailed code, device and deletion tests ---
    void setConfirmedPasswordless(bool value) { model_.screen().isConfirmedPasswordless.set(value); }
    void setDevices(std::vector<AccountDevice> devices) { model_.deviceList().devices.set(std::move(devices)); }
    void setDeleteStep(AccountCodeStep step) { model_.deletion().deleteCodeStep.set(std::move(step)); }
    void setModalStep(AccountCodeStep step) { model_.reauth().passwordlessReauth.set({std::move(step)}); }
    void setDeleteCodeBusy(bool value) { model_.deletion().deleteCodeBusy.set(value); }
    void setReauthBusy(bool value) { model_.reauth().reauthBusy.set(value); }
    void setUnlockBusy(bool value) { model_.signIn().unlockBusy.set(value); }
    void setBiometricPromptBusy(bool value) { model_.biometricUnlock().biometricPromptBusy.set(value); }

    // The master password and Secret Key flows.
    void setNeedsSecretKeyUpgrade(bool needs) { model_.screen().needsSecretKeyUpgrade.set(needs); }
    void clearRecoveryKit() {
        model_.recoveryKit().recoveryKeyHex.set(std::nullopt);
        model_.recoveryKit().recoveryKitAddress.set(std::nullopt);
        model_.recoveryKit().recoveryKitSecretKey.set(std::nullopt);
    }
    void setBackupState(bool offered, std::optional<bool> available, bool conflict, std::optional<std::int32_t> saveFailure,
                        std::optional<std::string> error) {
        model_.keyBackup().iCloudKeyBackupOffered.set(offered);
        model_.keyBackup().iCloudKeyBackupAvailable.set(available);
        model_.keyBackup().iCloudKeyBackupConflict.set(conflict);
        model_.keyBackup().iCloudKeyBackupSaveFailure.set(saveFailure);
        model_.keyBackup().iCloudKeyBackupError.set(std::move(error));
    }
    void setSecretKeyCopyState(std::optional<ICloudKeychainAvailability> availability, std::optional<std::string> error) {
        model_.secretKey().secretKeyICloudSyncAvailability.set(availability);
        model_.secretKey().secretKeyICloudSyncError.set(std::move(error));
    }

private:
    AccountViewModel& model_;
};

namespace testing {

// Sleep and screen-lock events sent by the test. The handler lives in a slot of its own, so a
// token that a model ends after the source is gone (a task of the model's ending on a worker as
// the test's executors are torn down) finds nothing to clear.
class ScriptedLockBoundaries final : public LockBoundarySource {
public:
    ObservationToken observe(Handler handler) override {
        *handler_ = std::move(handler);
        return ObservationToken([slot = std::weak_ptr<Handler>(handler_)] {
            if (const auto held = slot.lock()) *held = nullptr;
        });
    }
    void send(LockBoundaryEvent event) const {
        if (*handler_) (*handler_)(event);
    }

private:
    std::shared_ptr<Handler> handler_ = std::make_shared<Handler>();
};

class AccountViewModelOverService : public AccountSessionOverServiceTest {
protected:
    void SetUp() override {
        AccountSessionOverServiceTest::SetUp();
        buildComputer();
    }
    // This computer's account layer over its stores: the manager again, with this computer's
    // stored vault-key copies, the facade and the model. Called again it is this computer after a
    // restart; with other stores first (`store`, `copies`, `secretKeys`), another computer.
    void buildComputer() {
        model.reset();
        facade.reset();
        manager.reset();
        AccountSessionManager::Dependencies m;
        m.auth = stack->auth;
        m.store = store;
        m.vaultKeyStore = copies;
        m.sessionEndedNotices = notices;
        m.sessionEndGuard = stack->sessionEndGuard;
        m.pendingDeletionStore = stack->pendingDeletions;
        m.notificationCenter = center;
        manager = AccountSessionManager::make(std::move(m));

        AccountEnrollment::Dependencies d;
        d.sessions = manager;
        d.profiles = stack->profiles;
        d.devices = stack->devices;
        d.deviceIdentity = std::make_shared<DeviceIdentity>(keychain, "com.velmora.account", "device-id");
        d.kdf = std::make_shared<Argon2idKDF>();
        d.secretKeys = secretKeys;
        d.commitmentLedger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
        d.iCloudSecretKeySync = std::make_shared<MemoryICloudSecretKeySync>();
        d.capabilityOverride = true;
        d.startsLockedOverride = false;
        d.pendingDeletionStore = stack->pendingDeletions;
        d.notificationCenter = center;
        d.clock = enrollmentClock;
        facade = AccountEnrollment::make(std::move(d));
        model = makeModel();
    }
    void TearDown() override {
        model.reset();
        // Tasks the notifications started may still wait for the facade: let them finish first.
        drainMain(4);
        facade.reset();
        AccountSessionOverServiceTest::TearDown();
    }

    // Set before SetUp by a fixture whose model needs more than the defaults above.
    std::function<void(AccountViewModel::Dependencies&)> adjustDependencies{};
    // Where the account's first-run wish and the sync choice tell a change of backend.
    SyncStatusRoad backendChanges;
    // Set before SetUp for an account facade on a clock of the test's (none: the system clock).
    std::shared_ptr<const Clock> enrollmentClock{};

    std::shared_ptr<AccountViewModel> makeModel() {
        AccountViewModel::Dependencies v;
        v.enrollment = facade;
        v.main = &main;
        v.notificationCenter = center.get();
        v.firstRunAccountSync.emplace(FirstRunAccountSync{*defaults, backendChanges, [] {
                                                              return OnboardingSyncAvailability{true, true, false};
                                                          }});
        v.lockBoundaries = &lockBoundaries;
        v.securityLockdown = &securityLockdown;
        v.takeAddAccountLink = [this] { return std::exchange(waitingLink, std::nullopt); };
        // As the program passes it: a Secret Key that makes a Setup Code link can be shown.
        v.setupLink = [](std::string_view e, std::string_view k) { return SetupCodeLink::make(e, k); };
        if (adjustDependencies) adjustDependencies(v);
        return AccountViewModel::make(std::move(v));
    }

    // Runs main's work until it has been idle for `quietRounds` looks 5 ms apart (10 s at most),
    // calling `between` after each look.
    void drainMain(int quietRounds, const std::function<void()>& between = {}) {
        for (int quiet = 0, i = 0; quiet < quietRounds && i < 2000; ++i) {
            quiet = main.runUntilIdle() == 0 && main.pendingCount() == 0 ? quiet + 1 : 0;
            if (between) between();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Runs main's work until `done` holds, waiting for the facade's queue between rounds.
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 4000; ++i) {
            main.runUntilIdle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    template <typename T>
    T run(Task<T> task) {
        JoinHandle<T> handle = spawn(main, std::move(task));
        EXPECT_TRUE(runUntil([&] { return handle.isDone(); })) << "the model's task did not finish";
        return handle.result();
    }

    // A signed-in account whose vault the master password opens (a password wrap). Nothing held.
    std::string passwordAccount(const std::string& email) {
        const std::string accountID = service->createUser(email, hash, true);
        syncWait(manager->signIn(email, hash));
        const AccountKDFParams params = AccountKDFParams::forLogin(email);
        const AccountProfile profile(params, AccountCrypto::wrapVaultKey(key, AccountCrypto::generateVaultKey(), accountID, 1),
                                     std::nullopt, std::nullopt, 1, AccountCrypto::vaultKeyCommitment(key, accountID));
        syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
        return accountID;
    }
    // A signed-in account whose vault only its Recovery Key opens. Nothing held.
    std::string passwordlessAccount(const std::string& email) {
        const std::string accountID = service->createUser(email, hash, true);
        syncWait(manager->signIn(email, hash));
        const AccountCrypto::WrappedKey recovery =
            AccountCrypto::wrapVaultKey(key, AccountCrypto::generateRecoveryKey(), accountID, 1);
        const AccountProfile profile(std::nullopt, std::nullopt, recovery, std::nullopt, 1,
                                     AccountCrypto::vaultKeyCommitment(key, accountID));
        syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
        return accountID;
    }
    void keepStoredCopy(const std::string& accountID) { copies->copies.insert_or_assign(accountID, key); }

    using Phase = AccountViewModel::Phase;
    using Kind = AccountViewModel::Phase::Kind;

    const std::string hash = std::string(64, 'c');
    const SymmetricKey key = AccountCrypto::generateVaultKey();
    std::shared_ptr<RecordingVaultKeyStore> copies = std::make_shared<RecordingVaultKeyStore>();
    decltype(AccountSecretKeyStore::inMemory()) secretKeys = AccountSecretKeyStore::inMemory();
    account::MemoryKeychainSeam keychain;
    std::shared_ptr<AccountEnrollment> facade;
    ScriptedLockBoundaries lockBoundaries; // outlives the model, as the program's source does
    SecurityLockdownRoad securityLockdown; // likewise
    ManualExecutor main;
    std::optional<AddAccountLinkModel::AddAccountLink> waitingLink;
    std::shared_ptr<AccountViewModel> model;
};

} // namespace testing
} // namespace velmora
