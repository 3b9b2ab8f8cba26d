/*
 * Signs users in against the Cognito user pool, by password or by emailed code, and refreshes and
 * revokes their tokens. Each operation keeps a failed service call in an exception_ptr, which
 * failIdentityCall reports under a trace ID and translates into an AccountAuthError; refresh sorts
 * out some cases itself. Tokens pass through session, which checks them against the configured
 * client, and new sign-ins are then registered with the account API. Codes take two steps:
 * starting or resending leaves an entry in pending_ under the email, and redeem reads it to choose
 * the matching calls.
 */
#include "core/account/identity/CognitoAuthClient.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountServiceConfig.hpp"
#include "core/account/identity/AccountTokenClaims.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/runtime/CancelledError.hpp"

#include <array>
#include <string_view>

namespace velmora {

namespace {

const Logger& cognitoClientLog() {
    static const Logger logger("CognitoAuthClient");
    return logger;
}

using CognitoCode = AccountAuthError::Code;

// serviceCode is a view and owns nothing, so table entries need text that lives as long as the
// table, such as literals. The table's size is written out: a thirteenth row will not compile
// until it is raised, and a removed row leaves a blank entry unless it is lowered.
struct CognitoCodeMapping {
    std::string_view serviceCode;
    CognitoCode code;
};

// The user pool's error codes this side tells apart; every other code is a plain server error.
constexpr std::array<CognitoCodeMapping, 12> cognitoCodeMappings{{
    {"NotAuthorizedException", CognitoCode::invalidCredentials},
    {"UserNotFoundException", CognitoCode::invalidCredentials},
    {"UserNotConfirmedException", CognitoCode::invalidCredentials},
    {"UsernameExistsException", CognitoCode::emailTaken},
    {"AliasExistsException", CognitoCode::emailTaken},
    {"TooManyRequestsException", CognitoCode::rateLimited},
    {"LimitExceededException", CognitoCode::rateLimited},
    {"TooManyFailedAttemptsException", CognitoCode::rateLimited},
    {"InvalidPasswordException", CognitoCode::passwordRejected},
    {"PasswordHistoryPolicyViolationException", CognitoCode::passwordRejected},
    {"CodeMismatchException", CognitoCode::codeExpiredOrInvalid},
    {"ExpiredCodeException", CognitoCode::codeExpiredOrInvalid},
}};

// An exception_ptr cannot be inspected directly, so the helpers here rethrow it and look at what
// is caught. The pointer must not be null: rethrowing a null one is undefined.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isServiceErrorWithCode(const std::exception_ptr& error, std::string_view code) {
    try {
        std::rethrow_exception(error);
    } catch (const CognitoServiceError& serviceError) {
        return serviceError.code() == code;
    } catch (...) {
        return false;
    }
}

bool isAccountAuthError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// The values are matched by position, so this order must follow that of Configuration.
CognitoAuthClient::Configuration CognitoAuthClient::Configuration::from(const AccountServiceConfig& config) {
    return {config.url, config.identityEndpoint(), config.identity.userPoolClientID, config.authDomain};
}

// Delegates so that the presence of execute is recorded before it is moved away. The target takes
// execute by rvalue reference, so std::move here is only a cast and moves nothing; the two
// arguments may be evaluated in either order.
CognitoAuthClient::CognitoAuthClient(Configuration configuration, ExecuteFunction execute, Executor& timers,
                                     std::function<Date()> now, std::chrono::nanoseconds wakeRetryDelay,
                                     ReportFailure reportFailure, SessionEndGuarding sessionEndGuarding)
    : CognitoAuthClient(std::move(configuration), static_cast<bool>(execute), std::move(execute), timers,
                        std::move(now), wakeRetryDelay, std::move(reportFailure), std::move(sessionEndGuarding)) {}

// Fills in absent collaborators: without execute every request is refused, without a guard
// execute_ equals unauthenticatedExecute_, without a clock Date::now is used, and without a
// reporter the installed tracer. Some initialisers read other members, such as
// unauthenticatedExecute_ for execute_ and cognito_, or now_ for pending_. Members are initialised
// in the order the class declares them, so reordering those declarations can make one read another
// too soon.
CognitoAuthClient::CognitoAuthClient(Configuration configuration, bool hasExecutor, ExecuteFunction&& execute,
                                     Executor& timers, std::function<Date()> now,
                                     std::chrono::nanoseconds wakeRetryDelay, ReportFailure reportFailure,
                                     SessionEndGuarding sessionEndGuarding)
    : configuration_(std::move(configuration)),
      unauthenticatedExecute_(execute ? std::move(execute)
                                      : ExecuteFunction([](HTTPRequest) -> Task<HTTPExchange> {
                                            throw NetworkEgressError(NetworkEgressError::Kind::refused);
                                            // The throw comes first, yet co_return is what makes
                                            // the lambda a coroutine; without it the error would
                                            // leave the call directly and no Task would be made.
                                            co_return HTTPExchange{};
                                        })),
      execute_(sessionEndGuarding ? sessionEndGuarding(unauthenticatedExecute_) : unauthenticatedExecute_),
      cognito_(configuration_.identityEndpoint, unauthenticatedExecute_),
      timers_(timers),
      now_(now ? std::move(now) : std::function<Date()>([] { return Date::now(); })),
      wakeRetryDelay_(wakeRetryDelay),
      reportFailure_(reportFailure ? std::move(reportFailure) : ReportFailure(&reportToInstalledTracer)),
      pending_(now_) {
    // hasExecutor is needed because execute may already have been moved from, while
    // sessionEndGuarding was only called and can still be tested. Gaps are reported, and
    // construction goes on.
    MissingCollaborators missing;
    missing.note(hasExecutor, "network executor", "every request is refused")
        .note(static_cast<bool>(sessionEndGuarding), "session end guard",
              "a session ended by the server is seen only as a refused call");
    missing.report(cognitoClientLog(), "CognitoAuthClient");
}

CognitoAuthClient::~CognitoAuthClient() = default;

// The tracer is looked up at each failure, so one installed after construction is still used; with
// none installed nothing is reported.
void CognitoAuthClient::reportToInstalledTracer(std::optional<int> status, const std::string& traceID) {
    if (const auto tracer = NetworkEgress::tracer()) {
        tracer->requestFailed(NetworkEgress::Surface::accountIdentity, status, traceID);
    }
}

// The same ID goes to the service and, on failure, to reportFailure_, so the two records can be
// matched.
CognitoIdentityProviderClient::StringMap CognitoAuthClient::traceMetadata(const std::string& traceID) const {
    return {{"trace_id", traceID}};
}

std::optional<int> CognitoAuthClient::failureStatus(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CognitoServiceError& serviceError) {
        return serviceError.status();
    } catch (...) {
        return std::nullopt;
    }
}

