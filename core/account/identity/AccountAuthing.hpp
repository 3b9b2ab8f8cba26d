#pragma once

#include "core/account/identity/AccountSession.hpp"
#include "core/account/identity/PKCEChallenge.hpp"
#include "core/account/identity/PasswordResetChallenge.hpp"
#include "core/account/identity/SessionReauthRecords.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// The contract between the account session and the account service: sign-in by
// password and by e-mailed code, token refresh, the server side of sessions,
// password change and reset, account deletion, re-authentication and provider
// sign-in. Every failure is an AccountAuthError (transport failures of the
// functions API pass through unchanged).
//
// An operation an implementation does not provide fails with
// AccountAuthError::server(501, "<name> not implemented"); revokeRefreshToken
// does nothing and succeeds. Implementations may be called from several tasks
// at once.
class AccountAuthing {
public:
    virtual ~AccountAuthing() = default;

    virtual Task<AccountSession> signIn(std::string email, std::string authHash) = 0;
    virtual Task<AccountSession> refresh(std::string refreshToken) = 0;
    virtual Task<void> signOut(std::string accessToken) = 0;
    virtual Task<void> signOutOtherSessions(std::string accessToken);
    virtual Task<void> updatePassword(std::string accessToken, std::string newAuthHash,
                                      std::optional<std::string> currentAuthHash);
    virtual Task<void> recover(std::string email);
    virtual Task<void> resendConfirmationEmail(std::string email);
    virtual Task<PasswordResetChallenge> requestPasswordResetChallenge(std::string email, std::string code);
    virtual Task<void> confirmPasswordReset(std::string challengeID, std::string newAuthHash, std::string signature);
    virtual Task<void> revokeRefreshToken(std::string refreshToken);
    virtual Task<void> requestEmailCode(std::string email);
    virtual Task<AccountSession> verifyEmailCode(std::string email, std::string token);
    virtual Task<void> deleteAccount(std::string accessToken);
    virtual Task<void> startDeleteAccountCode(SessionReauthCodeStart start, std::string accessToken);
    virtual Task<void> deleteAccount(std::string accessToken, SessionReauthCodeVerify codeVerify);
    virtual Task<SessionReauthChallenge> requestReauthChallenge(SessionReauthPurpose purpose, std::string accessToken);
    virtual Task<std::int64_t> proveReauth(SessionReauthProof proof, std::string accessToken);
    virtual Task<void> startSessionReauthCode(SessionReauthCodeStart start, std::string accessToken);
    virtual Task<std::int64_t> verifySessionReauthCode(SessionReauthCodeVerify verify, std::string accessToken);
    // Synchronous; throws.
    virtual std::string authorizeURL(AccountOAuthProvider provider, const std::string& redirectTo,
                                     const PKCEChallenge& pkce);
    virtual Task<AccountSession> exchangeAuthorizationCode(std::string code, std::string codeVerifier);
};

// What the composition puts in the identity client's place when it cannot be
// built: sign-in, refresh and sign-out fail with server(0, "Sign-in is
// unavailable in this build."); everything else takes the contract's defaults.
class UnavailableAuthClient final : public AccountAuthing {
public:
    static constexpr const char* unavailableText = "Sign-in is unavailable in this build.";

    Task<AccountSession> signIn(std::string email, std::string authHash) override;
    Task<AccountSession> refresh(std::string refreshToken) override;
    Task<void> signOut(std::string accessToken) override;
};

} // namespace velmora
