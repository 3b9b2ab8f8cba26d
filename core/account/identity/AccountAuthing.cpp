/*
 * Gives the account service contract its fallback behaviour: an operation that an implementation
 * does not override ends in an AccountAuthError built by one shared helper, so callers can handle
 * an absent operation like a refusal by the service. The unavailable client overrides just the
 * three operations the contract leaves pure, with a status and text of its own, and inherits the
 * rest. None of the operations reads its arguments or keeps state.
 */
#include "core/account/identity/AccountAuthing.hpp"

#include "core/account/AccountAuthError.hpp"

namespace velmora {

namespace {

// The std::string conversion makes the concatenation legal, since two C strings cannot be added.
// For "recover" the text becomes "recover not implemented".
AccountAuthError authingNotImplemented(const char* operation) {
    return AccountAuthError::server(501, std::string(operation) + " not implemented");
}

// Status 0 sets this apart from the 501 of the defaults: on the unavailable client signIn fails
// with 0, while requestEmailCode fails with 501 and its own name.
AccountAuthError authingSignInUnavailable() {
    return AccountAuthError::server(0, std::string(UnavailableAuthClient::unavailableText));
}

} // namespace

// The contract's defaults: every operation an implementation leaves out fails
// as a server refusal with status 501 and its name, except revoking a refresh
// token, which has nothing to undo.

Task<void> AccountAuthing::signOutOtherSessions(std::string) {
    throw authingNotImplemented("signOutOtherSessions");
    // Never reached, but co_return is what makes the function a coroutine. The throw above then
    // happens inside the coroutine body and goes to the task's promise; without this line it would
    // leave the call itself, before there is a Task to await. The same holds for the statements
    // after the other throws in task-returning functions here.
    co_return;
}

Task<void> AccountAuthing::updatePassword(std::string, std::string, std::optional<std::string>) {
    throw authingNotImplemented("updatePassword");
    co_return;
}

Task<void> AccountAuthing::recover(std::string) {
    throw authingNotImplemented("recover");
    co_return;
}

Task<void> AccountAuthing::resendConfirmationEmail(std::string) {
    throw authingNotImplemented("resendConfirmationEmail");
    co_return;
}

Task<PasswordResetChallenge> AccountAuthing::requestPasswordResetChallenge(std::string, std::string) {
    throw authingNotImplemented("requestPasswordResetChallenge");
    co_return PasswordResetChallenge{};
}

Task<void> AccountAuthing::confirmPasswordReset(std::string, std::string, std::string) {
    throw authingNotImplemented("confirmPasswordReset");
    co_return;
}

Task<void> AccountAuthing::revokeRefreshToken(std::string) { co_return; }

Task<void> AccountAuthing::requestEmailCode(std::string) {
    throw authingNotImplemented("requestEmailCode");
    co_return;
}

Task<AccountSession> AccountAuthing::verifyEmailCode(std::string, std::string) {
    throw authingNotImplemented("verifyEmailCode(email:token:)");
    co_return AccountSession{};
}

Task<void> AccountAuthing::deleteAccount(std::string) {
    throw authingNotImplemented("deleteAccount");
    co_return;
}

Task<void> AccountAuthing::startDeleteAccountCode(SessionReauthCodeStart, std::string) {
    throw authingNotImplemented("startDeleteAccountCode");
    co_return;
}

Task<void> AccountAuthing::deleteAccount(std::string, SessionReauthCodeVerify) {
    // The text names the parameter so that this overload can be told from the deleteAccount that
    // takes only a token.
    throw authingNotImplemented("deleteAccount(codeVerify:)");
    co_return;
}

Task<SessionReauthChallenge> AccountAuthing::requestReauthChallenge(SessionReauthPurpose, std::string) {
    throw authingNotImplemented("requestReauthChallenge");
    co_return SessionReauthChallenge{};
}

Task<std::int64_t> AccountAuthing::proveReauth(SessionReauthProof, std::string) {
    throw authingNotImplemented("proveReauth");
    co_return 0;
}

Task<void> AccountAuthing::startSessionReauthCode(SessionReauthCodeStart, std::string) {
    throw authingNotImplemented("startSessionReauthCode");
    co_return;
}

Task<std::int64_t> AccountAuthing::verifySessionReauthCode(SessionReauthCodeVerify, std::string) {
    throw authingNotImplemented("verifySessionReauthCode");
    co_return 0;
}

// A plain function, not a coroutine: the exception leaves the call itself, so a caller must guard
// the call and not an await.
std::string AccountAuthing::authorizeURL(AccountOAuthProvider, const std::string&, const PKCEChallenge&) {
    throw authingNotImplemented("authorizeURL");
}

Task<AccountSession> AccountAuthing::exchangeAuthorizationCode(std::string, std::string) {
    throw authingNotImplemented("exchangeAuthorizationCode");
    co_return AccountSession{};
}

Task<AccountSession> UnavailableAuthClient::signIn(std::string, std::string) {
    throw authingSignInUnavailable();
    co_return AccountSession{};
}

Task<AccountSession> UnavailableAuthClient::refresh(std::string) {
    throw authingSignInUnavailable();
    co_return AccountSession{};
}

Task<void> UnavailableAuthClient::signOut(std::string) {
    throw authingSignInUnavailable();
    co_return;
}

} // namespace velmora