// An AccountAuthError is returned as it is. A service error goes through the table, so
// UserNotFoundException and NotAuthorizedException both become invalidCredentials and the caller
// cannot tell an unknown address from a wrong password. An unlisted code keeps only its status,
// and other exceptions get status 0. Cancellation has no case of its own, so callers must sort it
// out first.
AccountAuthError CognitoAuthClient::mapped(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& accountError) {
        return accountError;
    } catch (const CognitoServiceError& serviceError) {
        if (serviceError.code()) {
            for (const auto& mapping : cognitoCodeMappings) {
                if (mapping.serviceCode != *serviceError.code()) continue;
                if (mapping.code == CognitoCode::passwordRejected) {
                    return AccountAuthError::passwordRejected(serviceError.message());
                }
                return AccountAuthError::make(mapping.code);
            }
        }
        return AccountAuthError::server(serviceError.status(), std::nullopt);
    } catch (...) {
        return AccountAuthError::server(0, std::nullopt);
    }
}

// Never returns: each path throws. Callers rely on this, since they read the answer right after it
// and the answer is empty when a failure was caught.
void CognitoAuthClient::failIdentityCall(const std::exception_ptr& error, const std::string& traceID) const {
    // A cancelled call is the caller's own doing, not a failure of the service.
    if (isCancellation(error)) std::rethrow_exception(error);
    reportFailure_(failureStatus(error), traceID);
    throw mapped(error);
}

AccountSession CognitoAuthClient::session(const std::optional<CognitoAuthenticationResult>& result,
                                          const std::optional<std::string>& email,
                                          const std::optional<std::string>& keepingRefreshToken) const {
    if (!result || !result->accessToken) throw AccountAuthError::malformedResponse("no tokens in Cognito's answer");
    // A new refresh token wins; the kept one fills in only when the answer has none. Only refresh
    // passes a kept token, so for a sign-in a missing one is an error.
    const std::optional<std::string> refreshToken = result->refreshToken ? result->refreshToken : keepingRefreshToken;
    if (!refreshToken) throw AccountAuthError::malformedResponse("no tokens in Cognito's answer");
    const std::string& accessToken = *result->accessToken;
    const std::optional<std::string> accountID = AccountTokenClaims::string(accessToken, "account_id");
    if (!accountID) throw AccountAuthError::malformedResponse("access token has no account_id");
    // A missing claim also differs from the client ID, so a token without client_id is refused
    // just like a foreign one. Cognito names the client in client_id for access tokens and in aud
    // for ID tokens, hence the two checks.
    if (AccountTokenClaims::string(accessToken, "client_id") != configuration_.clientID) {
        throw AccountAuthError::malformedResponse("access token is for another app client");
    }
    std::optional<std::string> sessionEmail = email;
    if (result->idToken) {
        if (AccountTokenClaims::string(*result->idToken, "aud") != configuration_.clientID) {
            throw AccountAuthError::malformedResponse("ID token is for another app client");
        }
        // The claim outranks the email passed in, which remains the fallback. refresh passes none,
        // so its session has an email only if the ID token names one.
        if (auto claimed = AccountTokenClaims::string(*result->idToken, "email")) sessionEmail = std::move(claimed);
    }
    AccountSession built;
    built.accessToken = accessToken;
    built.refreshToken = *refreshToken;
    // A lifetime of 3600 gives an expiry one hour from now; a missing one counts as 0, so the
    // session is due at once.
    built.expiresAt = now_().addingTimeInterval(static_cast<double>(result->expiresIn.value_or(0)));
    built.userID = *accountID;
    built.email = std::move(sessionEmail);
    built.registered = false;
    return built;
}

