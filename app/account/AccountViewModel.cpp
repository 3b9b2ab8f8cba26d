/*
 * Builds the account screens' model, connects the smaller models it is made of, and keeps the
 * shown phase in step with the session held by the enrollment facade. The models share one
 * AccountScreenState, and their callbacks hold this model weakly, so a callback that comes after
 * its end does nothing or returns an empty answer. Deep links, deletion changes and session ends
 * arrive as notifications and run as detached tasks on the main executor. From signedOut,
 * checkForRestoredSession adopts a session found on this computer; signOut and followEndedSession
 * lead back to signedOut. Facade calls suspend, so several methods read the phase again after
 * awaiting, before they act on it.
 */
#include "app/account/AccountViewModel.hpp"

#include "app/account/AccountMessages.hpp"
#include "app/account/UnsavedEmergencyKit.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/sync/OriginDeviceNameCache.hpp"
#include "app/sync/SyncChoice.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/SessionEndedNotice.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountVaultState.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// Translates the screen phase for the first-run sync choice, dropping the address a phase may
// carry. A kind outside the listed cases falls through to signedOut.
SyncChoiceAccountPhase syncPhaseOf(const AccountViewModel::Phase& phase) {
    using Kind = AccountViewModel::Phase::Kind;
    switch (phase.kind) {
    case Kind::locked: return SyncChoiceAccountPhase::locked;
    case Kind::needsMasterPassword: return SyncChoiceAccountPhase::needsMasterPassword;
    case Kind::signedOut: return SyncChoiceAccountPhase::signedOut;
    case Kind::working: return SyncChoiceAccountPhase::working;
    case Kind::unlocked: return SyncChoiceAccountPhase::unlocked;
    case Kind::recoveryRequest: return SyncChoiceAccountPhase::recoveryRequest;
    case Kind::recoveryRedeem: return SyncChoiceAccountPhase::recoveryRedeem;
    case Kind::needsVaultKey: return SyncChoiceAccountPhase::needsVaultKey;
    }
    return SyncChoiceAccountPhase::signedOut;
}

// The session phases: a session is on this computer.
bool isSessionPhase(const AccountViewModel::Phase& phase) {
    using Kind = AccountViewModel::Phase::Kind;
    // The working and recovery phases are left out along with signedOut. followEndedSession relies
    // on this: while signOut shows working, a report that the session ended is ignored, and
    // signOut finishes its own cleanup.
    return phase.is(Kind::locked) || phase.is(Kind::needsMasterPassword) || phase.is(Kind::unlocked) ||
           phase.is(Kind::needsVaultKey);
}

// The outermost frame of a detached task: nobody awaits it, so an exception has to end here as a
// log entry. The model and the body are by-value parameters, which puts them in the coroutine
// frame and keeps both alive across the body's suspensions.
Task<void> runWhileHeld(std::shared_ptr<AccountViewModel> model,
                        std::function<Task<void>(AccountViewModel&)> body, const char* what) {
    try {
        // The body is called inside the try as well as awaited there, so an exception thrown
        // before its task exists is caught too.
        Task<void> task = body(*model);
        co_await std::move(task);
    } catch (const std::exception& error) {
        static const Logger logger("AccountViewModel");
        // Logs the type of the error and not its what() text, which keeps whatever the message
        // carries out of the log.
        logger.error("{} failed and left the account screens as they were: {}",
                     {pub(what), pub(std::string(typeid(error).name()))});
    } catch (...) {
        static const Logger logger("AccountViewModel");
        logger.error("{} failed with an unknown error and left the account screens as they were", {pub(what)});
    }
}

} // namespace

