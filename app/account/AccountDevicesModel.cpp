// The account's devices: listing them, removing one, signing out the others, and signing this
// computer out with the local account cleanup that a deleted account also runs.
#include "app/account/AccountViewModel.hpp"

#include "app/sync/OriginDeviceNameCache.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountEnrollment.hpp"
#include "core/account/identity/SessionReauthRecords.hpp"
#include "core/account/profile/DeviceRevokeOutcome.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

namespace {

bool devicesVaultPhase(const AccountViewModel::Phase& phase) {
    using Kind = AccountViewModel::Phase::Kind;
    return phase.is(Kind::locked) || phase.is(Kind::unlocked) || phase.is(Kind::needsVaultKey);
}

bool devicesAuthErrorIs(const std::exception_ptr& error, AccountAuthError::Code code) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& e) {
        return e.code() == code;
    } catch (...) {
        return false;
    }
}

} // namespace

Task<void> AccountViewModel::loadDevices() {
    Task<void> biometrics = refreshBiometricUnlockState();
    co_await std::move(biometrics);
    Task<void> listing = listDevicesNow();
    co_await std::move(listing);
}

Task<void> AccountViewModel::refreshDevicesAfterSyncPass(Date passAt) {
    if (devicesListedForPass_ == passAt) co_return;
    devicesListedForPass_ = passAt;
    Task<void> listing = listDevicesNow();
    co_await std::move(listing);
}

Task<void> AccountViewModel::listDevicesNow() {
    if (!devicesVaultPhase(phase.get())) co_return;
    try {
        currentDeviceID.set(deps_.enrollment->currentDeviceID());
    } catch (const std::exception&) {
        currentDeviceID.set(std::nullopt);
    }
    const std::uint64_t askedAt = screen_->phaseTransitions();
    std::exception_ptr failure;
    std::vector<AccountDevice> listed;
    try {
        Task<std::vector<AccountDevice>> list = deps_.enrollment->listDevices();
        listed = co_await std::move(list);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (devicesAuthErrorIs(failure, AccountAuthError::Code::sessionRevoked)) {
            Task<void> follow = followEndedSession();
            co_await std::move(follow);
        }
        // Anything else leaves the list as it was, without a message.
        co_return;
    }
    // A list asked for before a sign-out or another account's sign-in is not shown.
    if (screen_->phaseTransitions() != askedAt && !devicesVaultPhase(phase.get())) co_return;
    devices.set(listed);
    if (deps_.originDeviceNameCache) deps_.originDeviceNameCache->update(listed);
}

Task<void> AccountViewModel::revokeDevice(std::string id) {
    if (const std::optional<std::string>& current = currentDeviceID.get()) {
        AccountDevice thisComputer;
        thisComputer.id = *current;
        if (thisComputer.sameDevice(id)) co_return;
    }
    errorMessage.set(std::nullopt);
    deviceNotice.set(std::nullopt);
    Task<bool> ask = deps_.enrollment->holdsReauthWindow(SessionReauthPurpose::sessions);
    const bool open = co_await std::move(ask);
    if (open) {
        Task<void> run = runRevokeDevice(std::move(id));
        co_await std::move(run);
    } else {
        Task<void> reauth = requestReauth(ReauthAction::revokeDevice(std::move(id)));
        co_await std::move(reauth);
    }
}