Task<AccountSession> CognitoAuthClient::signIn(std::string email, std::string authHash) {
    const std::string traceID = NetworkEgress::newTraceID();
    std::optional<CognitoIdentityProviderClient::InitiateAuthResponse> answer;
    std::exception_ptr failure;
    try {
        Task<CognitoIdentityProviderClient::InitiateAuthResponse> calling = cognito_.initiateAuth({
            .authFlow = "USER_PASSWORD_AUTH",
            .authParameters = {{"USERNAME", email}, {"PASSWORD", std::move(authHash)}},
            .clientID = configuration_.clientID,
            .clientMetadata = traceMetadata(traceID),
            .session = std::nullopt,
        });
        answer = co_await std::move(calling);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) failIdentityCall(failure, traceID);
    // From here on errors are no longer identity failures: a token check or registration error
    // goes to the caller unmapped and is not sent to reportFailure_.
    AccountSession built = session(answer->authenticationResult, email, std::nullopt);
    Task<AccountSession> registering = registerSession(std::move(built));
    co_return co_await std::move(registering);
}

Task<AccountSession> CognitoAuthClient::refresh(std::string refreshToken) {
    const std::string traceID = NetworkEgress::newTraceID();
    std::optional<CognitoIdentityProviderClient::GetTokensFromRefreshTokenResponse> answer;
    std::exception_ptr failure;
    try {
        Task<CognitoIdentityProviderClient::GetTokensFromRefreshTokenResponse> calling =
            cognito_.getTokensFromRefreshToken({
                .refreshToken = refreshToken,
                .clientID = configuration_.clientID,
                .clientMetadata = traceMetadata(traceID),
            });
        answer = co_await std::move(calling);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (isCancellation(failure)) std::rethrow_exception(failure);
        // During a refresh this code means the refresh token is not accepted, so it becomes
        // sessionRevoked. The table would give invalidCredentials, which is why this test has to
        // come before failIdentityCall.
        if (isServiceErrorWithCode(failure, "NotAuthorizedException")) {
            reportFailure_(failureStatus(failure), traceID);
            throw AccountAuthError::make(CognitoCode::sessionRevoked);
        }
        // Passed on unreported; failIdentityCall would report it without a status before throwing
        // the same error.
        if (isAccountAuthError(failure)) std::rethrow_exception(failure);
        failIdentityCall(failure, traceID);
    }
    co_return session(answer->authenticationResult, std::nullopt, refreshToken);
}

Task<void> CognitoAuthClient::revokeRefreshToken(std::string refreshToken) {
    const std::string traceID = NetworkEgress::newTraceID();
    std::exception_ptr failure;
    try {
        // This request carries no metadata, so the trace ID appears only in a failure report.
        Task<void> calling = cognito_.revokeToken({.token = std::move(refreshToken), .clientID = configuration_.clientID});
        co_await std::move(calling);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) failIdentityCall(failure, traceID);
}

Task<void> CognitoAuthClient::resendConfirmationEmail(std::string email) {
    const std::string traceID = NetworkEgress::newTraceID();
    std::exception_ptr failure;
    try {
        Task<void> calling = cognito_.resendConfirmationCode({
            .clientID = configuration_.clientID,
            .username = email,
            .clientMetadata = traceMetadata(traceID),
        });
        co_await std::move(calling);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) failIdentityCall(failure, traceID);
    // Reached only when the service accepted the resend. An entry of this kind sends redeem down
    // the confirmation path, and it carries no session.
    pending_.setIfAbsent(email, PendingCodes::Entry::confirmSignUp(std::nullopt));
}

Task<void> CognitoAuthClient::requestEmailCode(std::string email) {
    Task<void> starting = startEmailCodeSignIn(std::move(email));
    co_await std::move(starting);
}

