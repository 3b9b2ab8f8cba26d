// The address step and the credentials step of signing in an existing account: which Secret Key
// the sign-in will use, taking over the session this computer already holds, and the sign-in
// attempt itself, which the user can cancel and which shows a notice when it is slow. The texts of
// a refused sign-in or unlock are here too.
#include "app/account/AccountSignInModel.hpp"

#include "app/account/AccountBiometricUnlockModel.hpp"
#include "app/account/AccountCredentialsStep.hpp"
#include "app/account/AccountMessages.hpp"
#include "app/account/AccountSecretKeyModel.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountFlowErrors.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/AccountVaultState.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// Set by the timer in performCancellableSignIn when an attempt is still running after the
// threshold.
constexpr const char* slowSignInNotice = "Signing in and opening your vault\u2026";

// Where the Secret Key of the typed address would come from, read on the facade's queue.
struct SecretKeySources {
    // When true, synchronisedCopy is empty because it was not looked up.
    bool keptHere = false;
    // Empty also when reading the copy failed; the log is then the one trace of the difference.
    std::optional<std::string> synchronisedCopy{};
};

// Checks the key kept here first and the synchronised copy second. A failed read counts as "not
// found", so the worst result is that the user is asked for the key, not that the address step
// breaks off. The arguments are copies because the coroutine outlives the hop to another executor.
Task<SecretKeySources> readSecretKeySources(std::shared_ptr<AccountEnrollment> enrollment, std::string address) {
    co_await resumeOn(enrollment->executor());
    AccountSecretKeyCustody& custody = enrollment->secretKeyCustody();
    bool kept = false;
    try {
        kept = custody.hasSecretKey(address);
    } catch (...) {
        Logger("AccountSignInModel")
            .error("Whether this computer keeps a Secret Key could not be read ({}); the key is "
                   "asked for",
                   {pub(currentExceptionTypeName())});
        kept = false;
    }
    // A kept key wins, so the synchronised copy is not even read.
    if (kept) co_return SecretKeySources{true, std::nullopt};
    std::optional<std::string> copy;
    try {
        Task<std::optional<std::string>> asking = custody.allowedICloudSecretKey(address);
        copy = co_await std::move(asking);
    } catch (...) {
        Logger("AccountSignInModel")
            .error("The synchronised copy of a Secret Key could not be read ({}); the key is "
                   "asked for",
                   {pub(currentExceptionTypeName())});
        copy.reset();
    }
    co_return SecretKeySources{false, std::move(copy)};
}

// The failures that mean the synchronised Secret Key copy did not fit the account.
bool refusesSynchronisedSecretKey(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& auth) {
        return auth.code() == AccountAuthError::Code::invalidCredentials;
    } catch (const AccountCryptoError& crypto) {
        // Each handler accepts a single code. A missing vault, for example, is also an
        // AccountCryptoError but gives false, so it does not condemn the copy.
        return crypto.code() == AccountCryptoError::Code::unwrapFailed;
    } catch (const AccountSecretKeyError& secretKey) {
        return secretKey.code() == AccountSecretKeyError::Code::versionMismatch;
    } catch (...) {
        return false;
    }
}

// The failures after which the credentials step must ask for the Secret Key.
bool asksForSecretKey(const std::exception_ptr& error, bool fieldShown) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountSecretKeyError&) {
        // Whatever the code, a Secret Key error shows the field, even if it is already shown.
        return true;
    } catch (const AccountAuthError& auth) {
        // Refused credentials reveal the field once. When it is already on screen there is nothing
        // more to reveal, and the message alone tells the user.
        return !fieldShown && auth.code() == AccountAuthError::Code::invalidCredentials;
    } catch (...) {
        return false;
    }
}

// The sign-in reached a session whose account has no vault yet.
bool isAccountWithoutVault(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountCryptoError& crypto) {
        return crypto.code() == AccountCryptoError::Code::noVaultEnrolled;
    } catch (...) {
        return false;
    }
}

// Swallows the failure because its callers are already abandoning the attempt and have no use for
// a second error. The logger is held by reference, so its owner must outlive the awaited task.
Task<void> signOutIgnoringFailure(std::shared_ptr<AccountEnrollment> enrollment, const Logger& logger) {
    try {
        Task<void> signingOut = enrollment->signOut();
        co_await std::move(signingOut);
    } catch (...) {
        logger.notice("Signing out after a cancelled or superseded sign-in failed; the session is left to the next "
                      "sign-in or sign-out");
    }
}

} // namespace

