// The account's devices: listing them, removing one and signing out the others.
#include "app/account/AccountDevicesModel.hpp"

#include "app/account/AccountMessages.hpp"
#include "app/account/AccountScreenState.hpp"
#include "app/account/ReauthAction.hpp"
#include "app/sync/OriginDeviceNameCache.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/SessionReauthRecords.hpp"
#include "core/account/profile/DeviceRevokeOutcome.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// The phases in which devices are handled at all. In any other phase listDevicesNow returns before
// asking the service, and runRevokeDevice says nothing about its outcome after the reload.
bool devicesVaultPhase(const AccountPhase& phase) {
    using Kind = AccountPhase::Kind;
    return phase.is(Kind::locked) || phase.is(Kind::unlocked) || phase.is(Kind::needsVaultKey);
}

// Rethrows the stored exception to read its type and code, since an exception_ptr cannot be
// inspected directly. An exception of another type answers false. The pointer must not be null,
// because rethrowing a null one is undefined; the callers test their failure first.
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

std::shared_ptr<AccountDevicesModel> AccountDevicesModel::make(Dependencies dependencies) {
    // These checks come before construction because the constructor dereferences screen.
    // originDeviceNameCache and beforeListing may be absent and are tested where they are used.
    if (!dependencies.screen) throw std::invalid_argument("AccountDevicesModel needs the account screens' state");
    if (!dependencies.enrollment) throw std::invalid_argument("AccountDevicesModel needs the account facade");
    if (!dependencies.requestReauth) throw std::invalid_argument("AccountDevicesModel needs the re-authentication");
    if (!dependencies.followEndedSession) {
        throw std::invalid_argument("AccountDevicesModel needs to follow the end of the session");
    }
    // The constructor is private, out of reach for std::make_shared, hence the plain new. The
    // shared ownership set up here is what shared_from_this() in loadDevices needs.
    return std::shared_ptr<AccountDevicesModel>(new AccountDevicesModel(std::move(dependencies)));
}

// screen_ refers into the object deps_.screen owns, so deps_ must be declared before screen_ in
// the class: members are initialised in declaration order.
AccountDevicesModel::AccountDevicesModel(Dependencies dependencies)
    : deps_(std::move(dependencies)), screen_(*deps_.screen) {}

Task<void> AccountDevicesModel::loadDevices() {
    // Keeps the model alive across the suspensions below, should its last outside owner let go
    // meanwhile.
    const std::shared_ptr<AccountDevicesModel> keepAlive = shared_from_this();
    if (deps_.beforeListing) {
        Task<void> before = deps_.beforeListing();
        co_await std::move(before);
    }
    Task<void> listing = listDevicesNow();
    co_await std::move(listing);
}

Task<void> AccountDevicesModel::refreshDevicesAfterSyncPass(Date passAt) {
    if (devicesListedForPass_ == passAt) co_return;
    // Recorded before the listing suspends, so another call for the same pass returns at once even
    // while the first still waits. A listing that fails is not repeated for that pass either.
    // beforeListing does not run on this path, unlike in loadDevices.
    devicesListedForPass_ = passAt;
    Task<void> listing = listDevicesNow();
    co_await std::move(listing);
}

Task<void> AccountDevicesModel::listDevicesNow() {
    if (!devicesVaultPhase(screen_.phase.get())) co_return;
    try {
        currentDeviceID.set(deps_.enrollment->currentDeviceID());
    } catch (const std::exception&) {
        // Without an id no row is matched as this computer, but the list is still fetched.
        currentDeviceID.set(std::nullopt);
    }
    const std::uint64_t askedAt = screen_.phaseTransitions();
    std::exception_ptr failure;
    std::vector<AccountDevice> listed;
    try {
        Task<std::vector<AccountDevice>> list = deps_.enrollment->devices().listDevices();
        listed = co_await std::move(list);
    } catch (...) {
        // Kept for after the handler: co_await is not allowed inside a catch block, and following
        // an ended session has to be awaited.
        failure = std::current_exception();
    }
    if (failure) {
        if (devicesAuthErrorIs(failure, AccountAuthError::Code::sessionRevoked)) {
            Task<void> follow = deps_.followEndedSession();
            co_await std::move(follow);
        }
        // Anything else leaves the list as it was, without a message.
        co_return;
    }
    // A list asked for before a sign-out or another account's sign-in is not shown.
    if (screen_.phaseTransitions() != askedAt && !devicesVaultPhase(screen_.phase.get())) co_return;
    // Not moved, because the name cache reads the same list next.
    devices.set(listed);
    if (deps_.originDeviceNameCache) deps_.originDeviceNameCache->update(listed);
}