// A factory is needed because the callbacks below capture a weak_ptr, which exists once a
// shared_ptr owns the model; the constructor could not create them. Throws std::invalid_argument
// when the facade, the main executor or the notification centre is null.
std::shared_ptr<AccountViewModel> AccountViewModel::make(Dependencies dependencies) {
    if (!dependencies.enrollment) throw std::invalid_argument("AccountViewModel needs the account facade");
    if (!dependencies.main) throw std::invalid_argument("AccountViewModel needs the main executor");
    if (!dependencies.notificationCenter) throw std::invalid_argument("AccountViewModel needs a notification centre");
    // A kit reader needs an executor to run on. The reverse is accepted: an executor without a
    // reader just leaves PDF reading off.
    if (dependencies.kitPDFReader && !dependencies.kitReading) {
        throw std::invalid_argument("AccountViewModel needs an executor to read kit PDFs on");
    }
    std::shared_ptr<AccountViewModel> model(
        new AccountViewModel(std::move(dependencies), std::make_shared<AccountScreenState>()));
    const std::weak_ptr<AccountViewModel> weak = model;
    // The model owns the screen state and the screen state owns this listener, so a strong capture
    // would form a cycle and neither would be freed. It is registered before the smaller models
    // are made, so no phase they set goes unnoticed.
    model->screen_->addPhaseListener([weak](const Phase& next) {
        if (const std::shared_ptr<AccountViewModel> alive = weak.lock()) alive->phaseDidChange(next);
    });
    AccountViewModel& m = *model;
    // From here the order of creation matters. A model passed directly, such as secretKey_ or
    // biometric_, is copied as a pointer at that moment and must already be made, or null would be
    // handed on. A model made later is reached through a callback that looks it up when called.
    m.secretKey_ = AccountSecretKeyModel::make({m.screen_, m.deps_.enrollment, m.deps_.main, m.deps_.securityLockdown,
                                                m.deps_.setupLink, m.deps_.secretKeyAuthorizer,
                                                m.deps_.screenObservationMonitor, m.deps_.lockBoundaries});
    // The last argument is a raw pointer into the screen state, valid for as long as that state
    // lives.
    m.keyBackup_ = AccountKeyBackupModel::make({m.screen_, m.deps_.enrollment, &m.screen_->hasMasterPassword});
    m.biometric_ = AccountBiometricUnlockModel::make({m.screen_, m.deps_.enrollment});
    // reauth_ is still null here: it is made from devices_ and recovery_, which themselves take
    // this callback. Looking it up through the model at call time breaks that circle, so the
    // callback must not run before make has finished.
    const auto requestReauth = [weak](ReauthAction action) {
        return whileHeld(weak.lock(), [action](AccountViewModel& vm) { return vm.reauth_->requestReauth(action); });
    };
    m.devices_ = AccountDevicesModel::make(
        {m.screen_, m.deps_.enrollment, m.deps_.originDeviceNameCache, requestReauth,
         [weak] { return whileHeld(weak.lock(), [](AccountViewModel& vm) { return vm.followEndedSession(); }); },
         [biometric = m.biometric_] { return biometric->refreshBiometricUnlockState(); }});
    // What the service says about the account's master password, recorded where the sign-in and
    // unlock flows read it.
    const auto recordMasterPassword = [weak](bool has) {
        if (const std::shared_ptr<AccountViewModel> alive = weak.lock()) alive->screen_->recordMasterPassword(has);
    };
    // What the sign-in and the setup both hand back to this model.
    const auto setHasMasterPassword = [weak](bool has) {
        if (const std::shared_ptr<AccountViewModel> alive = weak.lock()) alive->screen_->setHasMasterPassword(has);
    };
    const auto setConfirmedPasswordless = [weak](bool confirmed) {
        if (const std::shared_ptr<AccountViewModel> alive = weak.lock()) {
            alive->screen_->isConfirmedPasswordless.set(confirmed);
        }
    };
    const auto checkForRestoredSession = [weak] {
        return whileHeld(weak.lock(), [](AccountViewModel& vm) { return vm.checkForRestoredSession(); });
    };
    const auto followLiveSession = [weak](std::optional<std::string> setUp, std::optional<std::string> live) {
        return whileHeld(weak.lock(), [setUp = std::move(setUp), live = std::move(live)](AccountViewModel& vm) {
            return vm.followLiveSession(setUp, live);
        });
    };
    m.deletion_ = AccountDeletionModel::make(
        {m.screen_, m.deps_.enrollment,
         [weak] { return whileHeld(weak.lock(), [](AccountViewModel& vm) { return vm.followEndedSession(); }); },
         recordMasterPassword,
         [weak] {
             if (const std::shared_ptr<AccountViewModel> alive = weak.lock()) alive->runLocalAccountCleanup();
         }});
    m.masterPassword_ = AccountMasterPasswordModel::make(
        {m.screen_, m.deps_.enrollment, m.secretKey_, recordMasterPassword,
         [weak] {
             const std::shared_ptr<AccountViewModel> alive = weak.lock();
             return alive ? alive->email.get() : std::string();
         },
         [weak](std::string secretKey) {
             // The Secret Key moves into the closure, which whileHeld keeps in its frame until the
             // kit is reissued. signup_ is looked up inside because it is made further down.
             return whileHeld(weak.lock(), [secretKey = std::move(secretKey)](AccountViewModel& vm) {
                 return vm.signup_->reissueKitWithSecretKey(secretKey);
             });
         }});
    m.signIn_ = AccountSignInModel::make(
        {m.screen_,
         m.deps_.enrollment,
         m.deps_.main,
         m.secretKey_,
         m.biometric_,
         m.recoveryKit_,
         setHasMasterPassword,
         setConfirmedPasswordless,
         [weak](std::string address, Phase next) {
             if (const std::shared_ptr<AccountViewModel> alive = weak.lock()) {
                 alive->adoptRestoredSession(address, std::move(next));
             }
         },
         checkForRestoredSession,
         followLiveSession,
         [weak] { return openWhileHeld(weak.lock()); },
         [weak] {
             return whileHeld(weak.lock(),
                              [](AccountViewModel& vm) { return vm.deletion_->refreshPendingDeletionState(); });
         },
         [weak](std::string bytes) { return readKitWhileHeld(weak.lock(), std::move(bytes)); },
         [weak] {
             if (const std::shared_ptr<AccountViewModel> alive = weak.lock()) {
                 // Empties the recovery key field before the phase changes, so the vault key step
                 // does not open with an earlier entry.
                 alive->recovery_->recoveryKeyInput.set({});
                 alive->setPhase(Phase::needsVaultKey());
             }
         },
         [weak] {
             // recovery_ is made after signIn_, so its busy state is asked for on demand. A model
             // that is gone counts as not busy.
             const std::shared_ptr<AccountViewModel> alive = weak.lock();
             return alive && alive->recovery_->recoveryBusy.get();
         },
         m.deps_.providerAuth,
         m.deps_.availableProviders,
         m.deps_.slowSignInThreshold,
         m.deps_.signInNow,
         m.deps_.reportSignInTime});
    // Any kit the user keeps settles the one a new account owes.
    std::shared_ptr<UnsavedEmergencyKit> unsavedKit;
    // Without settings unsavedKit stays null, is passed on as null to the sign-up model, and has
    // to be tested before use, as runLocalAccountCleanup does.
    if (m.deps_.settings != nullptr) {
        unsavedKit = std::make_shared<UnsavedEmergencyKit>(*m.deps_.settings);
        // The closure shares ownership of the unsaved-kit record, so settling it does not depend
        // on this view model still being alive.
        m.recoveryKit_->setOnKept([unsavedKit] { unsavedKit->settle(); });
    }
    m.unsavedKit_ = unsavedKit;
    m.signup_ = AccountSignupModel::make({m.screen_, m.deps_.enrollment, m.signIn_, m.secretKey_, m.biometric_,
                                          m.recoveryKit_, setHasMasterPassword, setConfirmedPasswordless,
                                          [weak] {
                                              if (const std::shared_ptr<AccountViewModel> alive = weak.lock())
                                                  alive->recovery_->recoveryKeyInput.set({});
                                          },
                                          [weak] { return openWhileHeld(weak.lock()); }, checkForRestoredSession,
                                          followLiveSession,
                                          [weak] {
                                              if (const std::shared_ptr<AccountViewModel> alive = weak.lock())
                                                  alive->forgetLeftAccount(true);
                                          },
                                          unsavedKit});
    m.recovery_ =
        AccountRecoveryModel::make({m.screen_, m.deps_.enrollment, m.deps_.main, m.signIn_, m.secretKey_, m.biometric_,
                                    m.recoveryKit_, m.signup_, m.deps_.kitPDFReader, m.deps_.kitReading, requestReauth,
                                    [weak](ReauthAction action) {
                                        if (const std::shared_ptr<AccountViewModel> alive = weak.lock())
                                            alive->reauth_->askForMasterPassword(action);
                                    },
                                    [weak] {
                                        if (const std::shared_ptr<AccountViewModel> alive = weak.lock())
                                            alive->forgetLeftAccount(false);
                                    }});
    // Must follow devices_ and recovery_, which it takes directly. From here on the requestReauth
    // callback given to them has a model to call.
    m.reauth_ = AccountReauthModel::make({m.screen_, m.deps_.enrollment, m.devices_, m.recovery_});
    m.addAccountLink_ =
        AddAccountLinkModel::make({m.screen_, m.deps_.enrollment, m.signIn_, m.deps_.takeAddAccountLink});
    // Comes last because a notification may arrive as soon as an observer is registered, and the
    // handlers dereference deletion_, addAccountLink_ and other models made above.
    model->installSubscriptions();
    return model;
}

