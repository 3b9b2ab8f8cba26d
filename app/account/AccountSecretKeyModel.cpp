// The Secret Key as it lives on this computer: whether it can be shown, the guarded reveal, the
// boundaries that take it off the screen, and the synchronised copy's switch (there is no
// synchronised keychain on this desktop, so the switch only ever shows its unavailable state).

#include "app/account/AccountSecretKeyModel.hpp"

#include "app/crypto/LockBoundaryEvent.hpp"
#include "app/crypto/LockBoundarySource.hpp"
#include "app/security/SecurityError.hpp"
#include "app/security/auth/RevealAuthenticating.hpp"
#include "app/security/protection/ScreenObservationMonitor.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <stdexcept>

namespace velmora {

namespace {

constexpr const char* screenObservedText = "Stop screen sharing or screen recording before viewing your Secret Key.";
constexpr const char* authenticationIncompleteText = "Authentication didn't complete. Your Secret Key stayed hidden.";
constexpr const char* keyUnavailableText = "Your Secret Key isn't available to show on this computer right now.";

// Read on the facade's queue, where its custody rules run.
Task<SecretKeyICloudSyncState> readSecretKeyCopyState(std::shared_ptr<AccountEnrollment> enrollment) {
    // The facade is held by value, so the coroutine's frame keeps it alive across the change of
    // queue and the wait for the answer.
    co_await resumeOn(enrollment->executor());
    Task<SecretKeyICloudSyncState> read = enrollment->secretKeyCustody().secretKeyICloudSyncState();
    co_return co_await std::move(read);
}

// The flag is the reverse of the switch on screen: switching the copy on arrives here as optOut
// false. The address is taken by value because it must outlive the hop to the facade's queue.
Task<SecretKeyICloudSyncUpdateResult> writeSecretKeyOptOut(std::shared_ptr<AccountEnrollment> enrollment, bool optOut,
                                                           std::string address) {
    co_await resumeOn(enrollment->executor());
    Task<SecretKeyICloudSyncUpdateResult> write =
        enrollment->secretKeyCustody().setSecretKeyICloudOptOut(optOut, std::move(address));
    co_return co_await std::move(write);
}

// The texts of the security services that say why the owner check cannot be done; any other
// failure reads as an incomplete authentication.
std::string revealFailureText(const std::exception_ptr& error) {
    // Rethrowing is how the stored exception gets its type back. Four codes pass on their own
    // text; an authenticationFailed, like an exception of another type, ends as the general
    // sentence.
    try {
        std::rethrow_exception(error);
    } catch (const SecurityError& e) {
        using Code = SecurityError::Code;
        switch (e.code()) {
        case Code::biometricNotAvailable:
        case Code::biometricNotEnrolled:
        case Code::lockoutActive:
        case Code::maxAttemptsExceeded: return e.what();
        default: return authenticationIncompleteText;
        }
    } catch (...) {
        return authenticationIncompleteText;
    }
}

} // namespace

std::shared_ptr<AccountSecretKeyModel> AccountSecretKeyModel::make(Dependencies dependencies) {
    // These checks come before the construction because the constructor dereferences the screen
    // state and the main executor straight away.
    if (!dependencies.screen) throw std::invalid_argument("AccountSecretKeyModel needs the account screens' state");
    if (!dependencies.enrollment) throw std::invalid_argument("AccountSecretKeyModel needs the account facade");
    if (!dependencies.main) throw std::invalid_argument("AccountSecretKeyModel needs the main executor");
    std::shared_ptr<AccountSecretKeyModel> model(new AccountSecretKeyModel(std::move(dependencies)));
    // Subscribing waits until a shared_ptr owns the model: inside the constructor weak_from_this()
    // would still be empty, and each callback would find no model.
    model->installSubscriptions();
    return model;
}

// The constructing thread is remembered as the main thread, so make() has to be called there.
// dismissSecretKeyOnMain() compares against it to choose between clearing at once and posting.
AccountSecretKeyModel::AccountSecretKeyModel(Dependencies dependencies)
    : deps_(std::move(dependencies)), screen_(*deps_.screen), main_(*deps_.main),
      mainThread_(std::this_thread::get_id()) {}

AccountSecretKeyModel::~AccountSecretKeyModel() = default;

void AccountSecretKeyModel::installSubscriptions() {
    // The screen state keeps its phase listeners for its whole life and the model holds the screen
    // state. A strong pointer in the listener would close that circle and neither object would be
    // freed.
    const std::weak_ptr<AccountSecretKeyModel> weak = weak_from_this();
    screen_.addPhaseListener([weak](const AccountPhase& next) {
        if (const std::shared_ptr<AccountSecretKeyModel> model = weak.lock()) model->phaseDidChange(next);
    });
    // Takes a revealed Secret Key off the screen at every boundary where it must not stay: sleep,
    // screen lock, screen saver, session switch, a security lockdown, the screen starting to be
    // observed.
    boundaryObservers_.clear();
    if (deps_.lockBoundaries) {
        boundaryObservers_.push_back(deps_.lockBoundaries->observe([weak](LockBoundaryEvent event) {
            if (isLockBoundary(event)) dismissSecretKeyOnMain(weak);
        }));
    }
    if (deps_.securityLockdown != nullptr) {
        boundaryObservers_.push_back(deps_.securityLockdown->connect(lockdowns_));
    } else {
        logger_.error("No lockdown reaches the Secret Key: a revealed key stays on screen at a security lockdown");
    }
    if (deps_.screenObservationMonitor) {
        screenObservationSubscription_ =
            deps_.screenObservationMonitor->isBeingObserved.subscribe(main_, [weak](const bool& observed) {
                if (observed) dismissSecretKeyOnMain(weak);
            });
    }
}

void AccountSecretKeyModel::dismissSecretKeyOnMain(const std::weak_ptr<AccountSecretKeyModel>& weak) {
    const std::shared_ptr<AccountSecretKeyModel> model = weak.lock();
    if (!model) return;
    // Both steps are needed: clearing the field removes a key already on screen, while the raised
    // epoch stops a reveal that is still waiting from putting one there afterwards.
    const auto clear = [](AccountSecretKeyModel& m) {
        ++m.secretKeyRevealEpoch_;
        m.revealedSecretKey.set(std::nullopt);
    };
    // On the main thread the key goes before this call returns, not at some later turn of the
    // executor.
    if (std::this_thread::get_id() == model->mainThread_) {
        clear(*model);
        return;
    }
    // The posted task captures the weak pointer, so a model destroyed before the task runs is
    // simply skipped.
    model->main_.post([weak, clear] {
        if (const std::shared_ptr<AccountSecretKeyModel> alive = weak.lock()) clear(*alive);
    });
}

void AccountSecretKeyModel::phaseDidChange(const AccountPhase& next) {
    // Entering the unlocked phase does not by itself offer the key; refreshCurrentSecretKeyState()
    // has to find one first.
    if (next.is(AccountPhase::Kind::unlocked)) return;
    canShowSecretKey.set(false);
    // secretKeyRevealBusy is left as it is: a reveal in flight sees the changed epoch when it
    // resumes and lowers the flag itself. Until then a second reveal is turned away.
    ++secretKeyRevealEpoch_;
    revealedSecretKey.set(std::nullopt);
    secretKeyRevealError.set(std::nullopt);
    secretKeyICloudSyncEnabled.set(false);
    secretKeyICloudSyncAvailability.set(std::nullopt);
    secretKeyICloudSyncBusy.set(false);
    secretKeyICloudSyncError.set(std::nullopt);
}

void AccountSecretKeyModel::clearSecretKeyICloudSyncState() {
    secretKeyICloudSyncEnabled.set(false);
    secretKeyICloudSyncAvailability.set(std::nullopt);
    secretKeyICloudSyncError.set(std::nullopt);
}

// Unlike phaseDidChange(), this leaves the reveal's error text and both busy flags standing, so a
// refresh that finds no key does not wipe the reason a reveal has just given.
void AccountSecretKeyModel::resetSecretKeyState() {
    canShowSecretKey.set(false);
    ++secretKeyRevealEpoch_;
    revealedSecretKey.set(std::nullopt);
    clearSecretKeyICloudSyncState();
}

Task<void> AccountSecretKeyModel::refreshCurrentSecretKeyState() {
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked)) {
        resetSecretKeyState();
        co_return;
    }
    // The coroutine uses members after its waits, so it holds the model itself; the caller may let
    // go of its pointer meanwhile.
    const std::shared_ptr<AccountSecretKeyModel> keepAlive = shared_from_this();
    std::optional<std::pair<std::string, std::string>> current;
    try {
        Task<std::optional<std::pair<std::string, std::string>>> read = deps_.enrollment->currentSecretKey();
        current = co_await std::move(read);
    } catch (const std::exception&) {
        resetSecretKeyState();
        co_return;
    }
    // The phase is tested again because it may have changed during the read. The link built here
    // is thrown away; it only proves that a reveal could build one, so the action is not offered
    // for a key that would then fail. The test of current must stay ahead of the dereferences.
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked) || !current || screen_.needsSecretKeyUpgrade.get() ||
        !deps_.setupLink || !deps_.setupLink(current->first, current->second)) {
        resetSecretKeyState();
        co_return;
    }
    canShowSecretKey.set(true);
    Task<void> copy = refreshSecretKeyICloudSyncState();
    co_await std::move(copy);
}