Task<void> CognitoAuthClient::startEmailCodeSignIn(std::string email) {
    const std::string traceID = NetworkEgress::newTraceID();
    std::optional<CognitoIdentityProviderClient::InitiateAuthResponse> answer;
    std::exception_ptr failure;
    try {
        Task<CognitoIdentityProviderClient::InitiateAuthResponse> calling = cognito_.initiateAuth({
            .authFlow = "USER_AUTH",
            .authParameters = {{"USERNAME", email}, {"PREFERRED_CHALLENGE", "EMAIL_OTP"}},
            .clientID = configuration_.clientID,
            .clientMetadata = traceMetadata(traceID),
            .session = std::nullopt,
        });
        answer = co_await std::move(calling);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) failIdentityCall(failure, traceID);
    // The request only states a preference, so the service may offer another challenge. Without
    // the session string the code could not be redeemed later.
    if (answer->challengeName != "EMAIL_OTP" || !answer->session) {
        throw AccountAuthError::malformedResponse("no EMAIL_OTP challenge");
    }
    // Uses set and not setIfAbsent: the new code goes with the session just received, so an older
    // entry must give way.
    pending_.set(email, PendingCodes::Entry::emailOTP(*answer->session));
}

Task<AccountSession> CognitoAuthClient::verifyEmailCode(std::string email, std::string token) {
    Task<AccountSession> redeeming = redeem(std::move(email), std::move(token));
    co_return co_await std::move(redeeming);
}

Task<AccountSession> CognitoAuthClient::redeem(std::string email, std::string code) {
    const std::optional<PendingCodes::Entry> entry = pending_.entry(email);
    // Without an entry there is no telling which call the code belongs to, so it is refused before
    // any request is made.
    if (!entry) throw AccountAuthError::make(CognitoCode::codeExpiredOrInvalid);

    std::optional<CognitoAuthenticationResult> tokens;
    if (entry->kind == PendingCodes::Entry::Kind::emailOTP) {
        const std::string traceID = NetworkEgress::newTraceID();
        std::exception_ptr failure;
        try {
            Task<CognitoIdentityProviderClient::RespondToAuthChallengeResponse> calling =
                cognito_.respondToAuthChallenge({
                    .challengeName = "EMAIL_OTP",
                    .challengeResponses = {{"USERNAME", email}, {"EMAIL_OTP_CODE", std::move(code)}},
                    .clientID = configuration_.clientID,
                    .clientMetadata = traceMetadata(traceID),
                    .session = entry->session,
                });
            CognitoIdentityProviderClient::RespondToAuthChallengeResponse answer = co_await std::move(calling);
            tokens = std::move(answer.authenticationResult);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) failIdentityCall(failure, traceID);
    } else {
        // This path takes two calls: confirmSignUp uses up the code and returns a session, and
        // initiateAuth turns that session into tokens. Each has its own trace ID, so a report
        // points to the call that failed.
        const std::string confirmTraceID = NetworkEgress::newTraceID();
        std::optional<std::string> confirmedSession;
        std::exception_ptr failure;
        try {
            Task<CognitoIdentityProviderClient::ConfirmSignUpResponse> confirming = cognito_.confirmSignUp({
                .clientID = configuration_.clientID,
                .username = email,
                .confirmationCode = std::move(code),
                .forceAliasCreation = false,
                .clientMetadata = traceMetadata(confirmTraceID),
                .session = entry->session,
            });
            CognitoIdentityProviderClient::ConfirmSignUpResponse answer = co_await std::move(confirming);
            confirmedSession = std::move(answer.session);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) failIdentityCall(failure, confirmTraceID);
        failure = nullptr;
        if (!confirmedSession) throw AccountAuthError::malformedResponse("confirmed, but no session to sign in with");

        const std::string signInTraceID = NetworkEgress::newTraceID();
        try {
            Task<CognitoIdentityProviderClient::InitiateAuthResponse> signingIn = cognito_.initiateAuth({
                .authFlow = "USER_AUTH",
                .authParameters = {{"USERNAME", email}},
                .clientID = configuration_.clientID,
                .clientMetadata = traceMetadata(signInTraceID),
                .session = confirmedSession,
            });
            CognitoIdentityProviderClient::InitiateAuthResponse answer = co_await std::move(signingIn);
            tokens = std::move(answer.authenticationResult);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) failIdentityCall(failure, signInTraceID);
    }
    // Removed only after the service accepted the code, so a mistyped code leaves the entry for
    // another try. tokens may still be empty, for instance when the service answers with a further
    // challenge; session then refuses them.
    pending_.remove(email);
    AccountSession built = session(tokens, email, std::nullopt);
    Task<AccountSession> registering = registerSession(std::move(built));
    co_return co_await std::move(registering);
}

} // namespace velmora