// Members are initialised in the order the class declares them, whatever the order of this list.
// deps_ must therefore be declared before main_, which dereferences its executor, and screen_
// after phase, errorMessage and email, because it moves from the pointer they read. The
// dereferences count on the null checks in make.
AccountViewModel::AccountViewModel(Dependencies dependencies, std::shared_ptr<AccountScreenState> screen)
    : phase(screen->phase), errorMessage(screen->errorMessage), email(screen->email), deps_(std::move(dependencies)),
      main_(*deps_.main), screen_(std::move(screen)) {
    // Without a centre of their own, the scheduled-deletion notifications are expected on the
    // general one. installSubscriptions uses this pointer unchecked, so it has to be filled in
    // here.
    if (!deps_.pendingDeletionNotifications) deps_.pendingDeletionNotifications = deps_.notificationCenter;
    // This and the following dependencies are optional: a missing one is logged once at
    // construction, and the code that uses it later has to cope with null.
    if (!deps_.firstRunAccountSync) {
        logger_.notice("No first-run sync choice was given: the first unlock does not switch sync to the account");
    }
    if (!deps_.originDeviceNameCache) {
        logger_.notice("No origin device name cache was given: the end of a session clears no names");
    }
    if (!deps_.lockBoundaries) {
        logger_.notice("No lock boundary source was given: only a security lockdown or an observed screen hides a "
                       "revealed Secret Key");
    }
    if (!deps_.kitPDFReader) {
        logger_.notice("No kit PDF reader was given: Emergency Kit PDFs cannot be read, only plain-text kits");
    }
}

