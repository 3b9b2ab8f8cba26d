// The identity service's user-pool calls: JSON 1.1 at "/", the operation named by "X-Amz-Target".
#include "tests/support/account_service/ServiceContext.hpp"

namespace velmora::testing::account_service {

namespace identity_endpoints {

// The trailing dot belongs to the prefix, so cutting off its length leaves the bare operation
// name.
constexpr std::string_view targetPrefix = "AWSCognitoIdentityProviderService.";
// A sign-in's e-mail code and the session that carries it live this long, as in the user pool.
constexpr std::int64_t otpSessionSeconds = 180;
// Every reply of this endpoint, refusals included, goes out under this type, because refuse also
// sends its body through replyAmz.
constexpr std::string_view jsonContentType = "application/x-amz-json-1.1";

// Sets the status and the serialized body together; the handlers below answer through it or
// through refuse.
void replyAmz(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), std::string(jsonContentType));
}

// The user pool's error form: 400, "__type" and "message", and the "x-amzn-ErrorType" header.
void refuse(httplib::Response& response, std::string_view type, std::string_view message, int status = 400) {
    // The header repeats the type with a colon after it, as in "NotAuthorizedException:", while
    // "__type" in the body carries the bare name.
    response.set_header("x-amzn-ErrorType", std::string(type) + ":");
    replyAmz(response, status, {{"__type", type}, {"message", message}});
}

// Shapes the token reply shared by sign-in and refresh. A sign-in passes true and hands out the
// refresh token; a refresh passes false, and the field is then absent rather than empty.
// ChallengeParameters is an empty object, since no challenge is left to answer.
Json authenticationResult(const TestAccountService::IssuedTokens& tokens, std::int64_t expiresIn,
                          bool withRefreshToken) {
    Json result = {{"AccessToken", tokens.accessToken}, {"IdToken", tokens.idToken}, {"ExpiresIn", expiresIn},
                   {"TokenType", "Bearer"}};
    if (withRefreshToken) result["RefreshToken"] = tokens.refreshToken;
    return {{"AuthenticationResult", result}, {"ChallengeParameters", Json::object()}};
}

// One row of users as the handlers need it. It is a copy taken at lookup, so a later UPDATE does
// not show in it. An account without a password has no authHash, which the password flow must test
// before comparing.
struct UserRecord {
    std::string accountID;
    std::string email;
    std::optional<std::string> authHash;
    bool confirmed = false;
};

// Finds a user by e-mail address, not by account ID. The caller must hold the mutex, as for the
// other helpers that touch the database.
std::optional<UserRecord> userNamed(ServiceContext& ctx, std::string_view username) REQUIRES(ctx.mutex) {
    Statement read = ctx.database.prepare(
        "SELECT account_id, email, auth_hash, confirmed FROM users WHERE email_key = ?");
    // The lookup goes through email_key, so the given name is trimmed and lower-cased first; the
    // stored keys must have been written in the same form for a match. The e-mail column itself
    // keeps the spelling used for mailing.
    read.bind(1, lowercasedASCII(trimmedSpaces(username)));
    if (!read.step()) return std::nullopt;
    return UserRecord{read.text(0), read.text(1), read.optionalText(2), read.integer(3) != 0};
}

// Writes one pending code or session under its handle, with the miss counter at 0. It relies on
// the handle being unique in the table: a second write for the same handle then replaces the
// first, which voids the older code and its counted misses. A session that needs no code passes
// std::nullopt and is stored with a null code.
void storePending(ServiceContext& ctx, const std::string& handle, std::string_view kind,
                  const std::string& accountID, const std::optional<std::string>& code, std::int64_t expiresAt)
    REQUIRES(ctx.mutex) {
    Statement write = ctx.database.prepare(
        "INSERT OR REPLACE INTO pending_codes (handle, kind, account_id, code, expires_at, attempts) "
        "VALUES (?, ?, ?, ?, ?, 0)");
    write.bind(1, std::string_view(handle)).bind(2, kind).bind(3, std::string_view(accountID)).bind(4, code)
        .bind(5, expiresAt);
    write.step();
}