// Checks the dependencies before constructing, because the constructor dereferences screen and
// main straight away. Three may be absent and are not checked: signInNow and reportSignInTime get
// defaults in the constructor, and a missing providerAuth is answered with a message in
// signInWith.
std::shared_ptr<AccountSignInModel> AccountSignInModel::make(Dependencies dependencies) {
    const auto require = [](bool present, const char* what) {
        if (!present) throw std::invalid_argument(std::string("AccountSignInModel needs ") + what);
    };
    require(dependencies.screen != nullptr, "the shared screen state");
    require(dependencies.enrollment != nullptr, "the account facade");
    require(dependencies.main != nullptr, "the main executor");
    require(dependencies.secretKey != nullptr, "the Secret Key model");
    require(dependencies.biometric != nullptr, "the biometric unlock model");
    require(dependencies.recoveryKit != nullptr, "the Emergency Kit model");
    require(static_cast<bool>(dependencies.setHasMasterPassword), "a master-password record");
    require(static_cast<bool>(dependencies.setConfirmedPasswordless), "a passwordless record");
    require(static_cast<bool>(dependencies.adoptSession), "a session takeover");
    require(static_cast<bool>(dependencies.restoreHeldSession), "a restored-session check");
    require(static_cast<bool>(dependencies.followLiveSession), "a follower of the live session");
    require(static_cast<bool>(dependencies.openWithThisComputersCopy), "the stored vault-key copy");
    require(static_cast<bool>(dependencies.refreshScheduledDeletion), "the scheduled deletion");
    require(static_cast<bool>(dependencies.readEmergencyKit), "a kit reader");
    require(static_cast<bool>(dependencies.showVaultKeyForm), "the Emergency Kit form");
    require(static_cast<bool>(dependencies.recoveryKeyUnlockBusy), "the Emergency Kit form's state");
    // The object must be owned by a shared_ptr: performCancellableSignIn and
    // applyEmergencyKitSignIn call shared_from_this, which throws for an object without such an
    // owner.
    std::shared_ptr<AccountSignInModel> model(new AccountSignInModel(std::move(dependencies)));
    // The address field is the screens' own; the key sources found for one account are forgotten
    // as soon as it names another.
    const std::weak_ptr<AccountSignInModel> weak = model;
    // The weak pointer lets the screen state keep this callback without keeping the model alive,
    // and a write to the field after the model is gone does nothing.
    model->screen_.email.didSet_ = [weak](const std::string& previous, const std::string& current) {
        if (const std::shared_ptr<AccountSignInModel> alive = weak.lock()) alive->addressDidChange(previous, current);
    };
    return model;
}

// screen_ and main_ are bound from deps_, so deps_ must be declared before them in the class;
// members are initialised in declaration order, whatever order is written here.
AccountSignInModel::AccountSignInModel(Dependencies dependencies)
    : deps_(std::move(dependencies)), screen_(*deps_.screen), main_(*deps_.main) {
    // A steady clock does not jump when the system time is changed, so the measured duration
    // cannot turn negative.
    if (!deps_.signInNow) deps_.signInNow = [] { return std::chrono::steady_clock::now(); };
    if (!deps_.reportSignInTime) {
        // The fallback writes whole milliseconds to the log, cutting off the rest: 1,999,999 ns is
        // logged as 1 ms.
        deps_.reportSignInTime = [](std::chrono::nanoseconds took) {
            static const Logger logger("AccountSignInModel");
            logger.info("Sign-in took {} ms (no telemetry service to record it)",
                        {pub(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())});
        };
    }
}

AccountSignInModel::~AccountSignInModel() = default;

// Two addresses match when loginSalt derives the same value from both, so spelling differences
// that the derivation ignores do not count as another account.
bool AccountSignInModel::sameAccount(const std::string& a, const std::string& b) {
    return AccountCrypto::loginSalt(a) == AccountCrypto::loginSalt(b);
}

