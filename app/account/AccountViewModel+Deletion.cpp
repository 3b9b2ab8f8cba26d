// Deleting the account, by an open re-authentication window or an e-mailed code.
#include "app/account/AccountViewModel.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountEnrollment.hpp"

namespace velmora {

namespace {

// Deletes the account and then signs this computer out, or puts the starting phase back with a
// message when the deletion fails. Only locked, unlocked and needsVaultKey may start it, so moving
// the phase to working first also keeps a second call out. The state in passwordlessReauth picks
// the route: a code already asked for is sent with its challenge, otherwise a plain deletion is
// tried, and its reauthRequired answer is what starts the e-mailed code.
bool deletionVaultPhase(const AccountViewModel::Phase& phase) {
    using Kind = AccountViewModel::Phase::Kind;
    return phase.is(Kind::locked) || phase.is(Kind::unlocked) || phase.is(Kind::needsVaultKey);
}

std::optional<AccountAuthError::Code> deletionAuthCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& e) {
        return e.code();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

Task<void> AccountViewModel::deleteAccount() {
    using Code = AccountAuthError::Code;
    const Phase starting = phase.get();
    if (!deletionVaultPhase(starting) || passwordlessReauth.get().deleteBusy) co_return;
    errorMessage.set(std::nullopt);
    setPhase(Phase::working());

    const PasswordlessReauthState reauth = passwordlessReauth.get();
    // A spent code is refused here without a call to the enrollment, for as long as the step stays
    // at needsResend.
    if (reauth.deleteStep.kind == PasswordlessCodeStep::Kind::needsResend) {
        errorMessage.set("That code is incorrect or expired. Request a new code and try again.");
        setPhase(starting);
        co_return;
    }
    const bool byCode = reauth.deleteStep.kind == PasswordlessCodeStep::Kind::awaitingCode;
    // The failure is kept and answered after the try block, because a coroutine may not co_await
    // inside a catch handler.
    std::exception_ptr failure;
    try {
        if (byCode) {
            Task<void> remove =
                deps_.enrollment->deletePasswordlessAccount(reauth.deleteStep.challengeID, reauth.deleteCode);
            co_await std::move(remove);
        } else {
            Task<void> remove = deps_.enrollment->deleteAccount();
            co_await std::move(remove);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        try {
            Task<void> ending = deps_.enrollment->signOut();
            co_await std::move(ending);
        } catch (const std::exception&) {
            // The account is gone; this computer's traces of it are cleared all the same.
            logger_.notice("Signing out after the account was deleted failed; the local cleanup runs anyway");
        }
        runLocalAccountCleanup();
        co_return;
    }

    const std::optional<Code> code = deletionAuthCode(failure);
    if (byCode) {
        // Only an account error whose code leaves the session standing costs the user the typed
        // code. An error of another type gives no code, counts as sessionGone and falls through to
        // the general message below, with deleteStep still at awaitingCode.
        const bool sessionGone = !code || *code == Code::notSignedIn || *code == Code::sessionRevoked ||
                                 *code == Code::sessionEnded;
        if (!sessionGone) {
            if (*code == Code::reauthPasswordRequired) {
                handleDeletePasswordRequired();
            } else {
                PasswordlessReauthState state = passwordlessReauth.get();
                state.deleteStep = PasswordlessCodeStep::needsResend();
                state.deleteCode.clear();
                passwordlessReauth.set(std::move(state));
                errorMessage.set(passwordlessReauthMessage(failure));
            }
            setPhase(starting);
            co_return;
        }
    } else if (code == Code::reauthRequired) {
        Task<void> requestCode = beginDeleteAccountEmailCode(starting);
        co_await std::move(requestCode);
        setPhase(starting);
        co_return;
    }
    errorMessage.set(friendlyMessage(failure));
    setPhase(starting);
}

} // namespace velmora