// Deleting a handle that has no row does nothing, so callers need not check first.
void dropPending(ServiceContext& ctx, const std::string& handle) REQUIRES(ctx.mutex) {
    Statement remove = ctx.database.prepare("DELETE FROM pending_codes WHERE handle = ?");
    remove.bind(1, std::string_view(handle));
    remove.step();
}

// The kind tells what the handle may be used for, and each reader must compare it or build a
// handle that fits one kind. The code is empty for a "signup_session", where holding the handle is
// the whole proof.
struct PendingRecord {
    std::string kind;
    std::string accountID;
    std::optional<std::string> code;
    std::int64_t expiresAt = 0;
    std::int64_t attempts = 0;
};

// Returns the row even when it has expired; comparing expiresAt with the clock and dropping the
// row is left to the caller.
std::optional<PendingRecord> pendingFor(ServiceContext& ctx, const std::string& handle) REQUIRES(ctx.mutex) {
    Statement read = ctx.database.prepare(
        "SELECT kind, account_id, code, expires_at, attempts FROM pending_codes WHERE handle = ?");
    read.bind(1, std::string_view(handle));
    if (!read.step()) return std::nullopt;
    return PendingRecord{read.text(0), read.text(1), read.optionalText(2), read.integer(3), read.integer(4)};
}

// A wrong code counts against the pending code; the last allowed miss voids it.
void countMiss(ServiceContext& ctx, const std::string& handle, const PendingRecord& pending) REQUIRES(ctx.mutex) {
    // The miss being counted is not yet in attempts, hence the + 1. With codeAttempts at 3, misses
    // at attempts 0 and 1 are stored as 1 and 2, and the third, 2 + 1 >= 3, deletes the row. After
    // that even the right code finds nothing.
    if (pending.attempts + 1 >= ctx.settings.codeAttempts) {
        dropPending(ctx, handle);
        return;
    }
    Statement update = ctx.database.prepare("UPDATE pending_codes SET attempts = attempts + 1 WHERE handle = ?");
    update.bind(1, std::string_view(handle));
    update.step();
}

// The handle is built from the account, so an account has one sign-up code at a time and
// confirmSignUp can find it without a session from the client. Sign-in sessions use random handles
// instead.
std::string signupHandle(const std::string& accountID) { return "signup:" + accountID; }

