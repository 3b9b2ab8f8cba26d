// Signing in with a code the account service e-mails, for an account made on the website: such an
// account is confirmed but has no master password yet, so the credentials step cannot sign in to
// it. The code opens a session, which is then taken over as a restore takes one, so the account
// goes on to the creation of its master password (or, when it has a vault after all, to its
// unlock). Neither the address nor the code is ever logged.
#include "app/account/AccountSignInModel.hpp"

#include "app/account/AccountBiometricUnlockModel.hpp"
#include "app/account/AccountCodeStep.hpp"
#include "app/account/AccountMessages.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

constexpr const char* cannotReachService = "Can't reach the account service. Check your connection and try again.";

// The session manager's calls, made from the facade's queue as the facade's own sign-ins are.
Task<void> mailSignInCode(std::shared_ptr<AccountEnrollment> facade, std::string address) {
    co_await resumeOn(facade->executor());
    if (!facade->capabilityEnabled()) throw AccountAuthError::accountCapabilityDisabled();
    const std::shared_ptr<AccountSessionManager> sessions = facade->sessions();
    Task<void> asking = sessions->requestEmailCode(std::move(address));
    co_await std::move(asking);
}

Task<void> redeemSignInCode(std::shared_ptr<AccountEnrollment> facade, std::string address, std::string code) {
    co_await resumeOn(facade->executor());
    if (!facade->capabilityEnabled()) throw AccountAuthError::accountCapabilityDisabled();
    const std::shared_ptr<AccountSessionManager> sessions = facade->sessions();
    Task<void> checking = sessions->verifyEmailCode(std::move(address), std::move(code));
    co_await std::move(checking);
}

// The kind of a failure, for the log: never the address, the code or the service's own text.
std::string failureKind(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& auth) {
        return auth.debugDescription();
    } catch (...) {
        return "unexpected error";
    }
}

// A code that was refused as such is of no more use in the field.
bool refusesTheCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& auth) {
        return auth.code() == AccountAuthError::Code::codeExpiredOrInvalid ||
               auth.code() == AccountAuthError::Code::invalidCredentials;
    } catch (...) {
        return false;
    }
}

} // namespace

std::string AccountSignInModel::signInCodeMessage(const std::exception_ptr& error, bool checking) {
    using Code = AccountAuthError::Code;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const AccountAuthError& auth) {
        if (auth.code() == Code::server && auth.status() == 0) return cannotReachService;
        switch (auth.code()) {
        case Code::codeExpiredOrInvalid:
            if (checking) return "That code is wrong or has expired. Check it, or choose Send Again for a new one.";
            break;
        case Code::invalidCredentials:
            // Checking: the service no longer knows the code's sign-in (it expired, or too many
            // wrong codes ended it). Asking: no confirmed account has this address.
            if (checking) return "That code can no longer be used. Choose Send Again for a new one.";
            return "No confirmed account uses this address. Check it, or finish creating your account on the "
                   "website first.";
        case Code::rateLimited:
            return checking ? "Too many tries. Wait a few minutes, then choose Send Again for a new code."
                            : "Too many codes were asked for. Wait a few minutes, then try again.";
        case Code::emailCodeAccountMismatch:
            return "That code signed in to a different account, so Velmora didn't keep it. Check the address and "
                   "try again.";
        default:
            break;
        }
    } catch (...) {
        // Any other failure: the words below.
    }
    return AccountMessages::friendlyMessage(error);
}

bool AccountSignInModel::canSubmitSignInCode() const {
    if (!screen_.phase.get().is(Phase::Kind::signedOut) || signInCodeBusy.get()) return false;
    const std::optional<std::string> sentTo = signInCodeSentTo.get();
    if (!sentTo || !sameAccount(*sentTo, Text::trimmingSpacesAndNewlines(screen_.email.get()))) return false;
    return AccountCodeStep::canSubmit(signInCode.get(), AccountCodeStep::awaitingCode("sign-in"));
}

