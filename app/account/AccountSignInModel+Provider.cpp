// Sign-in with an identity provider: the provider's page through the injected authenticator, the
// code exchange with the account facade, and the phase its outcome leads to.
#include "app/account/AccountSignInModel.hpp"

#include "app/account/AccountBiometricUnlockModel.hpp"
#include "app/account/AccountRecoveryKitModel.hpp"
#include "app/account/AccountSecretKeyModel.hpp"
#include "app/account/OAuthSignInError.hpp"
#include "app/account/ProviderAuthenticating.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/ProviderSignInOutcome.hpp"
#include "platform/foundation/Hex.hpp"

namespace velmora {

namespace {

// Rethrows the stored exception so that its type can be matched. An OAuthSignInError of kind
// cancelled gives true; another kind, or another exception type, gives false. The pointer must not
// be null, because rethrowing a null exception_ptr is undefined.
bool providerSheetCancelled(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const OAuthSignInError& oauth) {
        return oauth.kind() == OAuthSignInError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

} // namespace

// Finds the words by rethrowing the error and matching its type. Each path that does not return a
// text of its own falls through to the general sentence at the end, so a new error kind still
// yields a usable message.
std::string AccountSignInModel::providerMessage(const std::exception_ptr& error, AccountOAuthProvider provider) {
    const std::string name(displayName(provider));
    const std::string otherwise = "Couldn't finish signing in with " + name + ". Please try again.";
    // A null pointer must be turned away here, since the rethrow below requires a real exception.
    if (!error) return otherwise;
    try {
        std::rethrow_exception(error);
    } catch (const OAuthSignInError& oauth) {
        switch (oauth.kind()) {
        case OAuthSignInError::Kind::provider:
            return name + " sign-in didn't complete: " + oauth.reason();
        case OAuthSignInError::Kind::refused:
            // A refusal that carries no detail is worded like the kind "other".
            switch (oauth.refusal().value_or(ProviderSignInRefusal::other)) {
            case ProviderSignInRefusal::addressHasAccount:
                return "A Velmora account already uses this email address. Sign in to it the way you did before: "
                       "with your email, or with the service you first used.";
            case ProviderSignInRefusal::addressUnverified:
                return name + " hasn't confirmed your email address. Confirm it with " + name + ", then try again.";
            case ProviderSignInRefusal::other:
                return "Couldn't sign in with " + name + ". Try again, or sign in with your email.";
            }
            // Reached when the refusal holds a value outside the three cases; the general sentence
            // is then used.
            break;
        case OAuthSignInError::Kind::cancelled:
            return "Sign-in was canceled.";
        case OAuthSignInError::Kind::noPresentationAnchor:
            return "Open Velmora's window first, then try signing in with " + name + ".";
        case OAuthSignInError::Kind::stateMismatch:
            return "That sign-in didn't come from the one Velmora started, so it wasn't used. Try again.";
        }
    } catch (const AccountAuthError& auth) {
        // An AccountAuthError with another code leaves this handler without returning and gets the
        // general sentence.
        if (auth.code() == AccountAuthError::Code::accountCapabilityDisabled) {
            return "Accounts are turned off in this build.";
        }
    } catch (...) {
        // Any other failure: the general words below.
    }
    return otherwise;
}

// Runs two stages under one busy flag: the provider's page, then the exchange in
// finishProviderSignIn. The phase stays untouched until the second stage begins, so closing the
// page leaves the screen as it was.
Task<void> AccountSignInModel::signInWith(AccountOAuthProvider provider) {
    // The flag is set further down with no suspension in between, so a second press on the same
    // thread cannot slip past this check.
    if (providerBusy.get()) co_return;
    if (!deps_.providerAuth) {
        screen_.errorMessage.set("Sign in with " + std::string(displayName(provider)) +
                                 " isn't available in this build.");
        co_return;
    }
    providerBusy.set(true);
    std::optional<ProviderAuthentication> authentication;
    // Stays null when the page succeeded. That is what makes the dereference of authentication
    // below valid.
    std::exception_ptr failure;
    try {
        Task<ProviderAuthentication> authenticating = deps_.providerAuth->authenticate(provider);
        authentication = co_await std::move(authenticating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A cancelled sheet ends quietly; the phase is left as it was either way.
        if (!providerSheetCancelled(failure)) screen_.errorMessage.set(providerMessage(failure, provider));
        providerBusy.set(false);
        co_return;
    }
    try {
        // The exchange has its own handler inside this call. An exception from a later step, such
        // as asking for the signed-in address, arrives in the handler below.
        Task<void> finishing = finishProviderSignIn(std::move(*authentication), provider);
        co_await std::move(finishing);
    } catch (...) {
        // finishProviderSignIn reports its own failures; anything else still must not leave the
        // buttons disabled.
        screen_.errorMessage.set(providerMessage(std::current_exception(), provider));
    }
    providerBusy.set(false);
}

// Trades the authorization code for an outcome and moves the screen to the matching phase. The
// parameters are taken by value so that they live in the coroutine across its suspensions.
// signInWith sets providerBusy before the call and clears it afterwards.
Task<void> AccountSignInModel::finishProviderSignIn(ProviderAuthentication authentication,
                                                    AccountOAuthProvider provider) {
    screen_.errorMessage.set(std::nullopt);
    screen_.setPhase(Phase::working());
    // A copy of the shared pointer keeps the facade alive through every co_await below.
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    std::optional<ProviderSignInOutcome> outcome;
    try {
        Task<ProviderSignInOutcome> exchanging =
            facade->signIn().signInWithAuthorizationCode(std::move(authentication.code), std::move(authentication.codeVerifier));
        outcome = co_await std::move(exchanging);
    } catch (...) {
        screen_.errorMessage.set(providerMessage(std::current_exception(), provider));
        // Undoes the working phase set above, so the user can try again from the sign-in screen.
        screen_.setPhase(Phase::signedOut());
        co_return;
    }

    // The handler above returns, so outcome holds a value from here on.
    switch (outcome->kind) {
    case ProviderSignInOutcome::Kind::enrolled: {
        // The kit is handed over before this branch first suspends. A later exception or a changed
        // session therefore cannot keep the new recovery key from being shown.
        deps_.setHasMasterPassword(false);
        // The Emergency Kit of the new vault.
        deps_.recoveryKit->showRecoveryKit(lowerHex(outcome->recoveryKey),
                                           AccountRecoveryKitModel::RecoveryKitAddress::of(outcome->email),
                                           std::nullopt);
        Task<std::optional<std::string>> askAddress = facade->signedInEmail();
        const std::optional<std::string> live = co_await std::move(askAddress);
        // True when neither side has an address, or when both have one and they name the same
        // account. If just one side has an address, the sessions count as different.
        const bool sameSession =
            (!live && !outcome->email) || (live && outcome->email && sameAccount(*live, *outcome->email));
        Task<bool> askUnlocked = facade->isUnlocked();
        const bool unlockedNow = co_await std::move(askUnlocked);
        // The awaits above leave room for a lock or another sign-in, so the vault must still be
        // open and the session still this one. Otherwise followLiveSession takes both addresses
        // and decides.
        if (unlockedNow && sameSession) {
            deps_.setConfirmedPasswordless(true);
            // The account is named by its session's address, as after any other sign-in.
            if (live) screen_.email.set(*live);
            screen_.setPhase(Phase::unlocked());
            Task<void> secretKeyState = deps_.secretKey->refreshCurrentSecretKeyState();
            co_await std::move(secretKeyState);
        } else {
            Task<void> following = deps_.followLiveSession(outcome->email, live);
            co_await std::move(following);
        }
        break;
    }
    case ProviderSignInOutcome::Kind::needsPassword: {
        // A missing address becomes an empty string, which then goes into the address field and
        // the locked phase alike.
        const std::string address = outcome->email.value_or(std::string());
        deps_.setConfirmedPasswordless(false);
        password.set({});
        screen_.email.set(address);
        Task<bool> opening = deps_.openWithThisComputersCopy();
        // On true no phase is set here, so the phase is whatever openWithThisComputersCopy left.
        // On false the unlock form is shown and the biometric state refreshed for it.
        if (!co_await std::move(opening)) {
            screen_.setPhase(Phase::locked(address));
            Task<void> biometrics = deps_.biometric->refreshBiometricUnlockState();
            co_await std::move(biometrics);
        }
        break;
    }
    case ProviderSignInOutcome::Kind::needsVaultKey: {
        // A vault without a master password takes the same route as the case above, but falls back
        // to the vault key form instead of the password form.
        deps_.setHasMasterPassword(false);
        deps_.setConfirmedPasswordless(true);
        Task<bool> opening = deps_.openWithThisComputersCopy();
        if (!co_await std::move(opening)) {
            deps_.showVaultKeyForm();
            Task<void> biometrics = deps_.biometric->refreshBiometricUnlockState();
            co_await std::move(biometrics);
        }
        break;
    }
    }
}

} // namespace velmora
