/*
 * Builds the account layer's errors and turns a code with its values into a sentence for the user,
 * an optional hint and a line for logs. The factories fill the values that belong to their case,
 * leave the others at 0, empty or false, and go through the one private constructor, which
 * composes the user's sentence once and hands it to std::runtime_error. The hint and the log line
 * are worked out on each call from the stored fields. A new code needs an entry in the name and
 * description switches and a decision whether make() may build it.
 */
#include "core/account/AccountAuthError.hpp"

#include "core/account/AccountServiceTexts.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// The switch has no default, so a compiler that checks enum switches can warn when a new code is
// left out. The fallback is reached only by a value outside the enum's list.
const char* authErrorCaseName(AccountAuthError::Code code) {
    using Code = AccountAuthError::Code;
    switch (code) {
    case Code::passwordRejected: return "passwordRejected";
    case Code::server: return "server";
    case Code::malformedResponse: return "malformedResponse";
    case Code::recoveryPasswordSetVaultNotOpened: return "recoveryPasswordSetVaultNotOpened";
    case Code::invalidCredentials: return "invalidCredentials";
    case Code::emailTaken: return "emailTaken";
    case Code::rateLimited: return "rateLimited";
    case Code::passwordUnchanged: return "passwordUnchanged";
    case Code::reauthenticationRequired: return "reauthenticationRequired";
    case Code::notSignedIn: return "notSignedIn";
    case Code::accountCapabilityDisabled: return "accountCapabilityDisabled";
    case Code::noAccountForCode: return "noAccountForCode";
    case Code::codeExpiredOrInvalid: return "codeExpiredOrInvalid";
    case Code::linkTypeMismatch: return "linkTypeMismatch";
    case Code::recoveryAccountMismatch: return "recoveryAccountMismatch";
    case Code::emailCodeAccountMismatch: return "emailCodeAccountMismatch";
    case Code::recoveryCompletedSessionChanged: return "recoveryCompletedSessionChanged";
    case Code::sessionRevoked: return "sessionRevoked";
    case Code::reauthRequired: return "reauthRequired";
    case Code::reauthFailed: return "reauthFailed";
    case Code::reauthCommitmentMissing: return "reauthCommitmentMissing";
    case Code::reauthUnavailable: return "reauthUnavailable";
    case Code::reauthCommitmentConflict: return "reauthCommitmentConflict";
    case Code::reauthPasswordRequired: return "reauthPasswordRequired";
    case Code::sessionEnded: return "sessionEnded";
    }
    return "unknown";
}

std::string signedOutText() {
    // The chain starts from a std::string because + can't join a string literal to the const char*
    // URL.
    return std::string("This computer was signed out of your Velmora account. This happens when your account's "
                       "password was reset, or when another computer removed this one or signed out your other "
                       "computers; if that wasn't you, follow \u201CSecure a lost or stolen computer\u201D at ") +
           AccountAuthError::lostComputerHelpURL + ".";
}

// Takes the values as arguments because it runs while the base class is being built, before the
// error's own fields exist.
std::string authErrorDescription(AccountAuthError::Code code, int status, const std::optional<std::string>& message,
                                 bool keyRejected) {
    using Code = AccountAuthError::Code;
    switch (code) {
    case Code::passwordRejected:
        // A text that shownServiceMessage lets through wins over the fixed sentence, which is used
        // when it returns nothing.
        if (auto shown = AccountServiceTexts::shownServiceMessage(message)) return *shown;
        return "That password was rejected. Try a longer, more unique one.";
    case Code::server:
        if (auto shown = AccountServiceTexts::shownServiceMessage(message)) return *shown;
        // With status 503 and no showable message the user reads "... returned an error (HTTP
        // 503).".
        return "The Velmora account service returned an error (HTTP " + std::to_string(status) + ").";
    case Code::malformedResponse:
        // The diagnostic isn't passed to this function, so it can't end up in what().
        return "The Velmora account service sent a response this app could not read.";
    case Code::recoveryPasswordSetVaultNotOpened:
        return keyRejected ? "Your new master password is set, but that Recovery Key didn't open your vault."
                           : "Your new master password is set, but your vault didn't open.";
    case Code::invalidCredentials: return "Incorrect email or password.";
    case Code::emailTaken: return "An account already exists for that email address. Try signing in instead.";
    case Code::rateLimited: return "Too many attempts. Wait a minute and try again.";
    case Code::passwordUnchanged: return "The new password is the same as the current one.";
    case Code::reauthenticationRequired: return "For security, sign in again before changing your password.";
    case Code::notSignedIn: return "You're not signed in to your Velmora account.";
    case Code::accountCapabilityDisabled: return "Velmora accounts are not enabled in this build.";
    case Code::noAccountForCode: return "We couldn't send a code for that email address.";
    case Code::codeExpiredOrInvalid: return "That code or link is incorrect or has expired.";
    case Code::linkTypeMismatch: return "That link is for a different step.";
    // Two codes share one sentence here, so the user can't tell them apart; code() and
    // debugDescription() still can.
    case Code::recoveryAccountMismatch:
    case Code::emailCodeAccountMismatch: return "That code or link is for a different email address.";
    case Code::recoveryCompletedSessionChanged:
        return "Your master password was reset, but this computer signed in to a different account before your "
               "vault opened.";
    case Code::sessionRevoked: return signedOutText();
    case Code::reauthRequired:
    case Code::reauthPasswordRequired: return "Enter your master password to continue.";
    case Code::reauthFailed: return "That master password is incorrect.";
    // These three also read alike to the user. Code that has to react differently must compare
    // code(), not what().
    case Code::reauthCommitmentMissing:
    case Code::reauthUnavailable:
    case Code::reauthCommitmentConflict: return "This account can't be confirmed this way. Contact support.";
    case Code::sessionEnded: return "Sign in again to continue.";
    }
    return "The Velmora account service returned an error.";
}

} // namespace