// Runs on changes of the address field. An edit that still names the same account keeps what was
// found; otherwise the findings are dropped, while needsSecretKey and the typed key stay until the
// next address step sets them.
void AccountSignInModel::addressDidChange(const std::string& previous, const std::string& current) {
    if (sameAccount(previous, current)) return;
    rejectedICloudSecretKey_.reset();
    secretKeyFoundInICloud.set(false);
    secretKeyHeldHere.set(false);
}

// Replaces any key held earlier. The next continueWithEmail that gets past its phase check takes
// it out, whether or not it fits the address.
void AccountSignInModel::holdSetupCodeKey(std::string email, std::string secretKey) {
    setupCodeSecretKey_ = std::make_pair(std::move(email), std::move(secretKey));
}

// Resets the form and the findings about the synchronised copy. The held-key flag goes only when
// asked for, and a key waiting from a Setup Code is not touched.
void AccountSignInModel::forgetCredentials(Forget what) {
    password.set({});
    secretKeyInput.set({});
    needsSecretKey.set(false);
    if (what == Forget::credentialsAndHeldKey) secretKeyHeldHere.set(false);
    secretKeyFoundInICloud.set(false);
    rejectedICloudSecretKey_.reset();
}

// Decides where the Secret Key will come from, then looks for a session already held for the typed
// address. True means such a session was taken over. False covers all the rest, including a plain
// "go on to the credentials", so it must not be treated as an error.
Task<bool> AccountSignInModel::continueWithEmail() {
    if (!screen_.phase.get().is(Phase::Kind::signedOut)) co_return false;
    screen_.errorMessage.set(std::nullopt);
    password.set({});
    secretKeyInput.set({});
    setupCodeFilledKey_.reset();
    secretKeyFoundInICloud.set(false);
    const std::string address = Text::trimmingSpacesAndNewlines(screen_.email.get());
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;

    // Cleared before the lookup suspends, so the previous address's answer is not on show while
    // the new one is being read.
    secretKeyHeldHere.set(false);
    if (address.empty()) {
        needsSecretKey.set(false);
    } else {
        Task<SecretKeySources> reading = readSecretKeySources(facade, address);
        const SecretKeySources sources = co_await std::move(reading);
        secretKeyHeldHere.set(sources.keptHere);
        // A kept key or an untried synchronised copy hides the field. If copy K1 was refused
        // earlier and K1 is found again, the user is asked for the key; if K2 is found instead, K2
        // is used.
        if (sources.keptHere) {
            needsSecretKey.set(false);
        } else if (sources.synchronisedCopy &&
                   (!rejectedICloudSecretKey_ || *sources.synchronisedCopy != *rejectedICloudSecretKey_)) {
            needsSecretKey.set(false);
            secretKeyFoundInICloud.set(true);
        } else {
            needsSecretKey.set(true);
        }
    }

    // A Setup Code is used by one address step at most, whatever follows.
    if (setupCodeSecretKey_) {
        const std::pair<std::string, std::string> code = std::move(*setupCodeSecretKey_);
        // Emptied before the fit is checked, so a code for another address is discarded as well.
        setupCodeSecretKey_.reset();
        // The code's key is filled in only when the field is shown and the code names this
        // account; a key found above takes precedence.
        if (needsSecretKey.get() && !address.empty() && sameAccount(code.first, address)) {
            secretKeyInput.set(code.second);
            setupCodeFilledKey_ = code.second;
        }
    }
    // This check waits until here so that an empty address also uses up a pending Setup Code.
    if (address.empty()) co_return false;

    Task<bool> askSignedIn = facade->isSignedIn();
    if (!co_await std::move(askSignedIn)) co_return false;
    Task<std::optional<std::string>> askAddress = facade->signedInEmail();
    const std::optional<std::string> signedIn = co_await std::move(askAddress);
    // An address made of blanks counts as no session.
    if (!signedIn || Text::trimmingSpacesAndNewlines(*signedIn).empty() || !sameAccount(*signedIn, address)) {
        co_return false;
    }

    // The typed address is the account already signed in here: open it as a restore would.
    Task<Phase> opening = phaseOfHeldSession(*signedIn);
    // The phase is worked out first and applied later, because the user can leave the address step
    // while this is awaited.
    Phase next = co_await std::move(opening);
    // Other events may have moved on meanwhile: take over only what is still the same.
    if (!screen_.phase.get().is(Phase::Kind::signedOut)) co_return false;
    // The address is read again because another sign-in may have replaced the session. That read
    // suspends too, which is why the phase is tested both before and after it.
    Task<std::optional<std::string>> askAgain = facade->signedInEmail();
    const std::optional<std::string> stillSignedIn = co_await std::move(askAgain);
    if (!stillSignedIn || !sameAccount(*stillSignedIn, *signedIn) || !screen_.phase.get().is(Phase::Kind::signedOut)) {
        co_return false;
    }
    // Only now does anything visible change; every earlier exit has left the phase alone.
    deps_.adoptSession(*signedIn, std::move(next));
    Task<void> biometrics = deps_.biometric->refreshBiometricUnlockState();
    co_await std::move(biometrics);
    co_return true;
}