// Starts a sign-in in one of three ways: a password, the session left by a confirmed sign-up, or a
// code by e-mail. The first two issue tokens at once; the third stores a pending code and answers
// with a challenge that respondToAuthChallenge completes.
void initiateAuth(ServiceContext& ctx, const Json& body, httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::string flow = stringMember(body, "AuthFlow").value_or("");
    // The contains test is needed because body is const, and operator[] on a const Json must not
    // be given an absent key.
    const Json parameters = body.contains("AuthParameters") ? body["AuthParameters"] : Json::object();
    const std::optional<std::string> username = stringMember(parameters, "USERNAME");
    if (!username) return refuse(response, "InvalidParameterException", "Missing required parameter USERNAME");
    const std::optional<UserRecord> user = userNamed(ctx, *username);

    if (flow == "USER_PASSWORD_AUTH") {
        const std::optional<std::string> password = stringMember(parameters, "PASSWORD");
        if (!password) return refuse(response, "InvalidParameterException", "Missing required parameter PASSWORD");
        // An unknown user, an account without a password and a wrong password all get the same
        // answer, so the reply does not tell which one it was. The order also keeps user and
        // authHash from being read while empty.
        if (!user || !user->authHash || !sameSecret(*user->authHash, *password)) {
            return refuse(response, "NotAuthorizedException", "Incorrect username or password.");
        }
        // Comes after the password check, so the unconfirmed state is told only to a caller who
        // knows the password.
        if (!user->confirmed) return refuse(response, "UserNotConfirmedException", "User is not confirmed.");
        const TestAccountService::IssuedTokens tokens = ctx.issueSignIn(user->accountID);
        return replyAmz(response, 200, authenticationResult(tokens, ctx.settings.accessTokenSeconds, true));
    }
    if (flow != "USER_AUTH") {
        return refuse(response, "InvalidParameterException", "Unsupported AuthFlow " + flow);
    }
    // The flows below read user freely, so this check has to stay ahead of them.
    if (!user) return refuse(response, "UserNotFoundException", "User does not exist.");

    if (const std::optional<std::string> session = stringMember(body, "Session")) {
        // The sign-in that follows a confirmed sign-up, with the session ConfirmSignUp gave.
        const std::optional<PendingRecord> pending = pendingFor(ctx, *session);
        // The kind must match: without that test, the session of an "email_otp" challenge would
        // sign its holder in here with no code asked. The account must match too, so a session
        // cannot be used under another user's name. No confirmed check is needed, as confirmSignUp
        // stores this kind after it has set the flag.
        if (!pending || pending->kind != "signup_session" || pending->accountID != user->accountID ||
            pending->expiresAt <= ctx.now()) {
            // A session that is found but fails any of the tests is deleted as well, so it cannot
            // be tried a second time.
            if (pending) dropPending(ctx, *session);
            return refuse(response, "NotAuthorizedException", "Invalid session for the user.");
        }
        // The session is spent before the tokens are issued, which makes it good for one sign-in.
        dropPending(ctx, *session);
        const TestAccountService::IssuedTokens tokens = ctx.issueSignIn(user->accountID);
        return replyAmz(response, 200, authenticationResult(tokens, ctx.settings.accessTokenSeconds, true));
    }
    if (stringMember(parameters, "PREFERRED_CHALLENGE").value_or("") != "EMAIL_OTP") {
        return refuse(response, "InvalidParameterException", "USER_AUTH needs PREFERRED_CHALLENGE EMAIL_OTP");
    }
    // An unconfirmed user is refused before anything is stored or mailed.
    if (!user->confirmed) return refuse(response, "UserNotConfirmedException", "User is not confirmed.");
    // The session goes back to the caller and the code goes by mail; respondToAuthChallenge needs
    // both, so neither alone completes the sign-in.
    const std::string session = randomToken(48);
    const std::string code = randomCode();
    // The limit is exclusive: stored when the clock reads 1000, the row expires at 1180, and at
    // 1180 it already counts as expired because readers test expiresAt <= now.
    storePending(ctx, session, "email_otp", user->accountID, code, ctx.now() + otpSessionSeconds);
    ctx.mail(user->email, "signin", code);
    replyAmz(response, 200,
             {{"ChallengeName", "EMAIL_OTP"},
              {"Session", session},
              {"ChallengeParameters", {{"CODE_DELIVERY_DELIVERY_MEDIUM", "EMAIL"}, {"USERNAME", user->accountID}}}});
}

// Completes the e-mail sign-in that initiateAuth began. It checks in turn the session's kind and
// owner, its age, and the code; a wrong code leaves the session usable until countMiss voids it,
// and a right one spends it.
void respondToAuthChallenge(ServiceContext& ctx, const Json& body, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    if (stringMember(body, "ChallengeName").value_or("") != "EMAIL_OTP") {
        return refuse(response, "InvalidParameterException", "Unsupported ChallengeName");
    }
    const std::optional<std::string> session = stringMember(body, "Session");
    const Json answers = body.contains("ChallengeResponses") ? body["ChallengeResponses"] : Json::object();
    const std::optional<std::string> username = stringMember(answers, "USERNAME");
    const std::optional<std::string> code = stringMember(answers, "EMAIL_OTP_CODE");
    if (!session || !username || !code) {
        return refuse(response, "InvalidParameterException", "Missing Session, USERNAME or EMAIL_OTP_CODE");
    }
    const std::optional<PendingRecord> pending = pendingFor(ctx, *session);
    const std::optional<UserRecord> user = userNamed(ctx, *username);
    // The pending row names the account the code was mailed to, and the given user must be that
    // account. A session refused here is neither dropped nor charged with a miss.
    if (!pending || pending->kind != "email_otp" || !user || user->accountID != pending->accountID) {
        return refuse(response, "NotAuthorizedException", "Invalid session for the user.");
    }
    // Age is tested before the code, so a late answer is reported as expired even if the code is
    // right, and no miss is counted.
    if (pending->expiresAt <= ctx.now()) {
        dropPending(ctx, *session);
        return refuse(response, "NotAuthorizedException", "Invalid session for the user, session is expired.");
    }
    // The null test guards the dereference, since the code column may be empty for other kinds of
    // row.
    if (!pending->code || !sameSecret(*pending->code, *code)) {
        countMiss(ctx, *session, *pending);
        return refuse(response, "CodeMismatchException", "Invalid code received for user");
    }
    dropPending(ctx, *session);
    const TestAccountService::IssuedTokens tokens = ctx.issueSignIn(user->accountID);
    replyAmz(response, 200, authenticationResult(tokens, ctx.settings.accessTokenSeconds, true));
}