Task<bool> AccountSecretKeyModel::authorizeSecretKeyReveal() {
    if (!deps_.secretKeyAuthorizer) {
        logger_.error("No device-owner check was given: the Secret Key stays hidden");
        // Thrown rather than returned as false, so it takes the same path in
        // revealCurrentSecretKey() as a check that fails with an error; this code reads there as
        // an incomplete authentication.
        throw SecurityError(SecurityError::Code::authenticationFailed);
    }
    const std::shared_ptr<SecretKeyRevealAuthorizing> authorizer = deps_.secretKeyAuthorizer;
    Task<bool> check = authorizer->authenticateFresh(AuthBoundary::showAccountSecretKey);
    co_return co_await std::move(check);
}

Task<void> AccountSecretKeyModel::revealCurrentSecretKey() {
    // One reveal runs at a time; a second request while the owner check is open is dropped, not
    // queued.
    if (secretKeyRevealBusy.get()) co_return;
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked) || !canShowSecretKey.get() ||
        screen_.needsSecretKeyUpgrade.get())
        co_return;
    ScreenObservationMonitor* const monitor = deps_.screenObservationMonitor;
    // Without a way to tell whether the screen is watched, the key is never shown.
    const auto screenObserved = [monitor] {
        if (!monitor) return true;
        // Refreshed before reading, so the decision does not rest on the value left by the last
        // notification.
        monitor->refresh();
        return monitor->isBeingObserved.get();
    };
    if (!monitor) logger_.error("No screen observation monitor was given: the Secret Key stays hidden");
    if (screenObserved()) {
        secretKeyRevealError.set(screenObservedText);
        co_return;
    }
    const std::shared_ptr<AccountSecretKeyModel> keepAlive = shared_from_this();
    // The reveal remembers the epoch it began with. If it starts at 4 and the user dismisses
    // during the owner check, the epoch becomes 5 and the reveal ends without showing a key.
    const std::uint64_t epoch = secretKeyRevealEpoch_;
    // Raised before the first wait, so that a call arriving during it meets the guard at the top.
    // Every way out below has to lower it again.
    secretKeyRevealBusy.set(true);
    secretKeyRevealError.set(std::nullopt);
    // The phase alone would not do: after a lock and a new unlock during the wait it reads
    // unlocked again, but the epoch has moved on.
    const auto stillCurrent = [this, epoch] {
        return secretKeyRevealEpoch_ == epoch && screen_.phase.get().is(AccountPhase::Kind::unlocked);
    };
    const auto abandon = [this] { secretKeyRevealBusy.set(false); };
    // Whether the reveal may go on after a wait: this reveal is still the one asked for and no
    // one is watching the screen (else it is given up, saying why where the screen is watched).
    const auto mayGoOn = [&] {
        if (!stillCurrent()) {
            abandon();
            return false;
        }
        if (screenObserved()) {
            secretKeyRevealError.set(screenObservedText);
            abandon();
            return false;
        }
        return true;
    };
    const auto failWith = [&](const std::exception_ptr& error) {
        // A voided reveal keeps its failure to itself, so no error appears on a screen that has
        // moved on; the busy flag is lowered either way.
        if (stillCurrent()) secretKeyRevealError.set(revealFailureText(error));
        secretKeyRevealBusy.set(false);
    };

    bool confirmed = false;
    std::exception_ptr failure;
    try {
        Task<bool> check = authorizeSecretKeyReveal();
        confirmed = co_await std::move(check);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        failWith(failure);
        co_return;
    }
    // Asked before looking at the answer: a reveal that was voided while the owner check was open
    // ends silently, even if the check was refused.
    if (!mayGoOn()) co_return;
    if (!confirmed) {
        secretKeyRevealError.set(authenticationIncompleteText);
        abandon();
        co_return;
    }

    // The key is read only once the owner is confirmed. refreshCurrentSecretKeyState() does not
    // keep the one it read, so the model holds no copy between reveals.
    std::optional<std::pair<std::string, std::string>> current;
    try {
        Task<std::optional<std::pair<std::string, std::string>>> read = deps_.enrollment->currentSecretKey();
        current = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        failWith(failure);
        co_return;
    }
    if (!current) {
        // Only a reveal that is still current may withdraw the action; after a change of phase the
        // flag may already describe another session.
        if (stillCurrent()) {
            canShowSecretKey.set(false);
            secretKeyRevealError.set(keyUnavailableText);
        }
        abandon();
        co_return;
    }
    // Reading the key was another wait, in which sharing may have begun or the vault been locked.
    // No wait follows, so this check still holds when the key is set.
    if (!mayGoOn()) co_return;
    std::optional<std::string> link;
    if (deps_.setupLink) {
        link = deps_.setupLink(current->first, current->second);
    } else {
        logger_.error("No setup-link builder was given: the Secret Key stays hidden");
    }
    if (!link) {
        // A key without a link is not shown in part: the action is withdrawn, as for a missing
        // key.
        canShowSecretKey.set(false);
        secretKeyRevealError.set(keyUnavailableText);
        abandon();
        co_return;
    }
    // The link was built from the address and key before they are moved out here. The fresh id
    // makes two reveals of the same key compare unequal, so the second counts as a new value.
    revealedSecretKey.set(RevealedSecretKey{Uuid::random().uuidString(), std::move(current->first),
                                            std::move(current->second), std::move(*link)});
    secretKeyRevealBusy.set(false);
}