// Returns the phase a held session should open in without setting it, so the caller can still
// discard the answer. Whether the vault is open is asked first; its stored state matters only
// while it is closed.
Task<AccountSignInModel::Phase> AccountSignInModel::phaseOfHeldSession(std::string signedIn) {
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    try {
        Task<PersistedVaultKeyRestore> restoring = facade->restoreVaultKeyOnThisMac();
        co_await std::move(restoring);
    } catch (...) {
        // Its outcome is not used: the vault's state below decides.
        logger_.info("The Vault Key kept on this computer could not be restored ({}); the vault's state decides",
                     {pub(currentExceptionTypeName())});
    }
    Task<bool> askUnlocked = facade->isUnlocked();
    if (co_await std::move(askUnlocked)) co_return Phase::unlocked();
    // Locked is the answer unless the vault state says otherwise: passwordless leads to the vault
    // key form, and none to creating a master password.
    Phase next = Phase::locked(signedIn);
    try {
        Task<AccountVaultState> askVault = facade->unlock().vaultState();
        const AccountVaultState vault = co_await std::move(askVault);
        if (vault == AccountVaultState::passwordless) next = Phase::needsVaultKey();
        // No vault yet: the account's master password is still to be made.
        if (vault == AccountVaultState::none) next = Phase::needsMasterPassword(signedIn);
    } catch (...) {
        logger_.error("The vault's state could not be read ({}); the vault shows as locked",
                      {pub(currentExceptionTypeName())});
        next = Phase::locked(signedIn);
    }
    co_return next;
}