AccountAuthError::AccountAuthError(Code code, int status, std::optional<std::string> message, std::string diagnostic,
                                   bool keyRejected)
    : std::runtime_error(authErrorDescription(code, status, message, keyRejected)),
      code_(code),
      status_(status),
      message_(std::move(message)),
      diagnostic_(std::move(diagnostic)),
      keyRejected_(keyRejected) {}

AccountAuthError AccountAuthError::passwordRejected(std::optional<std::string> message) {
    return AccountAuthError(Code::passwordRejected, 0, std::move(message), {}, false);
}

AccountAuthError AccountAuthError::server(int status, std::optional<std::string> message) {
    return AccountAuthError(Code::server, status, std::move(message), {}, false);
}

AccountAuthError AccountAuthError::malformedResponse(std::string diagnostic) {
    return AccountAuthError(Code::malformedResponse, 0, std::nullopt, std::move(diagnostic), false);
}

AccountAuthError AccountAuthError::recoveryPasswordSetVaultNotOpened(bool keyRejected) {
    return AccountAuthError(Code::recoveryPasswordSetVaultNotOpened, 0, std::nullopt, {}, keyRejected);
}

std::optional<AccountAuthError::Code> AccountAuthError::codeOf(const std::exception_ptr& error) {
    // std::rethrow_exception must not be given a null pointer, so "no error" is answered before
    // the rethrow.
    if (!error) return std::nullopt;
    try {
        // Rethrowing is how the stored exception's type is found: the first handler matches
        // AccountAuthError and anything derived from it, and nothing escapes to the caller.
        std::rethrow_exception(error);
    } catch (const AccountAuthError& e) {
        return e.code();
    } catch (...) {
        // Any other error has no case of its own.
        return std::nullopt;
    }
}

// Refuses the cases that have a factory with arguments, so that none is built with its values
// missing. make(Code::server) throws and names "server" in the message, while
// make(Code::rateLimited) gives an error with status 0 and no message. A new case with values has
// to join the refused list, because the default lets it pass.
AccountAuthError AccountAuthError::make(Code code) {
    switch (code) {
    case Code::passwordRejected:
    case Code::server:
    case Code::malformedResponse:
    case Code::recoveryPasswordSetVaultNotOpened:
        throw std::invalid_argument(std::string("AccountAuthError::make: the case ") + authErrorCaseName(code) +
                                    " carries values; use its own factory");
    default: break;
    }
    return AccountAuthError(code, 0, std::nullopt, {}, false);
}

// Cases without a hint fall to the default, so a new code gets none until it is added here, and
// the compiler won't point that out. emailTaken is one of them: its description already tells the
// user to sign in instead.
std::optional<std::string> AccountAuthError::recoverySuggestion() const {
    switch (code_) {
    case Code::server:
    case Code::malformedResponse:
        return std::string("If this keeps happening, check ") + statusPageHost + ".";
    case Code::recoveryPasswordSetVaultNotOpened:
        return "Request a new code, then enter it with the Recovery Key from your Emergency Kit.";
    case Code::invalidCredentials: return "Check for typos, or use \u201CForgot password\u201D.";
    case Code::rateLimited: return "Too many attempts in a short time. Wait a little, then try again.";
    case Code::passwordUnchanged: return "Choose a password you haven't used for this account.";
    case Code::notSignedIn: return "Open Settings \u203A Account & Sync and sign in.";
    case Code::noAccountForCode: return "Check the email address, then try again.";
    case Code::codeExpiredOrInvalid: return "Request a new code, then try again.";
    case Code::linkTypeMismatch: return "Use the code or link from the email you just requested.";
    case Code::recoveryAccountMismatch:
    case Code::emailCodeAccountMismatch:
        return "Use the code or link from the email sent to the address you entered.";
    case Code::recoveryCompletedSessionChanged:
        return "Sign out, then sign in with your new master password. You don't need to reset it again.";
    case Code::sessionRevoked: return "Open Settings \u203A Account & Sync and sign in again.";
    default: return std::nullopt;
    }
}

// Records only whether a service message was there, never its words: server(503, "busy") becomes
// "server(status: 503, message: <present>)". A case without values is just its name.
std::string AccountAuthError::debugDescription() const {
    std::string out = authErrorCaseName(code_);
    switch (code_) {
    case Code::server:
        out += "(status: " + std::to_string(status_) + (message_ ? ", message: <present>)" : ", message: none)");
        break;
    case Code::passwordRejected: out += message_ ? "(message: <present>)" : "(message: none)"; break;
    // The diagnostic is written out in full, unlike the service's message, so whoever creates the
    // error must keep private data out of it.
    case Code::malformedResponse: out += "(" + diagnostic_ + ")"; break;
    case Code::recoveryPasswordSetVaultNotOpened:
        out += keyRejected_ ? "(keyRejected: true)" : "(keyRejected: false)";
        break;
    default: break;
    }
    return out;
}

bool operator==(const AccountAuthError& lhs, const AccountAuthError& rhs) {
    // Every stored field takes part, also those the case doesn't use, which the factories leave at
    // fixed values. A missing message differs from an empty one, so server(500, nullopt) and
    // server(500, "") are unequal. what() isn't compared.
    return lhs.code_ == rhs.code_ && lhs.status_ == rhs.status_ && lhs.message_ == rhs.message_ &&
           lhs.diagnostic_ == rhs.diagnostic_ && lhs.keyRejected_ == rhs.keyRejected_;
}

} // namespace velmora