void AccountSecretKeyModel::dismissSecretKey() {
    // Raised even when no key is on screen, so a dismissal also cancels a reveal still waiting for
    // the owner check.
    ++secretKeyRevealEpoch_;
    revealedSecretKey.set(std::nullopt);
}

Task<void> AccountSecretKeyModel::refreshSecretKeyICloudSyncState() {
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked)) {
        clearSecretKeyICloudSyncState();
        co_return;
    }
    const std::shared_ptr<AccountSecretKeyModel> keepAlive = shared_from_this();
    Task<SecretKeyICloudSyncState> read = readSecretKeyCopyState(deps_.enrollment);
    const SecretKeyICloudSyncState state = co_await std::move(read);
    // The answer may arrive after the vault was locked; writing it then would bring back state
    // that phaseDidChange() had cleared.
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked)) {
        clearSecretKeyICloudSyncState();
        co_return;
    }
    secretKeyICloudSyncAvailability.set(state.availability);
    secretKeyICloudSyncEnabled.set(state.isEnabled);
    // While the copy is available an earlier error stays, so a refresh does not erase the report
    // of a failed write. Once it is not available, that error no longer applies.
    if (state.availability.kind != ICloudKeychainAvailability::Kind::available) secretKeyICloudSyncError.set(std::nullopt);
}