AccountViewModel::~AccountViewModel() = default;

// Lets a callback that holds the model weakly run a member coroutine. The locked pointer and the
// body live in this frame, so the model cannot be destroyed while the body is suspended. A null
// model completes at once. Unlike runWhileHeld, it passes exceptions on to the caller, who is
// awaiting the result.
Task<void> AccountViewModel::whileHeld(std::shared_ptr<AccountViewModel> model,
                                       std::function<Task<void>(AccountViewModel&)> body) {
    if (!model) co_return;
    Task<void> task = body(*model);
    co_await std::move(task);
}

// The same holding pattern for a call with an answer: a model that is gone reports false, meaning
// the vault was not opened.
Task<bool> AccountViewModel::openWhileHeld(std::shared_ptr<AccountViewModel> model) {
    if (!model) co_return false;
    Task<bool> opening = model->openWithThisComputersCopy();
    co_return co_await std::move(opening);
}

Task<std::optional<EmergencyKitDocument::ExtractedCredentials>> AccountViewModel::readKitWhileHeld(
    std::shared_ptr<AccountViewModel> model, std::string bytes) {
    // A model that is gone gives the same empty optional as a kit without a result, so the caller
    // needs no extra case.
    if (!model) co_return std::nullopt;
    Task<std::optional<EmergencyKitDocument::ExtractedCredentials>> reading =
        model->recovery_->readEmergencyKit(std::move(bytes));
    co_return co_await std::move(reading);
}

// Starts work that nobody awaits. The model is locked here and passed into the task, which keeps
// it alive to the end; if it is already gone, nothing starts. The label is kept as a bare pointer
// and read when a failure is logged, so pass a string literal or other text that outlives the
// task.
void AccountViewModel::runDetached(const std::weak_ptr<AccountViewModel>& weak, const char* what,
                                   std::function<Task<void>(AccountViewModel&)> body) {
    const std::shared_ptr<AccountViewModel> model = weak.lock();
    if (!model) return;
    Executor& main = model->main_;
    spawn(main, runWhileHeld(model, std::move(body), what));
}