// Confirms an account with the code mailed for it, then hands back a short session with which
// initiateAuth signs the user in without a password or a second code.
void confirmSignUp(ServiceContext& ctx, const Json& body, httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<std::string> username = stringMember(body, "Username");
    const std::optional<std::string> code = stringMember(body, "ConfirmationCode");
    if (!username || !code) return refuse(response, "InvalidParameterException", "Missing Username or code");
    const std::optional<UserRecord> user = userNamed(ctx, *username);
    if (!user) return refuse(response, "UserNotFoundException", "Username/client id combination not found.");
    // Tested before the pending row is looked up, so repeating a successful confirmation reports
    // the CONFIRMED state and not an expired code.
    if (user->confirmed) {
        return refuse(response, "NotAuthorizedException", "User cannot be confirmed. Current status is CONFIRMED");
    }
    const std::string handle = signupHandle(user->accountID);
    const std::optional<PendingRecord> pending = pendingFor(ctx, handle);
    // No row covers a code that was never issued as well as one voided by too many misses; both
    // read as expired, and the way on is resendConfirmationCode.
    if (!pending) return refuse(response, "ExpiredCodeException", "Invalid code provided, please request a code again.");
    if (pending->expiresAt <= ctx.now()) {
        dropPending(ctx, handle);
        return refuse(response, "ExpiredCodeException", "Invalid code provided, please request a code again.");
    }
    if (!pending->code || !sameSecret(*pending->code, *code)) {
        countMiss(ctx, handle, *pending);
        return refuse(response, "CodeMismatchException", "Invalid verification code provided, please try again.");
    }
    // The code is spent once it has matched; the session stored below lives under a new random
    // handle and is not affected.
    dropPending(ctx, handle);
    Statement confirm = ctx.database.prepare("UPDATE users SET confirmed = 1 WHERE account_id = ?");
    confirm.bind(1, std::string_view(user->accountID));
    confirm.step();
    const std::string session = randomToken(48);
    // Stored without a code: the random handle is itself what initiateAuth accepts, once, within
    // the session's lifetime.
    storePending(ctx, session, "signup_session", user->accountID, std::nullopt, ctx.now() + otpSessionSeconds);
    replyAmz(response, 200, {{"Session", session}});
}

// Gives a new access and ID token for a sign-in that still runs. The refresh token is not rotated:
// it stays as it is in sessions and is left out of the reply.
void getTokensFromRefreshToken(ServiceContext& ctx, const Json& body, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    const std::optional<std::string> refreshToken = stringMember(body, "RefreshToken");
    if (!refreshToken) return refuse(response, "InvalidParameterException", "Missing RefreshToken");
    Statement read = ctx.database.prepare(
        "SELECT origin_jti, account_id, ended FROM sessions WHERE refresh_token = ?");
    read.bind(1, std::string_view(*refreshToken));
    if (!read.step()) return refuse(response, "NotAuthorizedException", "Invalid Refresh Token");
    // An ended sign-in keeps its row with the flag set, which is why a revoked token can be told
    // from an unknown one.
    if (read.integer(2) != 0) return refuse(response, "NotAuthorizedException", "Refresh Token has been revoked");
    TestAccountService::IssuedTokens tokens;
    // The new tokens carry the origin of the first sign-in, so they belong to the same session and
    // end with it. The refreshToken field stays unset, which is why false is passed below.
    tokens.originJTI = read.text(0);
    std::tie(tokens.accessToken, tokens.idToken) = ctx.mintTokens(read.text(1), tokens.originJTI);
    replyAmz(response, 200, authenticationResult(tokens, ctx.settings.accessTokenSeconds, false));
}