Task<void> AccountSecretKeyModel::setSecretKeyICloudSync(bool enabled) {
    if (secretKeyICloudSyncBusy.get()) co_return;
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked) || !canShowSecretKey.get()) co_return;
    const std::shared_ptr<AccountSecretKeyModel> keepAlive = shared_from_this();
    Task<std::optional<std::string>> askEmail = deps_.enrollment->signedInEmail();
    const std::optional<std::string> address = co_await std::move(askEmail);
    // Tested again because the flag is raised only after the address has arrived: two quick clicks
    // can both pass the first test, and the one that resumes second stops here.
    if (!address || secretKeyICloudSyncBusy.get()) co_return;
    secretKeyICloudSyncBusy.set(true);
    secretKeyICloudSyncError.set(std::nullopt);
    Task<SecretKeyICloudSyncUpdateResult> write = writeSecretKeyOptOut(deps_.enrollment, !enabled, *address);
    const SecretKeyICloudSyncUpdateResult result = co_await std::move(write);
    // The result is dropped because the fields were already cleared on leaving the phase; only the
    // busy flag is settled.
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked)) {
        secretKeyICloudSyncBusy.set(false);
        co_return;
    }
    using Kind = SecretKeyICloudSyncUpdateResult::Kind;
    // The switch follows the state that came back, not the value asked for. If switching on fails
    // and the state says off, it returns to off and the error explains why.
    switch (result.kind) {
    case Kind::updated:
        secretKeyICloudSyncAvailability.set(result.state.availability);
        secretKeyICloudSyncEnabled.set(result.state.isEnabled);
        break;
    case Kind::unavailable:
        secretKeyICloudSyncAvailability.set(result.availability);
        secretKeyICloudSyncEnabled.set(false);
        break;
    case Kind::failed:
        secretKeyICloudSyncAvailability.set(result.state.availability);
        secretKeyICloudSyncEnabled.set(result.state.isEnabled);
        // The two directions warn of different things: a failed save leaves no new copy, a failed
        // removal may leave the old one. With status 5 the text contains "(error 5)".
        secretKeyICloudSyncError.set(
            enabled ? "Couldn't save your Secret Key to iCloud Keychain (error " + std::to_string(result.status) +
                          "). Your Secret Key stays on this computer only."
                    : "Couldn't remove your Secret Key from iCloud Keychain (error " + std::to_string(result.status) +
                          "). The copy in iCloud Keychain may still be there.");
        break;
    }
    secretKeyICloudSyncBusy.set(false);
}