void AccountViewModel::installSubscriptions() {
    // The observers are stored in this model, so they capture it weakly; a strong capture would
    // let the model keep itself alive.
    const std::weak_ptr<AccountViewModel> weak = weak_from_this();
    // The deep-link notifications are posted on the main thread.
    confirmationObserver_ =
        deps_.notificationCenter->addObserver(AppNotifications::emailConfirmationDeepLink, [weak](const Notification&) {
            runDetached(weak, "The e-mail confirmation link",
                        [](AccountViewModel& model) { return model.followEmailConfirmation(); });
        });
    addAccountObserver_ =
        deps_.notificationCenter->addObserver(AppNotifications::addAccountDeepLink, [weak](const Notification&) {
            runDetached(weak, "The add-account link",
                        [](AccountViewModel& model) { return model.addAccountLink_->adoptAddAccountLink(); });
        });
    // The scheduled-deletion store posts from its own queue: hop to main first.
    Executor& main = main_;
    // The weak pointer is locked after the hop, inside the posted closure, so the store's queue
    // never holds a strong reference to the model. The executor is captured by reference and must
    // outlive the observer.
    pendingDeletionObserver_ = deps_.pendingDeletionNotifications->addObserver(
        PendingAccountDeletionStore::didChangeNotification, [weak, &main](const Notification&) {
            main.post([weak] {
                runDetached(weak, "The scheduled-deletion refresh",
                            [](AccountViewModel& model) { return model.deletion_->refreshPendingDeletionState(); });
            });
        });
}

// --- phase and e-mail observers ---

void AccountViewModel::setPhase(Phase next) { screen_->setPhase(std::move(next)); }

// Runs as a listener on the shared screen state, not from setPhase, so it also reacts when another
// holder of that state changes the phase. Flags that belong to certain phases are reset here
// instead of at the places that change them.
void AccountViewModel::phaseDidChange(const Phase& next) {
    using Kind = Phase::Kind;
    if (next.startsSessionFormsOver()) {
        screen_->isConfirmedPasswordless.set(false);
    }
    if (isSessionPhase(next)) signedOutNotice.set(std::nullopt);
    // The confirmation message belongs to the signed-out screen alone. Any other phase drops it,
    // so returning to signedOut later does not show it again.
    if (!next.is(Kind::signedOut)) emailConfirmed.set(false);
    // Nothing here remembers whether this is the first unlock: fulfil is called for each unlocked
    // phase reported, and the decision whether there is still something to do is left to it.
    if (next.is(Kind::unlocked) && deps_.firstRunAccountSync) deps_.firstRunAccountSync->fulfil(syncPhaseOf(next));
}

// Compares the login salts derived from the two addresses, not the addresses themselves. Spellings
// that give the same salt therefore count as one account.
bool AccountViewModel::sameAccount(const std::string& a, const std::string& b) {
    return AccountCrypto::loginSalt(a) == AccountCrypto::loginSalt(b);
}

// First looks for a session. If one is found the phase leaves signedOut and no message is needed;
// if it is still signedOut afterwards, the user is told the address is confirmed and can sign in.
// In an unlocked phase the check returns at once and the flag stays unset.
Task<void> AccountViewModel::followEmailConfirmation() {
    errorMessage.set(std::nullopt);
    Task<void> check = checkForRestoredSession();
    co_await std::move(check);
    if (phase.get().is(Phase::Kind::signedOut)) emailConfirmed.set(true);
}

// Clears the shown text before asking the facade, so the notice disappears without waiting for the
// call.
Task<void> AccountViewModel::dismissSignedOutNotice() {
    signedOutNotice.set(std::nullopt);
    auto dismissal = deps_.enrollment->dismissSessionEndedNotice();
    co_await std::move(dismissal);
}

void AccountViewModel::openURL(const std::string& url) {
    if (deps_.openURL) {
        deps_.openURL(url);
        return;
    }
    logger_.notice("No web page opener was given: a page of the account website was not opened");
    errorMessage.set("This page can't be opened from here. Visit " + url + " in your browser.");
}