void revokeToken(ServiceContext& ctx, const Json& body, httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<std::string> token = stringMember(body, "Token");
    if (!token) return refuse(response, "InvalidParameterException", "Missing Token");
    // Revoking a refresh token ends its sign-in and every access token it gave; an unknown token
    // is no error (RFC 7009).
    ctx.endSessionsWhere("refresh_token = ?", *token);
    replyAmz(response, 200, Json::object());
}

// Replaces the sign-up code with a fresh one. The account's handle is the same each time, so the
// older code stops working and the miss counter starts again at 0.
void resendConfirmationCode(ServiceContext& ctx, const Json& body, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    const std::optional<std::string> username = stringMember(body, "Username");
    if (!username) return refuse(response, "InvalidParameterException", "Missing Username");
    const std::optional<UserRecord> user = userNamed(ctx, *username);
    if (!user) return refuse(response, "UserNotFoundException", "Username/client id combination not found.");
    if (user->confirmed) return refuse(response, "InvalidParameterException", "User is already confirmed.");
    const std::string code = randomCode();
    // This code lives for the configured codeSeconds, not for the fixed time of a sign-in session,
    // since it has to last until the user reads the mail.
    storePending(ctx, signupHandle(user->accountID), "signup", user->accountID, code,
                 ctx.now() + ctx.settings.codeSeconds);
    ctx.mail(user->email, "signup", code);
    // The destination is a fixed mask and is not worked out from the user's address.
    replyAmz(response, 200,
             {{"CodeDeliveryDetails",
               {{"AttributeName", "email"}, {"DeliveryMedium", "EMAIL"}, {"Destination", "e***@v***"}}}});
}

} // namespace identity_endpoints

// Registers the single route that all operations share. The handler keeps a reference to ctx, so
// ctx must outlive the server.
void installIdentityEndpoints(ServiceRoutes& server, ServiceContext& ctx) {
    server.Post("/", [&ctx](const httplib::Request& request, httplib::Response& response) {
        using namespace identity_endpoints;
        const std::string target = request.get_header_value("X-Amz-Target");
        // rfind with position 0 looks at the start alone, so this is a prefix test. A request
        // without the header fails it too, and substr below may then rely on the prefix being
        // there.
        if (target.rfind(targetPrefix, 0) != 0) {
            return refuse(response, "UnknownOperationException", "Unknown operation");
        }
        // For a target ending in "Service.InitiateAuth" this leaves "InitiateAuth".
        const std::string operation = target.substr(targetPrefix.size());
        const std::optional<Json> body = jsonObjectBody(request);
        if (!body) return refuse(response, "SerializationException", "The request body is not a JSON object");
        // The body is parsed before the lock is taken. From here the lock is held until the reply
        // is filled in, so the reads and writes of one operation are not interleaved with those of
        // another handler that takes the same mutex.
        MutexLock lock(ctx.mutex);
        // Checked once for all operations, so the handlers themselves do not look at the client
        // ID. An unknown operation with a wrong client is therefore reported as a wrong client.
        if (stringMember(*body, "ClientId").value_or("") != ctx.settings.clientID) {
            return refuse(response, "ResourceNotFoundException", "User pool client does not exist.");
        }
        if (operation == "InitiateAuth") return initiateAuth(ctx, *body, response);
        if (operation == "RespondToAuthChallenge") return respondToAuthChallenge(ctx, *body, response);
        if (operation == "ConfirmSignUp") return confirmSignUp(ctx, *body, response);
        if (operation == "GetTokensFromRefreshToken") return getTokensFromRefreshToken(ctx, *body, response);
        if (operation == "RevokeToken") return revokeToken(ctx, *body, response);
        if (operation == "ResendConfirmationCode") return resendConfirmationCode(ctx, *body, response);
        refuse(response, "UnknownOperationException", "Unknown operation " + operation);
    });
}

} // namespace velmora::testing::account_service