// Runs one attempt that can be cancelled at any suspension. Each attempt has a generation number
// and a cancellation source, and after each await that precedes a write to the form both are
// checked. An attempt that has become stale leaves the screen alone and at most signs its own
// session out.
Task<void> AccountSignInModel::performCancellableSignIn() {
    if (signInInFlight.get()) co_return;
    // If this attempt gets 5 and the user cancels, cancelSignIn makes it 6. The late result of 5
    // then fails current(), and close() returns at once.
    const std::uint64_t generation = ++signInGeneration_;
    screen_.errorMessage.set(std::nullopt);
    slowSignInMessage.set(std::nullopt);
    signInInFlight.set(true);
    screen_.setPhase(Phase::working());

    slowSignInTimer_.cancel();
    const std::weak_ptr<AccountSignInModel> weak = weak_from_this();
    // The generation is captured so that a timer firing late cannot put its notice on a newer
    // attempt. The weak pointer keeps a pending timer from extending the model's life.
    slowSignInTimer_ = main_.postAfter(deps_.slowSignInThreshold, [weak, generation] {
        const std::shared_ptr<AccountSignInModel> model = weak.lock();
        if (!model) return;
        if (model->signInInFlight.get() && model->signInGeneration_ == generation) {
            model->slowSignInMessage.set(std::string(slowSignInNotice));
        }
    });
    const auto cancellation = std::make_shared<CancellationSource>();
    // cancelSignIn casts this pointer back to CancellationSource, so no other type may be stored
    // here.
    activeSignIn_ = cancellation;
    // Holds the model for the attempt; the attempt's writes are guarded by the generation.
    const std::shared_ptr<AccountSignInModel> self = shared_from_this();
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    const auto current = [&] { return signInGeneration_ == generation && !cancellation->isCancelled(); };
    // Called on the way out of the attempt. Some paths have already reset these fields, and doing
    // so twice is harmless; activeSignIn_ is released nowhere else on those paths.
    const auto close = [&] {
        if (signInGeneration_ != generation) return; // a newer attempt owns these fields
        slowSignInTimer_.cancel();
        slowSignInTimer_ = TimerHandle{};
        activeSignIn_.reset();
        slowSignInMessage.set(std::nullopt);
        signInInFlight.set(false);
    };
    // Whether the attempt used a key typed into the field rather than the one held here.
    const bool typedAKey = needsSecretKey.get() && !Text::trimmingSpacesAndNewlines(secretKeyInput.get()).empty();
    // Returns the form to the signed-out phase with a message. It writes without checking the
    // generation itself, so call it only after current() has been found true.
    const auto fail = [&](std::exception_ptr error, bool usedSynchronisedCopy, const std::optional<std::string>& copy) {
        if (usedSynchronisedCopy && refusesSynchronisedSecretKey(error)) {
            // Remembering the refused copy stops continueWithEmail from choosing the same key
            // again for this account.
            rejectedICloudSecretKey_ = copy;
            secretKeyFoundInICloud.set(false);
            needsSecretKey.set(true);
            secretKeyInput.set({});
        } else if (asksForSecretKey(error, needsSecretKey.get())) {
            // The field shows so that another key can be typed; the held one stays in use
            // while it is left empty.
            needsSecretKey.set(true);
            secretKeyFoundInICloud.set(false);
        }
        slowSignInTimer_.cancel();
        slowSignInTimer_ = TimerHandle{};
        slowSignInMessage.set(std::nullopt);
        signInInFlight.set(false);
        if (usedSynchronisedCopy) {
            screen_.errorMessage.set(AccountMessages::friendlyMessage(error));
        } else {
            // typedAKey was taken at the start because the field may just have been cleared above.
            // The held key is blamed only if none was typed.
            screen_.errorMessage.set(credentialsMessage(error, !typedAKey && secretKeyHeldHere.get(), true));
        }
        screen_.setPhase(Phase::signedOut());
    };
    // A late outcome of an attempt the user gave up on signs out again, unless a newer attempt
    // has started or opened the vault since: that session is the user's current one.
    const auto mayUndoStaleSession = [&] {
        // Suppose attempt 5 is cancelled and 6 is running: the flag is true, so the late result of
        // 5 does not sign out the session 6 is building.
        return !signInInFlight.get() && !screen_.phase.get().is(Phase::Kind::unlocked);
    };

    const auto started = deps_.signInNow();
    const std::string address = screen_.email.get();
    // A missing key ends the attempt here, before the facade is asked to sign in.
    if (AccountCredentialsStep::secretKeyStillNeeded(needsSecretKey.get(), secretKeyInput.get(),
                                                     secretKeyHeldHere.get())) {
        if (current()) {
            fail(std::make_exception_ptr(AccountSecretKeyError(AccountSecretKeyError::Code::needed)), false,
                 std::nullopt);
        }
        // fail() leaves activeSignIn_ set; this releases it.
        close();
        co_return;
    }
    if (!current()) {
        close();
        co_return;
    }
    std::optional<std::string> typedKey;
    // The text is passed on only while the field is shown, and then even if empty. What remains in
    // a hidden field does not take part.
    if (needsSecretKey.get()) typedKey = secretKeyInput.get();
    Task<AccountSignInFlow::SignInAttempt> signing =
        facade->signIn().signInWithICloudSource(address, password.get(), std::move(typedKey), cancellation->token());
    // An ordinary failure comes back inside the attempt as an error, so the branches below read it
    // from there instead of catching it.
    const AccountSignInFlow::SignInAttempt attempt = co_await std::move(signing);

    if (attempt.unlocked()) {
        if (current()) {
            secretKeyInput.set({});
            needsSecretKey.set(false);
            secretKeyHeldHere.set(false);
            secretKeyFoundInICloud.set(false);
            rejectedICloudSecretKey_.reset();
            deps_.setHasMasterPassword(true);
            slowSignInTimer_.cancel();
            slowSignInTimer_ = TimerHandle{};
            slowSignInMessage.set(std::nullopt);
            signInInFlight.set(false);
            screen_.setPhase(Phase::unlocked());
            // Measured before the Secret Key state is refreshed, so that refresh is not counted as
            // sign-in time.
            deps_.reportSignInTime(std::chrono::duration_cast<std::chrono::nanoseconds>(deps_.signInNow() - started));
            Task<void> secretKeyState = deps_.secretKey->refreshCurrentSecretKeyState();
            // signInInFlight is already false, so a new attempt may begin during this await.
            // close() then sees the newer generation and leaves its fields alone.
            co_await std::move(secretKeyState);
        } else if (mayUndoStaleSession()) {
            Task<void> undoing = signOutIgnoringFailure(facade, logger_);
            co_await std::move(undoing);
        }
    } else if (!current()) {
        // A failed attempt can still have opened a session, as an account without a vault shows,
        // so a stale failure is signed out too.
        if (mayUndoStaleSession()) {
            Task<void> undoing = signOutIgnoringFailure(facade, logger_);
            co_await std::move(undoing);
        }
    } else if (attempt.error && isAccountWithoutVault(attempt.error)) {
        // Signed in to an account made on the website whose master password is still to be
        // made: its creation step, as an unlock of the same session would lead to.
        Task<std::optional<std::string>> askAddress = facade->signedInEmail();
        std::optional<std::string> signedInAs;
        try {
            signedInAs = co_await std::move(askAddress);
        } catch (...) {
            logger_.error("The address of an account without a vault could not be read ({}); the sign-in fails",
                          {pub(currentExceptionTypeName())});
            signedInAs.reset();
        }
        // The user may have cancelled while the address was being read, so the check is repeated
        // before anything is written.
        if (!current()) {
            close();
            co_return;
        }
        if (!signedInAs) {
            // Without an address there is no phase to build, so the original error is shown as an
            // ordinary failure.
            fail(attempt.error, false, std::nullopt);
        } else {
            secretKeyInput.set({});
            needsSecretKey.set(false);
            secretKeyHeldHere.set(false);
            slowSignInTimer_.cancel();
            slowSignInTimer_ = TimerHandle{};
            slowSignInMessage.set(std::nullopt);
            signInInFlight.set(false);
            // The session is kept and handed over with its next phase. This is no completed
            // sign-in, so no time is reported.
            deps_.adoptSession(*signedInAs, Phase::needsMasterPassword(*signedInAs));
        }
    } else if (!accountFlowCancelled(attempt.error)) {
        // usedSavedICloudKey serves twice: its presence says that the synchronised copy was used,
        // and its value is the key to remember if it was refused.
        fail(attempt.error, attempt.usedSavedICloudKey.has_value(), attempt.usedSavedICloudKey);
    }
    close();
}