// --- the restored session ---

Task<void> AccountViewModel::checkForRestoredSession() {
    using Kind = Phase::Kind;
    // Adoption starts from signedOut alone, so a link or callback arriving in another phase
    // changes nothing.
    if (!phase.get().is(Kind::signedOut)) co_return;
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    Task<bool> askSignedIn = facade->isSignedIn();
    const bool signedIn = co_await std::move(askSignedIn);
    std::optional<std::string> address;
    if (signedIn) {
        Task<std::optional<std::string>> askEmail = facade->signedInEmail();
        address = co_await std::move(askEmail);
    }
    // Taken when there is no session and also when there is one without an address, since the
    // locked phase and the later account checks need the address.
    if (!address) {
        Task<void> notice = refreshSignedOutNotice();
        co_await std::move(notice);
        co_return;
    }
    // The stored copy, if any, is taken into the facade; only whether the vault opened counts.
    Task<PersistedVaultKeyRestore> restore = facade->restoreVaultKeyOnThisMac();
    co_await std::move(restore);
    Task<bool> askUnlocked = facade->isUnlocked();
    const bool unlockedNow = co_await std::move(askUnlocked);
    // Several calls were awaited since the first check, and a sign-in may have begun meanwhile.
    // Without this second look the restored session would overwrite that newer phase.
    if (!phase.get().is(Kind::signedOut)) co_return;

    // Shows the best phase known now and refines it later. With an open vault the result is
    // unlocked; with a closed one it is locked for this address, until refineRestoredLockedPhase
    // has read the vault's state.
    adoptRestoredSession(*address, unlockedNow ? Phase::unlocked() : Phase::locked(*address));
    // Read straight after the adoption, so a later difference means that something else changed
    // the phase in between.
    const std::uint64_t adoptedAt = screen_->phaseTransitions();
    Task<void> biometrics = biometric_->refreshBiometricUnlockState();
    co_await std::move(biometrics);
    Task<void> deletion = deletion_->refreshPendingDeletionState();
    co_await std::move(deletion);
    if (!unlockedNow) {
        Task<void> refine = refineRestoredLockedPhase(*address, adoptedAt);
        co_await std::move(refine);
    }
}

// Mirrors the facade's stored notice. Its content does not affect the text: having a notice shows
// the revoked message, and having none clears what was shown before.
Task<void> AccountViewModel::refreshSignedOutNotice() {
    Task<std::optional<SessionEndedNotice>> askNotice = deps_.enrollment->sessionEndedNotice();
    const std::optional<SessionEndedNotice> notice = co_await std::move(askNotice);
    signedOutNotice.set(notice ? std::optional<std::string>(AccountMessages::sessionRevokedMessage()) : std::nullopt);
}

// Fills in and clears the form fields first and changes the phase last, so listeners to the phase
// find the fields ready. For needsVaultKey the recovery key entry is emptied and
// isConfirmedPasswordless is left alone here; the other phases reset that flag.
void AccountViewModel::adoptRestoredSession(const std::string& address, Phase next) {
    email.set(address);
    signIn_->password.set({});
    if (next.is(Phase::Kind::needsVaultKey)) {
        recovery_->recoveryKeyInput.set({});
    } else {
        screen_->isConfirmedPasswordless.set(false);
    }
    setPhase(std::move(next));
}