Task<bool> AccountSignInModel::requestSignInCode() {
    if (!screen_.phase.get().is(Phase::Kind::signedOut) || signInCodeBusy.get()) co_return false;
    const std::string address = Text::trimmingSpacesAndNewlines(screen_.email.get());
    if (address.empty()) co_return false;
    const std::shared_ptr<AccountSignInModel> keepAlive = shared_from_this();
    const bool again = signInCodeSentTo.get() && sameAccount(*signInCodeSentTo.get(), address);
    screen_.errorMessage.set(std::nullopt);
    signInCodeBusy.set(true);
    std::exception_ptr failure;
    try {
        Task<void> asking = mailSignInCode(deps_.enrollment, address);
        co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    signInCodeBusy.set(false);
    if (failure) {
        logger_.notice("A sign-in code could not be sent: {}", {pub(failureKind(failure))});
        screen_.errorMessage.set(signInCodeMessage(failure, false));
        co_return false;
    }
    logger_.info("A sign-in code was sent");
    // A sign-in that started meanwhile owns the screen; the code is not offered beside it.
    if (!screen_.phase.get().is(Phase::Kind::signedOut)) co_return false;
    signInCode.set({});
    signInCodeResent.set(again);
    signInCodeSentTo.set(address);
    co_return true;
}

Task<void> AccountSignInModel::resendSignInCode() {
    const std::optional<std::string> sentTo = signInCodeSentTo.get();
    if (!sentTo || !sameAccount(*sentTo, Text::trimmingSpacesAndNewlines(screen_.email.get()))) co_return;
    Task<bool> asking = requestSignInCode();
    co_await std::move(asking);
}

void AccountSignInModel::cancelSignInCode() {
    // Nothing asked for: nothing to forget, and another flow's message stays.
    if (signInCodeBusy.get() || (!signInCodeSentTo.get() && signInCode.get().empty())) return;
    signInCode.set({});
    signInCodeSentTo.set(std::nullopt);
    signInCodeResent.set(false);
    screen_.errorMessage.set(std::nullopt);
}

Task<void> AccountSignInModel::submitSignInCode() {
    if (!canSubmitSignInCode()) co_return;
    const std::shared_ptr<AccountSignInModel> keepAlive = shared_from_this();
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    const std::string address = *signInCodeSentTo.get();
    const std::string code = Text::trimmingSpacesAndNewlines(signInCode.get());
    screen_.errorMessage.set(std::nullopt);
    signInCodeBusy.set(true);
    screen_.setPhase(Phase::working());
    std::exception_ptr failure;
    try {
        Task<void> checking = redeemSignInCode(facade, address, code);
        co_await std::move(checking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger_.notice("A sign-in code was not accepted: {}", {pub(failureKind(failure))});
        signInCodeBusy.set(false);
        if (refusesTheCode(failure)) signInCode.set({});
        screen_.errorMessage.set(signInCodeMessage(failure, true));
        if (screen_.phase.get().is(Phase::Kind::working)) screen_.setPhase(Phase::signedOut());
        co_return;
    }
    logger_.info("A sign-in code opened a session");

    // The session the code opened, taken over as a restore would: what the account has decides
    // the screen that follows.
    std::optional<std::string> signedInAs;
    try {
        Task<std::optional<std::string>> askAddress = facade->signedInEmail();
        signedInAs = co_await std::move(askAddress);
    } catch (...) {
        logger_.error("The address of the session a sign-in code opened could not be read ({}); the session is "
                      "looked at again as at a launch",
                      {pub(currentExceptionTypeName())});
        signedInAs.reset();
    }
    Phase next = Phase::signedOut();
    if (signedInAs && sameAccount(*signedInAs, address)) {
        Task<Phase> opening = phaseOfHeldSession(*signedInAs);
        next = co_await std::move(opening);
    }
    signInCode.set({});
    signInCodeSentTo.set(std::nullopt);
    signInCodeResent.set(false);
    signInCodeBusy.set(false);
    if (!screen_.phase.get().is(Phase::Kind::working)) co_return; // another flow took the screen meanwhile
    if (next.is(Phase::Kind::signedOut)) {
        // The session here is not the one the code was for: whatever is held is taken over.
        screen_.setPhase(Phase::signedOut());
        Task<void> restore = deps_.restoreHeldSession();
        co_await std::move(restore);
        co_return;
    }
    deps_.adoptSession(*signedInAs, std::move(next));
    Task<void> biometrics = deps_.biometric->refreshBiometricUnlockState();
    co_await std::move(biometrics);
    Task<void> deletion = deps_.refreshScheduledDeletion();
    co_await std::move(deletion);
}

} // namespace velmora