Task<void> AccountDevicesModel::revokeDevice(std::string id) {
    // This computer is never removed through here. The id goes into a temporary AccountDevice so
    // that sameDevice does the comparison, the same one the rows use, rather than a plain string
    // comparison.
    if (const std::optional<std::string>& current = currentDeviceID.get()) {
        AccountDevice thisComputer;
        thisComputer.id = *current;
        if (thisComputer.sameDevice(id)) co_return;
    }
    screen_.errorMessage.set(std::nullopt);
    deviceNotice.set(std::nullopt);
    // With a sessions window open the removal runs directly; otherwise the id travels inside the
    // ReauthAction, so the removal can be taken up again once identity is proven.
    Task<bool> ask = deps_.enrollment->reauth().holdsReauthWindow(SessionReauthPurpose::sessions);
    const bool open = co_await std::move(ask);
    if (open) {
        Task<void> run = runRevokeDevice(std::move(id));
        co_await std::move(run);
    } else {
        Task<void> reauth = deps_.requestReauth(ReauthAction::revokeDevice(std::move(id)));
        co_await std::move(reauth);
    }
}

Task<void> AccountDevicesModel::runRevokeDevice(std::string id) {
    // The name is looked up before the removal, because the reload further down replaces the list
    // and the device may no longer be in it when the message is written.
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
        // The id is not moved here, since the branch for reauthRequired still needs it.
        Task<DeviceRevokeOutcome> revoke = deps_.enrollment->devices().revokeDevice(id);
        outcome = co_await std::move(revoke);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The earlier window check does not settle the matter: the service can still answer
        // reauthRequired, and the same removal is then handed to the re-authentication instead of
        // being shown as an error.
        if (devicesAuthErrorIs(failure, AccountAuthError::Code::reauthRequired)) {
            Task<void> reauth = deps_.requestReauth(ReauthAction::revokeDevice(std::move(id)));
            co_await std::move(reauth);
        } else {
            screen_.errorMessage.set(AccountMessages::friendlyMessage(failure));
        }
        co_return;
    }
    // Reloading comes before the messages. The listing may find the session ended and the phase
    // may change, in which case the outcome is not reported on a screen it no longer belongs to.
    Task<void> reload = loadDevices();
    co_await std::move(reload);
    if (!devicesVaultPhase(screen_.phase.get())) co_return;
    const std::string shown = AccountMessages::quoted(name);
    switch (outcome) {
    case DeviceRevokeOutcome::signedOut:
        break;
    case DeviceRevokeOutcome::alreadySignedOut:
        deviceNotice.set(shown + " was removed from the list. The sign-in recorded for it had already ended.");
        break;
    // Removal from the list and the end of the sign-in are separate results. Where the sign-in may
    // still be live the text goes to the error line, while alreadySignedOut is a plain notice.
    case DeviceRevokeOutcome::noSessionRecorded:
        screen_.errorMessage.set(shown + " was removed from the list but may still be signed in. " +
                                 "To make sure it isn't, use Sign Out All Other Devices.");
        break;
    case DeviceRevokeOutcome::notFound:
        screen_.errorMessage.set(shown + " had already been removed from the list, so this couldn't sign it out. " +
                                 "To make sure it isn't signed in, use Sign Out All Other Devices.");
        break;
    }
}

Task<void> AccountDevicesModel::signOutOtherDevices() {
    if (signOutOtherDevicesBusy.get()) co_return;
    screen_.errorMessage.set(std::nullopt);
    deviceNotice.set(std::nullopt);
    Task<bool> ask = deps_.enrollment->reauth().holdsReauthWindow(SessionReauthPurpose::sessions);
    const bool open = co_await std::move(ask);
    if (open) {
        Task<void> run = runSignOutOtherDevices();
        co_await std::move(run);
    } else {
        Task<void> reauth = deps_.requestReauth(ReauthAction::signOutOtherDevices());
        co_await std::move(reauth);
    }
}

Task<void> AccountDevicesModel::runSignOutOtherDevices() {
    // Checked again because signOutOtherDevices suspends between its own check and this call, so
    // two requests can both get past the first one. No suspension lies between this check and
    // setting the flag, so on the main executor the second request stops here.
    if (signOutOtherDevicesBusy.get()) co_return;
    signOutOtherDevicesBusy.set(true);
    std::exception_ptr failure;
    try {
        Task<void> signOutOthers = deps_.enrollment->devices().signOutOtherDevices();
        co_await std::move(signOutOthers);
    } catch (...) {
        failure = std::current_exception();
    }
    // This test comes first, so devicesAuthErrorIs below is never given a null pointer.
    if (!failure) {
        deviceNotice.set("Signed out everywhere except this computer. Other devices still appear in Devices, and "
                         "each must sign in again to sync.");
        Task<void> reload = loadDevices();
        co_await std::move(reload);
    } else if (devicesAuthErrorIs(failure, AccountAuthError::Code::reauthRequired)) {
        Task<void> reauth = deps_.requestReauth(ReauthAction::signOutOtherDevices());
        co_await std::move(reauth);
    } else {
        screen_.errorMessage.set(AccountMessages::friendlyMessage(failure));
    }
    signOutOtherDevicesBusy.set(false);
}

} // namespace velmora