// Before the first refresh the availability is empty, so the switch takes no input until an answer
// has come.
bool AccountSecretKeyModel::secretKeyICloudSyncInteractive() const {
    const std::optional<ICloudKeychainAvailability> availability = secretKeyICloudSyncAvailability.get();
    return screen_.phase.get().is(AccountPhase::Kind::unlocked) && canShowSecretKey.get() && availability &&
           availability->kind == ICloudKeychainAvailability::Kind::available && !secretKeyICloudSyncBusy.get();
}

std::optional<std::string> AccountSecretKeyModel::secretKeyICloudSyncNote() const {
    // An error from the last write goes ahead of the note on availability.
    if (std::optional<std::string> error = secretKeyICloudSyncError.get()) return error;
    const std::optional<ICloudKeychainAvailability> availability = secretKeyICloudSyncAvailability.get();
    if (!availability) return std::nullopt;
    using Kind = ICloudKeychainAvailability::Kind;
    switch (availability->kind) {
    // There is no synchronised keychain on this desktop: its unavailable notes, which name one, are
    // not shown; the switch stays off and inert.
    case Kind::unavailable:
    case Kind::missingEntitlement:
    case Kind::available: return std::nullopt;
    case Kind::disabledByAdmin: return "Turned off by your organization's administrator.";
    }
    return std::nullopt;
}

} // namespace velmora