// Replaces a provisional locked phase once the vault's state is known: password keeps it, none
// leads to needsMasterPassword, and any other state leads to needsVaultKey. The address is taken
// by value because it has to survive the suspensions.
Task<void> AccountViewModel::refineRestoredLockedPhase(std::string address, std::uint64_t adoptedAt) {
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    AccountVaultState state = AccountVaultState::none;
    try {
        Task<AccountVaultState> askState = facade->unlock().vaultState();
        state = co_await std::move(askState);
    } catch (const std::exception&) {
        // The restored locked phase stands; the unlock form reports its own failures.
        logger_.info("The vault's state could not be read; the restored session stays locked");
        co_return;
    }
    // A password vault stays on the unlock form. An account with no vault yet has no master
    // password to unlock with: its creation step shows instead, as an unlock would lead there.
    if (state == AccountVaultState::password) co_return;
    Task<std::optional<std::string>> askEmail = facade->signedInEmail();
    const std::optional<std::string> signedInAs = co_await std::move(askEmail);
    Task<bool> askUnlocked = facade->isUnlocked();
    const bool unlockedNow = co_await std::move(askUnlocked);

    // All facade answers are collected before this point. Nothing is awaited between this snapshot
    // and the adoption below, so work on the main executor cannot slip in between and make the
    // check stale.
    const Phase current = phase.get();
    // The screen may be replaced only if the user has not touched it. Comparing the transition
    // count catches a phase that was left and entered again and so looks the same; a typed
    // password, a shown error, a running unlock or an open biometric prompt each also stop the
    // change.
    const bool unchanged = screen_->phaseTransitions() == adoptedAt && current.is(Phase::Kind::locked) &&
                           current.email == address && signIn_->password.get().empty() && !errorMessage.get() &&
                           !signIn_->unlockBusy.get() && !biometric_->biometricPromptBusy.get();
    if (!unchanged || unlockedNow || !signedInAs || !sameAccount(*signedInAs, address)) co_return;
    if (state == AccountVaultState::none) {
        adoptRestoredSession(*signedInAs, Phase::needsMasterPassword(*signedInAs));
        co_return;
    }
    adoptRestoredSession(address, Phase::needsVaultKey());
    Task<void> biometrics = biometric_->refreshBiometricUnlockState();
    co_await std::move(biometrics);
}

// Tries to open the vault with the key kept on this computer. The restore result is not used:
// isUnlocked decides. On false, phase and e-mail stay as they were and the caller chooses the next
// step; if no address is returned after opening, the earlier e-mail stays.
Task<bool> AccountViewModel::openWithThisComputersCopy() {
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    Task<PersistedVaultKeyRestore> restore = facade->restoreVaultKeyOnThisMac();
    co_await std::move(restore);
    Task<bool> askUnlocked = facade->isUnlocked();
    if (!co_await std::move(askUnlocked)) co_return false;
    Task<std::optional<std::string>> askEmail = facade->signedInEmail();
    if (const std::optional<std::string> address = co_await std::move(askEmail)) email.set(*address);
    setPhase(Phase::unlocked());
    co_return true;
}

// Switches the screens to the session the facade holds now. It goes through signedOut on purpose,
// because checkForRestoredSession does nothing in other phases.
Task<void> AccountViewModel::followLiveSession(std::optional<std::string> setUp, std::optional<std::string> live) {
    using Kind = Phase::Kind;
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    devices_->deviceNotice.set(std::nullopt);
    Task<bool> askUnlocked = facade->isUnlocked();
    if (co_await std::move(askUnlocked)) {
        // An open vault is closed first. Otherwise the check below would find it still unlocked
        // and go straight to the unlocked phase.
        Task<void> closing = facade->lock(true);
        co_await std::move(closing);
    }
    setPhase(Phase::signedOut());
    Task<void> restore = checkForRestoredSession();
    co_await std::move(restore);
    const Phase now = phase.get();
    if (setUp && live && !sameAccount(*setUp, *live) && (now.is(Kind::locked) || now.is(Kind::needsVaultKey))) {
        errorMessage.set("You're now signed in as " + *live + ". Unlock to continue.");
    }
}

// May be called more than once for the same end: the first run leaves signedOut, and the next
// returns at the first check. A session the facade still reports as live also stops it, so a false
// alarm clears nothing.
Task<void> AccountViewModel::followEndedSession() {
    if (!isSessionPhase(phase.get())) co_return;
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    Task<bool> askSignedIn = facade->isSignedIn();
    if (co_await std::move(askSignedIn)) co_return;
    Task<std::optional<SessionEndedNotice>> askNotice = facade->sessionEndedNotice();
    const std::optional<SessionEndedNotice> notice = co_await std::move(askNotice);
    // Another call may have completed the same work, or a sign-out may have begun, during the two
    // awaits.
    if (!isSessionPhase(phase.get())) co_return;
    // Here the held key is forgotten along with the credentials, while runLocalAccountCleanup
    // passes the narrower option. The clearing comes before setPhase, so the signed-out screen
    // does not appear with the old account's data.
    signIn_->forgetCredentials(AccountSignInModel::Forget::credentialsAndHeldKey);
    recovery_->recoveryKeyInput.set({});
    devices_->devices.set({});
    if (deps_.originDeviceNameCache) deps_.originDeviceNameCache->clear();
    devices_->deviceNotice.set(std::nullopt);
    signup_->setupNotice.set(std::nullopt);
    signedOutNotice.set(notice ? std::optional<std::string>(AccountMessages::sessionRevokedMessage()) : std::nullopt);
    setPhase(Phase::signedOut());
}