// Puts the screen back at once without waiting for the running attempt, then signs out in case
// that attempt had already reached a session. The attempt may still return later, and it then
// handles its own leftovers through mayUndoStaleSession.
Task<void> AccountSignInModel::cancelSignIn() {
    if (!signInInFlight.get()) co_return;
    // Raised before cancel() is called, so whatever the attempt does in response already counts as
    // stale.
    ++signInGeneration_;
    slowSignInTimer_.cancel();
    slowSignInTimer_ = TimerHandle{};
    // Taken out of the member first, so the member is empty by the time the source is cancelled.
    const std::shared_ptr<void> running = std::exchange(activeSignIn_, nullptr);
    if (running) static_cast<CancellationSource*>(running.get())->cancel();
    slowSignInMessage.set(std::nullopt);
    signInInFlight.set(false);
    screen_.errorMessage.set(std::nullopt);
    screen_.setPhase(Phase::signedOut());
    Task<void> undoing = signOutIgnoringFailure(deps_.enrollment, logger_);
    co_await std::move(undoing);
}

// Takes the address and Secret Key from a kit into the form; it does not start a sign-in. Each
// refusal sets a message and returns before the key field is changed.
Task<void> AccountSignInModel::applyEmergencyKitSignIn(std::string pdfBytes) {
    const std::shared_ptr<AccountSignInModel> keepAlive = shared_from_this();
    // A file that gives no credentials (a damaged PDF, another document, a helper that failed)
    // finds no Secret Key and says so below.
    Task<std::optional<EmergencyKitDocument::ExtractedCredentials>> reading =
        deps_.readEmergencyKit(std::move(pdfBytes));
    const std::optional<EmergencyKitDocument::ExtractedCredentials> read = co_await std::move(reading);
    if (!read) co_return; // a later kit was handed over meanwhile
    const EmergencyKitDocument::ExtractedCredentials& kit = *read;
    const Phase& now = screen_.phase.get();
    // On the unlock form the account is fixed by the phase, so its address is used instead of the
    // field's. The phase is read after the await and so reflects the present screen.
    std::string target = Text::trimmingSpacesAndNewlines(now.is(Phase::Kind::locked) ? now.email : screen_.email.get());
    const std::optional<std::string> kitAddress =
        kit.email ? std::optional<std::string>(Text::trimmingSpacesAndNewlines(*kit.email)) : std::nullopt;
    // The kit's address fills an empty field but does not replace a typed one. Setting it also
    // runs addressDidChange.
    if (!now.is(Phase::Kind::locked) && target.empty() && kitAddress && !kitAddress->empty()) {
        screen_.email.set(*kitAddress);
        target = *kitAddress;
    }
    // A kit without an address passes this check; the parse further down still gets the target
    // address.
    if (!target.empty() && kitAddress && !sameAccount(*kitAddress, target)) {
        screen_.errorMessage.set(AccountMessages::friendlyMessage(
            std::make_exception_ptr(AccountSecretKeyError(AccountSecretKeyError::Code::anotherAccount))));
        co_return;
    }
    // Checked after the address, so a kit for another account is reported as that even when it
    // also lacks a key.
    if (!kit.secretKey) {
        screen_.errorMessage.set(
            std::string("No Secret Key was found in that file. Choose your Velmora Emergency Kit PDF."));
        co_return;
    }
    std::string key = *kit.secretKey;
    if (!target.empty()) {
        try {
            // Parsing and formatting again gives the key its standard spelling with this account's
            // tag. If the parse throws, the key field keeps what it had.
            key = AccountSecretKey::format(AccountSecretKey::accountTag(target), AccountSecretKey::parse(key, target));
        } catch (...) {
            screen_.errorMessage.set(AccountMessages::friendlyMessage(std::current_exception()));
            co_return;
        }
    }
    // The field must be shown, because performCancellableSignIn passes on a typed key only while
    // this is true.
    needsSecretKey.set(true);
    secretKeyFoundInICloud.set(false);
    secretKeyInput.set(key);
    setupCodeFilledKey_.reset();
    screen_.errorMessage.set(std::nullopt);
}

