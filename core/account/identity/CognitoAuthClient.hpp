#pragma once

#include "core/account/identity/AccountAuthing.hpp"
#include "core/account/identity/CognitoIdentityProviderClient.hpp"
#include "core/account/identity/PendingAuthorizations.hpp"
#include "core/account/identity/PendingCodes.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class AccountAuthError;
class Executor;
struct AccountServiceConfig;

// The account service's authentication client: sign-in, e-mailed codes,
// sign-up confirmation, refresh and revocation against the user pool (through
// CognitoIdentityProviderClient, never signed, never retried), and the account
// functions API beside it (session registration and sign-out,
// re-authentication, password change and reset, account deletion), and the
// hosted provider sign-in with PKCE.
//
// Two executors: `unauthenticatedExecute`, the plain account-identity executor
// that the user pool and the calls without a session use, and `execute`, the
// same wrapped by the session end guard (when one is given) for the calls that
// carry the session's bearer token, so a "session ended" refusal reaches the
// session manager. The identity traffic never goes through the guard.
//
// Every failed user-pool call is reported once through `reportFailure` with
// the trace id it sent in ClientMetadata "trace_id". Nothing here logs a
// token, a code, an auth hash, a password or an e-mail address.
//
// The only mutable state is the pending e-mail codes and the started provider
// sign-ins, each behind its own lock, never held across a request; any number
// of calls may run at once. The client must outlive every task it returns.
class CognitoAuthClient final : public AccountAuthing {
public:
    using ExecuteFunction = NetworkEgress::ExecuteFunction;
    // An HTTP status (none when no answer came) and the call's trace id.
    using ReportFailure = std::function<void(std::optional<int> status, const std::string& traceID)>;
    // Wraps the plain executor for the calls that carry a bearer token.
    using SessionEndGuarding = std::function<ExecuteFunction(ExecuteFunction)>;

    static constexpr std::chrono::seconds composedWakeRetryDelay{5};
    static constexpr std::chrono::seconds requestTimeout{60};
    static constexpr const char* providerSignInNotSetUpText = "Provider sign-in isn't set up for this account service.";

    struct Configuration {
        // The account functions API's base (an https origin).
        std::string apiURL;
        // The user pool's regional endpoint ("https://cognito-idp.<region>.amazonaws.com/").
        std::string identityEndpoint;
        // The user pool's app client identifier.
        std::string clientID;
        // The hosted sign-in pages' origin; none: provider sign-in is not set up.
        std::optional<std::string> authDomain;

        // The account service configuration's values.
        static Configuration from(const AccountServiceConfig& config);
    };

    // `execute`: the plain account-identity executor; when empty every request
    // fails with NetworkEgressError refused, and the construction says so in
    // the log. `timers`: where the registration's retry waits (it must outlive
    // the client). `now`: the clock for token expiry (the system clock when
    // empty). `reportFailure`: empty means the default, the installed request
    // tracer's requestFailed for accountIdentity. `sessionEndGuarding`: empty
    // means the bearer calls use `execute` unguarded. Throws
    // std::invalid_argument when the identity endpoint is not an https URL
    // with a host (the composition then uses UnavailableAuthClient).
    CognitoAuthClient(Configuration configuration, ExecuteFunction execute, Executor& timers,
                      std::function<Date()> now = {},
                      std::chrono::nanoseconds wakeRetryDelay = composedWakeRetryDelay,
                      ReportFailure reportFailure = {}, SessionEndGuarding sessionEndGuarding = {});
    ~CognitoAuthClient() override;

    const Configuration& configuration() const { return configuration_; }
    PendingCodes& pendingCodes() { return pending_; }
    PendingAuthorizations& pendingAuthorizations() { return authorizations_; }

    // The default failure report: the installed tracer's requestFailed, nothing without one.
    static void reportToInstalledTracer(std::optional<int> status, const std::string& traceID);