// Returns the observation token to the caller; the model keeps no copy of it.
ObservationToken AccountViewModel::watchSessionEnd() {
    const std::weak_ptr<AccountViewModel> weak = weak_from_this();
    Executor& main = main_;
    // The facade calls back on the session manager's queue: each end is followed on main.
    ObservationToken token = deps_.enrollment->observeSessionEnds([weak, &main] {
        main.post([weak] {
            runDetached(weak, "Following the end of the session",
                        [](AccountViewModel& model) { return model.followEndedSession(); });
        });
    });
    // Catches up on a session that ended before the observer was in place. Running it after the
    // registration leaves no gap between the two, and an end seen by both is handled once, thanks
    // to the checks in followEndedSession.
    runDetached(weak, "Following the end of the session",
                [](AccountViewModel& model) { return model.followEndedSession(); });
    return token;
}

// --- sign-out ---

Task<void> AccountViewModel::signOut() {
    // While an unlock or biometric prompt is running on the locked screen, the request is dropped,
    // so the two do not compete over the phase.
    if (phase.get().is(Phase::Kind::locked) && (signIn_->unlockBusy.get() || biometric_->biometricPromptBusy.get()))
        co_return;
    errorMessage.set(std::nullopt);
    // Leaves the session phases before the facade is called, so a session-end report caused by
    // this sign-out does not start followEndedSession alongside it.
    setPhase(Phase::working());
    std::exception_ptr failure;
    try {
        Task<void> ending = deps_.enrollment->signOut();
        co_await std::move(ending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        errorMessage.set(AccountMessages::friendlyMessage(failure));
        setPhase(Phase::signedOut());
        co_return;
    }
    runLocalAccountCleanup();
}

// Drops what belonged to an account that is being left for another: the choice made at onboarding,
// the device list and the cached device names. Phase, credentials and kit are not touched. The
// flag affects only whether a missing first-run store is logged.
void AccountViewModel::forgetLeftAccount(bool logMissingFirstRunStore) {
    if (deps_.firstRunAccountSync) {
        deps_.firstRunAccountSync->defaults.removeObject(FirstRunAccountSync::accountChosenAtFirstRunKey);
    } else if (logMissingFirstRunStore) {
        logger_.error("No first-run sync store is connected: the account choice made at onboarding was not dropped");
    }
    devices_->devices.set({});
    if (deps_.originDeviceNameCache) deps_.originDeviceNameCache->clear();
}

// Clears the local traces of an account after a successful sign-out, and is also handed to the
// deletion model. It asks the facade for nothing and never suspends, so on the main executor no
// other task sees it half done.
void AccountViewModel::runLocalAccountCleanup() {
    setPhase(Phase::signedOut());
    if (deps_.firstRunAccountSync) {
        deps_.firstRunAccountSync->defaults.removeObject(FirstRunAccountSync::accountChosenAtFirstRunKey);
    }
    if (deps_.originDeviceNameCache) deps_.originDeviceNameCache->clear();
    devices_->devices.set({});
    signIn_->forgetCredentials(AccountSignInModel::Forget::credentials);
    // The recovery key and the address of its kit are cleared together, so neither is left to be
    // paired with the next account's value.
    recoveryKit_->recoveryKeyHex.set(std::nullopt);
    recoveryKit_->recoveryKitAddress.set(std::nullopt);
    signup_->setupNotice.set(std::nullopt);
    // The kit an account owed goes with its session: another account signed in later owes nothing.
    if (unsavedKit_) unsavedKit_->settle();
    devices_->deviceNotice.set(std::nullopt);
    deletion_->forgetScheduledDeletion();
}

} // namespace velmora