Task<void> AccountSignInModel::pollForArrivingICloudSecretKey() {
    // No cloud keychain exists on this desktop, so no synchronised Secret Key can arrive.
    co_return;
}

// Two failures count as refused credentials: invalidCredentials from the account and unwrapFailed
// from the vault. Others get their usual message. The sign-in passes withAddress as true and the
// unlock form passes false, since the address is not typed there.
std::string AccountSignInModel::credentialsMessage(const std::exception_ptr& error, bool heldKeyUsed,
                                                   bool withAddress) {
    bool refused = false;
    try {
        // A null error skips the rethrow, which would be undefined, and counts as no refusal.
        if (error) std::rethrow_exception(error);
    } catch (const AccountAuthError& e) {
        refused = e.code() == AccountAuthError::Code::invalidCredentials;
    } catch (const AccountCryptoError& e) {
        refused = e.code() == AccountCryptoError::Code::unwrapFailed;
    } catch (...) {
        // Any other failure is no refusal of the credentials.
    }
    if (!refused) return AccountMessages::friendlyMessage(error);
    // With a held key and an address the text opens "Incorrect email or password" and then
    // mentions the held key; from the unlock form it opens "Incorrect password". A typed key is
    // named as a possible mistake in the sentence further down instead.
    if (heldKeyUsed) {
        return std::string(withAddress ? "Incorrect email or password" : "Incorrect password") +
               " \u2014 or the Secret Key this computer holds no longer fits this account. The key is kept: try "
               "your password again, or enter the Secret Key from your Emergency Kit.";
    }
    return std::string(withAddress ? "Incorrect email, password or Secret Key." : "Incorrect password or Secret Key.") +
           " Check the Secret Key against your Emergency Kit.";
}

} // namespace velmora
