// The one-line texts the account screens show for a failed flow. No raw description of an
// unexpected error reaches the screen: only the account layer's refusals keep their own words.
#include "app/account/AccountMessages.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountFlowErrors.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/service/AccountSupportContact.hpp"

#include <string_view>

namespace velmora {

namespace {

constexpr const char* somethingWentWrong = "Something went wrong. Please check your connection and try again.";
constexpr const char* recoveryWentWrong = "Something went wrong. Check your connection and try again.";
// Ends in a dash and a space because recoveryCompletedMessage appends the rest of the sentence,
// starting in lower case.
constexpr const char* completedButChangedPrefix =
    "Your master password was reset, but this computer signed in to a different account before your vault "
    "opened. You don't need to reset it again \u2014 ";

// A code without a description gets the general text, so the screen doesn't show an empty line.
std::string secretKeyText(AccountSecretKeyError::Code code) {
    std::string text = AccountSecretKeyError::description(code);
    return text.empty() ? somethingWentWrong : text;
}

// The text, then one space and the suggestion when there is one.
std::string withSuggestion(std::string text, const std::string& suggestion) {
    if (suggestion.empty()) return text;
    return text + " " + suggestion;
}

// Codes with a fixed text are settled in the switch. Of the rest, reauthentication refusals keep
// the error's own words if it has any, and the others end in the general text, so their raw
// description stays off the screen.
std::string authText(const AccountAuthError& error) {
    using Code = AccountAuthError::Code;
    switch (error.code()) {
    case Code::invalidCredentials: return "Incorrect email or password.";
    case Code::emailTaken: return "That email is already registered \u2014 try signing in.";
    case Code::rateLimited: return "Too many attempts. Please wait a moment and try again.";
    case Code::notSignedIn: return "Sign in again to continue.";
    case Code::sessionRevoked: return AccountMessages::sessionRevokedMessage();
    default: break;
    }
    if (isReauthRefusal(error.code())) {
        // The view points into the error object, so it is copied into a string before returning.
        const std::string_view description = error.what();
        if (!description.empty()) return std::string(description);
    }
    return somethingWentWrong;
}

std::string cryptoText(const AccountCryptoError& error) {
    switch (error.code()) {
    // Worded like invalidCredentials above: a key that won't open and a refused sign-in read the
    // same to the user.
    case AccountCryptoError::Code::unwrapFailed: return "Incorrect email or password.";
    case AccountCryptoError::Code::emailUnavailable: return "Sign in again to continue.";
    default: return somethingWentWrong;
    }
}

// Takes the original exception pointer beside the typed error because friendlyMessage, which words
// three of the reauthentication codes, works from a pointer.
std::string authRecoveryText(const AccountAuthError& error, const std::exception_ptr& original) {
    using Code = AccountAuthError::Code;
    switch (error.code()) {
    // The password is already set in both cases, so neither text asks for another. They differ in
    // the cause: a rejected key sends the user to check the Recovery Key, anything else to the
    // connection.
    case Code::recoveryPasswordSetVaultNotOpened:
        return error.keyRejected()
                   ? "Your new master password is set, but that Recovery Key didn't open your vault. Request a new "
                     "code, then enter it with the Recovery Key from your Emergency Kit."
                   : "Your new master password is set, but your vault didn't open. Check your connection, request a "
                     "new code, then enter it with the Recovery Key from your Emergency Kit.";
    case Code::invalidCredentials:
    case Code::codeExpiredOrInvalid: return "That code is incorrect or has expired. Request a new one.";
    case Code::rateLimited: return "Too many attempts. Please wait a moment before trying again.";
    case Code::passwordUnchanged:
        return "That's already this account's password. Choose a different new master password.";
    case Code::linkTypeMismatch:
        return "That link isn't a password-reset link. Use the code or link from your password-reset email.";
    case Code::recoveryAccountMismatch:
        return "That code or link is for a different email address. Use the one sent to the address you're "
               "recovering.";
    // The error is not asked for an address here, so the text without one is used.
    case Code::recoveryCompletedSessionChanged: return AccountMessages::recoveryCompletedMessage(std::nullopt);
    case Code::sessionRevoked: return AccountMessages::sessionRevokedMessage();
    case Code::reauthCommitmentMissing:
    case Code::reauthUnavailable:
    case Code::reauthCommitmentConflict: return AccountMessages::friendlyMessage(original);
    default: return recoveryWentWrong;
    }
}

} // namespace

std::string AccountMessages::friendlyMessage(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined behaviour, so a missing error gets the general text
    // before the try block.
    if (!error) return somethingWentWrong;
    try {
        std::rethrow_exception(error);
    } catch (const AccountSecretKeyError& e) {
        const std::string suggestion = e.recoverySuggestion(AccountSupportContact::defaultEmail);
        return withSuggestion(secretKeyText(e.code()), suggestion);
    } catch (const AccountAuthError& e) {
        return authText(e);
    } catch (const AccountCryptoError& e) {
        return cryptoText(e);
    } catch (...) {
        return somethingWentWrong;
    }
}

const std::string& AccountMessages::sessionRevokedMessage() {
    // Built on first use and kept for the life of the program, which makes returning a reference
    // valid. The description is copied into a string at once because what() belongs to a temporary
    // error that is gone after the statement.
    static const std::string message = [] {
        const std::string description = AccountAuthError::make(AccountAuthError::Code::sessionRevoked).what();
        return description.empty() ? std::string("This computer was signed out of your Velmora account.")
                                   : description;
    }();
    return message;
}

std::string AccountMessages::recoveryMessage(const std::exception_ptr& error) {
    if (!error) return recoveryWentWrong;
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& e) {
        return authRecoveryText(e, error);
    } catch (const AccountCryptoError& e) {
        // A key that can't be read and one that reads but opens nothing get the same advice. In
        // friendlyMessage unwrapFailed speaks of email and password, which would mislead someone
        // who typed a Recovery Key.
        if (e.code() == AccountCryptoError::Code::malformed || e.code() == AccountCryptoError::Code::unwrapFailed) {
            return "That recovery key doesn't match this account. Check your Emergency Kit and try again.";
        }
        return recoveryWentWrong;
    } catch (...) {
        return recoveryWentWrong;
    }
}

std::string AccountMessages::recoveryCompletedMessage(const std::optional<std::string>& address) {
    if (address) {
        return std::string(completedButChangedPrefix) + "sign out, then sign in to " + *address +
               " with your new master password.";
    }
    return std::string(completedButChangedPrefix) + "sign out, then sign in with your new master password.";
}

// An empty optional equals neither code, so an error for which codeOf gives no code answers false.
// The master password model uses this to decide whether a new code must be requested.
bool AccountMessages::isInvalidOrExpiredCode(const std::exception_ptr& error) {
    const std::optional<AccountAuthError::Code> code = AccountAuthError::codeOf(error);
    return code == AccountAuthError::Code::codeExpiredOrInvalid || code == AccountAuthError::Code::reauthFailed;
}

std::string AccountMessages::passwordlessReauthMessage(const std::exception_ptr& error) {
    // Tested first so that both code refusals share one text, whatever friendlyMessage would say
    // for them.
    if (isInvalidOrExpiredCode(error)) return wrongCodeMessage;
    return friendlyMessage(error);
}

std::string AccountMessages::quoted(const std::optional<std::string>& name) {
    // A missing name and an empty one are treated alike, which avoids a bare pair of quotation
    // marks. The name Laptop comes back as “Laptop”.
    if (!name || name->empty()) return "The unnamed device";
    return "\u201C" + *name + "\u201D";
}

} // namespace velmora