    // MARK: AccountAuthing
    Task<AccountSession> signIn(std::string email, std::string authHash) override;
    Task<AccountSession> refresh(std::string refreshToken) override;
    Task<void> signOut(std::string accessToken) override;
    Task<void> signOutOtherSessions(std::string accessToken) override;
    Task<void> updatePassword(std::string accessToken, std::string newAuthHash,
                              std::optional<std::string> currentAuthHash) override;
    Task<void> recover(std::string email) override;
    Task<void> resendConfirmationEmail(std::string email) override;
    Task<PasswordResetChallenge> requestPasswordResetChallenge(std::string email, std::string code) override;
    Task<void> confirmPasswordReset(std::string challengeID, std::string newAuthHash, std::string signature) override;
    Task<void> revokeRefreshToken(std::string refreshToken) override;
    Task<void> requestEmailCode(std::string email) override;
    Task<AccountSession> verifyEmailCode(std::string email, std::string token) override;
    Task<void> deleteAccount(std::string accessToken) override;
    Task<void> startDeleteAccountCode(SessionReauthCodeStart start, std::string accessToken) override;
    Task<void> deleteAccount(std::string accessToken, SessionReauthCodeVerify codeVerify) override;
    Task<SessionReauthChallenge> requestReauthChallenge(SessionReauthPurpose purpose, std::string accessToken) override;
    Task<std::int64_t> proveReauth(SessionReauthProof proof, std::string accessToken) override;
    Task<void> startSessionReauthCode(SessionReauthCodeStart start, std::string accessToken) override;
    Task<std::int64_t> verifySessionReauthCode(SessionReauthCodeVerify verify, std::string accessToken) override;
    std::string authorizeURL(AccountOAuthProvider provider, const std::string& redirectTo,
                             const PKCEChallenge& pkce) override;
    Task<AccountSession> exchangeAuthorizationCode(std::string code, std::string codeVerifier) override;

    // MARK: The steps below the contract (exposed for tests)

    using QueryItems = std::vector<std::pair<std::string, std::string>>;
    using JSONMap = std::map<std::string, std::string>;

    // One call of the functions API with the session's bearer token: the reply
    // body when the status is in `expecting`; else rateLimited (429),
    // invalidCredentials (401) or server(status, the error body's "error").
    // Failures of the executor pass through unchanged.
    Task<Bytes> api(std::string path, std::string method, QueryItems query, std::optional<JSONMap> json,
                    std::string bearer, std::vector<long> expecting);
    // As api, with a body already written as JSON text (the records' own bodies).
    Task<Bytes> apiWithBody(std::string path, std::string method, QueryItems query, std::optional<std::string> jsonBody,
                            std::string bearer, std::vector<long> expecting);
    // One call without a session: the status and the reply body, unchecked.
    Task<std::pair<long, Bytes>> unauthenticatedAPI(std::string method, std::string path, JSONMap json);
    // POST "session" expecting 204; once more after `wakeRetryDelay` when the
    // first attempt failed with server 500, 502, 503 or 504.
    Task<AccountSession> registerSession(AccountSession session);
    // Runs a request and translates the service's re-authentication refusals.
    static Task<Bytes> reauthRefusals(Task<Bytes> request);
    // The translation itself: the refused error's replacement, or none when it passes unchanged.
    static std::optional<AccountAuthError> reauthRefusal(const AccountAuthError& error);
    // "expires_at" of a re-authentication answer: a whole number from 1 to the
    // largest signed 64-bit value; else malformedResponse("reauth answer").
    static std::int64_t parseReauthExpiry(const Bytes& body);
    // The user pool's tokens as a session (not registered).
    AccountSession session(const std::optional<CognitoAuthenticationResult>& result,
                           const std::optional<std::string>& email,
                           const std::optional<std::string>& keepingRefreshToken) const;
    // Any failure of a user-pool call to the error the caller sees.
    static AccountAuthError mapped(const std::exception_ptr& error);
    // The HTTP status a failed user-pool call carries, when it carries one.
    static std::optional<int> failureStatus(const std::exception_ptr& error);

    // The message of a functions-API error body: its "error" when it is a
    // JSON object whose "error" is a string.
    static std::optional<std::string> errorBodyMessage(const Bytes& body);

private:
    CognitoAuthClient(Configuration configuration, bool hasExecutor, ExecuteFunction&& execute, Executor& timers,
                      std::function<Date()> now, std::chrono::nanoseconds wakeRetryDelay,
                      ReportFailure reportFailure, SessionEndGuarding sessionEndGuarding);

    Task<void> startEmailCodeSignIn(std::string email);
    Task<AccountSession> redeem(std::string email, std::string code);
    // Reports a failed user-pool call and throws what it maps to.
    [[noreturn]] void failIdentityCall(const std::exception_ptr& error, const std::string& traceID) const;
    CognitoIdentityProviderClient::StringMap traceMetadata(const std::string& traceID) const;
    // The URL of a path below apiURL (with query items), or malformedResponse("bad url for <path>").
    std::string apiRequestURL(const std::string& path, const QueryItems& query) const;

    Configuration configuration_;
    ExecuteFunction unauthenticatedExecute_;
    ExecuteFunction execute_;
    CognitoIdentityProviderClient cognito_;
    Executor& timers_;
    std::function<Date()> now_;
    std::chrono::nanoseconds wakeRetryDelay_;
    ReportFailure reportFailure_;
    PendingCodes pending_;
    PendingAuthorizations authorizations_;
};

} // namespace velmora