Task<void> AccountViewModel::runRevokeDevice(std::string id) {
    std::optional<std::string> name;
    for (const AccountDevice& device : devices.get()) {
        if (device.sameDevice(id)) {
            name = device.name;
            break;
        }
    }
    std::exception_ptr failure;
    DeviceRevokeOutcome outcome = DeviceRevokeOutcome::signedOut;
    try {
        Task<DeviceRevokeOutcome> revoke = deps_.enrollment->revokeDevice(id);
        outcome = co_await std::move(revoke);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (devicesAuthErrorIs(failure, AccountAuthError::Code::reauthRequired)) {
            Task<void> reauth = requestReauth(ReauthAction::revokeDevice(std::move(id)));
            co_await std::move(reauth);
        } else {
            errorMessage.set(friendlyMessage(failure));
        }
        co_return;
    }
    Task<void> reload = loadDevices();
    co_await std::move(reload);
    if (!devicesVaultPhase(phase.get())) co_return;
    const std::string shown = quoted(name);
    switch (outcome) {
    case DeviceRevokeOutcome::signedOut:
        break;
    case DeviceRevokeOutcome::alreadySignedOut:
        deviceNotice.set(shown + " was removed from the list. The sign-in recorded for it had already ended.");
        break;
    case DeviceRevokeOutcome::noSessionRecorded:
        errorMessage.set(shown + " was removed from the list but may still be signed in. " +
                         "To make sure it isn't, use Sign Out All Other Devices.");
        break;
    case DeviceRevokeOutcome::notFound:
        errorMessage.set(shown + " had already been removed from the list, so this couldn't sign it out. " +
                         "To make sure it isn't signed in, use Sign Out All Other Devices.");
        break;
    }
}

Task<void> AccountViewModel::signOutOtherDevices() {
    if (signOutOtherDevicesBusy.get()) co_return;
    errorMessage.set(std::nullopt);
    deviceNotice.set(std::nullopt);
    Task<bool> ask = deps_.enrollment->holdsReauthWindow(SessionReauthPurpose::sessions);
    const bool open = co_await std::move(ask);
    if (open) {
        Task<void> run = runSignOutOtherDevices();
        co_await std::move(run);
    } else {
        Task<void> reauth = requestReauth(ReauthAction::signOutOtherDevices());
        co_await std::move(reauth);
    }
}

Task<void> AccountViewModel::runSignOutOtherDevices() {
    if (signOutOtherDevicesBusy.get()) co_return;
    signOutOtherDevicesBusy.set(true);
    std::exception_ptr failure;
    try {
        Task<void> signOutOthers = deps_.enrollment->signOutOtherDevices();
        co_await std::move(signOutOthers);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        deviceNotice.set("Signed out everywhere except this computer. Other devices still appear in Devices, and "
                         "each must sign in again to sync.");
        Task<void> reload = loadDevices();
        co_await std::move(reload);
    } else if (devicesAuthErrorIs(failure, AccountAuthError::Code::reauthRequired)) {
        Task<void> reauth = requestReauth(ReauthAction::signOutOtherDevices());
        co_await std::move(reauth);
    } else {
        errorMessage.set(friendlyMessage(failure));
    }
    signOutOtherDevicesBusy.set(false);
}

Task<void> AccountViewModel::signOut() {
    if (phase.get().is(Phase::Kind::locked) && (unlockBusy.get() || biometricPromptBusy.get())) co_return;
    errorMessage.set(std::nullopt);
    setPhase(Phase::working());
    std::exception_ptr failure;
    try {
        Task<void> ending = deps_.enrollment->signOut();
        co_await std::move(ending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        errorMessage.set(friendlyMessage(failure));
        setPhase(Phase::signedOut());
        co_return;
    }
    runLocalAccountCleanup();
}

void AccountViewModel::runLocalAccountCleanup() {
    setPhase(Phase::signedOut());
    if (deps_.firstRunAccountSync) {
        deps_.firstRunAccountSync->defaults.removeObject(FirstRunAccountSync::accountChosenAtFirstRunKey);
    }
    if (deps_.originDeviceNameCache) deps_.originDeviceNameCache->clear();
    devices.set({});
    password.set({});
    secretKeyInput.set({});
    needsSecretKey.set(false);
    secretKeyFoundInICloud.set(false);
    rejectedICloudSecretKey_.reset();
    recoveryKit_->recoveryKeyHex.set(std::nullopt);
    recoveryKit_->recoveryKitAddress.set(std::nullopt);
    setupNotice.set(std::nullopt);
    deviceNotice.set(std::nullopt);
    pendingDeletionDate.set(std::nullopt);
    pendingDeletionError.set(std::nullopt);
    pendingDeletionShowsWebFallback.set(false);
}

} // namespace velmora
