/*
 * Covers the calls that prove a signed-in user's identity again, delete the account, change the
 * password and reset a forgotten one. The reauthentication calls pass their pending task to
 * reauthRefusals, which swaps known refusals for specific error codes and lets the rest through.
 * The reset calls carry no access token, judge the status themselves and form a chain: start with
 * an email, trade email and code for a challenge, then confirm with a challenge ID and a
 * signature.
 */
#include "core/account/identity/CognitoAuthClient.hpp"

#include "core/account/AccountAuthError.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string_view>

namespace velmora {

namespace {

using ReauthCode = AccountAuthError::Code;

std::optional<nlohmann::json> reauthReplyObject(const Bytes& body) {
    auto parsed = JSONReading::parseIfValid(std::span<const std::uint8_t>(body));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

// True when the reply is a JSON object whose `key` is the boolean true.
bool reauthReplyFlag(const Bytes& body, const char* key) {
    const auto object = reauthReplyObject(body);
    if (!object) return false;
    const auto found = object->find(key);
    // The type test guards the read, since get<bool> throws on anything but a boolean. The string
    // "true" and the number 1 both count as false.
    return found != object->end() && found->is_boolean() && found->get<bool>();
}

// The view borrows the bytes, so the body must outlive it; callers keep the reply alive in a local
// while fromJSON reads it.
std::string_view reauthBodyText(const Bytes& body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

} // namespace

// Matches status and word as a pair, since the word alone does not decide: invalid_code with 403
// becomes codeExpiredOrInvalid, but with 400 it yields none. The word is the error string that
// apiWithBody took from the reply. A result of none tells reauthRefusals to keep the original
// error, as happens for rate limiting.
std::optional<AccountAuthError> CognitoAuthClient::reauthRefusal(const AccountAuthError& error) {
    if (error.code() == ReauthCode::invalidCredentials) return AccountAuthError::make(ReauthCode::sessionEnded);
    if (error.code() != ReauthCode::server || !error.message()) return std::nullopt;
    const int status = error.status();
    const std::string& word = *error.message();
    if (status == 400 && word == "reauth_unavailable") return AccountAuthError::make(ReauthCode::reauthUnavailable);
    if (status == 400 && word == "password_required") return AccountAuthError::make(ReauthCode::reauthPasswordRequired);
    if (status == 403 && word == "reauth_required") return AccountAuthError::make(ReauthCode::reauthRequired);
    if (status == 403 && word == "reauth_failed") return AccountAuthError::make(ReauthCode::reauthFailed);
    if (status == 403 && word == "invalid_code") return AccountAuthError::make(ReauthCode::codeExpiredOrInvalid);
    if (status == 409 && word == "commitment_missing") {
        return AccountAuthError::make(ReauthCode::reauthCommitmentMissing);
    }
    return std::nullopt;
}

// Owns the task and awaits it here, so that its error surfaces inside the try. Only
// AccountAuthError is caught; other exception types pass untouched.
Task<Bytes> CognitoAuthClient::reauthRefusals(Task<Bytes> request) {
    try {
        co_return co_await std::move(request);
    } catch (const AccountAuthError& error) {
        if (auto translated = reauthRefusal(error)) throw *translated;
        throw;
    }
}

// Accepts expires_at only as a positive whole number that fits a signed 64-bit integer; a missing,
// textual, zero or negative value is malformed.
std::int64_t CognitoAuthClient::parseReauthExpiry(const Bytes& body) {
    const auto object = reauthReplyObject(body);
    if (!object) throw AccountAuthError::malformedResponse("reauth answer");
    const auto found = object->find("expires_at");
    if (found == object->end() || !found->is_number()) throw AccountAuthError::malformedResponse("reauth answer");
    // Must come before the is_number_integer test, which is also true for unsigned values. The
    // parser stores non-negative integers as unsigned, so 1700000000 is handled here, and
    // 9223372036854775808 is refused rather than wrapping to a negative number.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value == 0 || value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw AccountAuthError::malformedResponse("reauth answer");
        }
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer()) {
        const auto value = found->get<std::int64_t>();
        if (value <= 0) throw AccountAuthError::malformedResponse("reauth answer");
        return value;
    }
    // A number written with a fraction or an exponent: integral, above 0 and below 2^63.
    const double value = found->get<double>();
    // These checks precede the cast because converting a double outside the int64 range is
    // undefined. The negated comparison would also refuse NaN. 1.7e9 passes as 1700000000, while
    // 1700000000.5 fails the trunc test.
    if (!(value > 0) || value >= 9223372036854775808.0 || std::trunc(value) != value) {
        throw AccountAuthError::malformedResponse("reauth answer");
    }
    return static_cast<std::int64_t>(value);
}

Task<SessionReauthChallenge> CognitoAuthClient::requestReauthChallenge(SessionReauthPurpose purpose,
                                                                       std::string accessToken) {
    Task<Bytes> calling = api("session/reauth/challenge", "POST", {},
                              JSONMap{{"purpose", std::string(rawValue(purpose))}}, std::move(accessToken), {200});
    Task<Bytes> refusals = reauthRefusals(std::move(calling));
    const Bytes reply = co_await std::move(refusals);
    auto challenge = SessionReauthChallenge::fromJSON(reauthBodyText(reply), purpose);
    if (!challenge) throw AccountAuthError::malformedResponse("reauth challenge");
    co_return std::move(*challenge);
}

// Shares path and method with the two session code calls below. Only the body and the accepted
// status tell them apart: 200 here and for a verified code, 202 when a code is started.
Task<std::int64_t> CognitoAuthClient::proveReauth(SessionReauthProof proof, std::string accessToken) {
    Task<Bytes> calling = apiWithBody("session/reauth", "POST", {}, proof.body(), std::move(accessToken), {200});
    Task<Bytes> refusals = reauthRefusals(std::move(calling));
    const Bytes reply = co_await std::move(refusals);
    co_return parseReauthExpiry(reply);
}

// Only 202 counts as started; a 200 would be thrown as a server error. The reply body is ignored.
Task<void> CognitoAuthClient::startSessionReauthCode(SessionReauthCodeStart start, std::string accessToken) {
    Task<Bytes> calling = apiWithBody("session/reauth", "POST", {}, start.body(), std::move(accessToken), {202});
    Task<Bytes> refusals = reauthRefusals(std::move(calling));
    (void)co_await std::move(refusals);
}

Task<std::int64_t> CognitoAuthClient::verifySessionReauthCode(SessionReauthCodeVerify verify,
                                                              std::string accessToken) {
    Task<Bytes> calling = apiWithBody("session/reauth", "POST", {}, verify.body(), std::move(accessToken), {200});
    Task<Bytes> refusals = reauthRefusals(std::move(calling));
    const Bytes reply = co_await std::move(refusals);
    co_return parseReauthExpiry(reply);
}

// Uses the same address as both deleteAccount overloads: 202 means a code was started, while the
// deletion itself must answer 200.
Task<void> CognitoAuthClient::startDeleteAccountCode(SessionReauthCodeStart start, std::string accessToken) {
    Task<Bytes> calling =
        apiWithBody("functions/v1/account-delete", "POST", {}, start.body(), std::move(accessToken), {202});
    Task<Bytes> refusals = reauthRefusals(std::move(calling));
    (void)co_await std::move(refusals);
}

Task<void> CognitoAuthClient::deleteAccount(std::string accessToken, SessionReauthCodeVerify codeVerify) {
    Task<Bytes> calling =
        apiWithBody("functions/v1/account-delete", "POST", {}, codeVerify.body(), std::move(accessToken), {200});
    Task<Bytes> refusals = reauthRefusals(std::move(calling));
    (void)co_await std::move(refusals);
}

// Deletes without a code. It does not go through reauthRefusals, so its errors differ: a 401
// becomes notSignedIn, where the overload with a code gives sessionEnded.
Task<void> CognitoAuthClient::deleteAccount(std::string accessToken) {
    try {
        Task<Bytes> calling = api("functions/v1/account-delete", "POST", {}, JSONMap{}, std::move(accessToken), {200});
        (void)co_await std::move(calling);
    } catch (const AccountAuthError& error) {
        if (error.code() == ReauthCode::server && error.status() == 403 && error.message() == "reauth_required") {
            throw AccountAuthError::make(ReauthCode::reauthRequired);
        }
        if (error.code() == ReauthCode::invalidCredentials) throw AccountAuthError::notSignedIn();
        throw;
    }
}

Task<void> CognitoAuthClient::updatePassword(std::string accessToken, std::string newAuthHash,
                                             std::optional<std::string> currentAuthHash) {
    JSONMap body{{"password", std::move(newAuthHash)}};
    // Without a current value the key is left out of the body, not sent empty.
    if (currentAuthHash) body.emplace("current_password", std::move(*currentAuthHash));
    Bytes reply;
    try {
        Task<Bytes> calling = api("session/password", "PUT", {}, std::move(body), std::move(accessToken), {200, 204});
        reply = co_await std::move(calling);
    } catch (const AccountAuthError& error) {
        // A 400 with this word ends as the same code that api already gives a 401. A missing
        // message compares unequal, so it needs no test of its own.
        if (error.code() == ReauthCode::server && error.status() == 400 && error.message() == "invalid_credentials") {
            throw AccountAuthError::make(ReauthCode::invalidCredentials);
        }
        throw;
    }
    // A 204 has no body and means done. A 200 with {"unchanged":true} is a refusal despite its
    // status; any other 200 counts as success.
    if (!reply.empty() && reauthReplyFlag(reply, "unchanged")) {
        throw AccountAuthError::make(ReauthCode::passwordUnchanged);
    }
}

Task<void> CognitoAuthClient::recover(std::string email) {
    Task<std::pair<long, Bytes>> calling = unauthenticatedAPI("POST", "password-reset/start", {{"email", std::move(email)}});
    const std::pair<long, Bytes> answer = co_await std::move(calling);
    const long status = answer.first;
    const Bytes& reply = answer.second;
    if (status == 429) throw AccountAuthError::make(ReauthCode::rateLimited);
    if (status == 200) {
        // A 200 alone is not enough: without "sent": true the reply is malformed.
        if (!reauthReplyFlag(reply, "sent")) throw AccountAuthError::malformedResponse("password reset start");
        co_return;
    }
    throw AccountAuthError::server(static_cast<int>(status), errorBodyMessage(reply));
}

Task<PasswordResetChallenge> CognitoAuthClient::requestPasswordResetChallenge(std::string email, std::string code) {
    Task<std::pair<long, Bytes>> calling = unauthenticatedAPI(
        "POST", "password-reset/challenge", {{"email", std::move(email)}, {"code", std::move(code)}});
    const std::pair<long, Bytes> answer = co_await std::move(calling);
    const long status = answer.first;
    const Bytes& reply = answer.second;
    if (status == 429) throw AccountAuthError::make(ReauthCode::rateLimited);
    // A 400 with another word keeps that word in the server error, so the caller can still read
    // it.
    if (status == 400) {
        std::optional<std::string> word = errorBodyMessage(reply);
        if (word == "invalid_code") throw AccountAuthError::make(ReauthCode::codeExpiredOrInvalid);
        throw AccountAuthError::server(400, std::move(word));
    }
    if (status == 200) {
        auto challenge = PasswordResetChallenge::fromJSON(reauthBodyText(reply));
        if (!challenge) throw AccountAuthError::malformedResponse("password reset challenge");
        co_return std::move(*challenge);
    }
    throw AccountAuthError::server(static_cast<int>(status), errorBodyMessage(reply));
}

Task<void> CognitoAuthClient::confirmPasswordReset(std::string challengeID, std::string newAuthHash,
                                                   std::string signature) {
    Task<std::pair<long, Bytes>> calling =
        unauthenticatedAPI("POST", "password-reset/confirm",
                           {{"challengeId", std::move(challengeID)},
                            {"newAuthHash", std::move(newAuthHash)},
                            {"signature", std::move(signature)}});
    const std::pair<long, Bytes> answer = co_await std::move(calling);
    const long status = answer.first;
    const Bytes& reply = answer.second;
    if (status == 429) throw AccountAuthError::make(ReauthCode::rateLimited);
    // The refusal here is a 403 with reset_failed, where the challenge step uses a 400 with
    // invalid_code; both reach the caller as codeExpiredOrInvalid.
    if (status == 403) {
        std::optional<std::string> word = errorBodyMessage(reply);
        if (word == "reset_failed") throw AccountAuthError::make(ReauthCode::codeExpiredOrInvalid);
        throw AccountAuthError::server(403, std::move(word));
    }
    if (status == 200) {
        if (!reauthReplyFlag(reply, "ok")) throw AccountAuthError::malformedResponse("password reset confirm");
        co_return;
    }
    throw AccountAuthError::server(static_cast<int>(status), errorBodyMessage(reply));
}

} // namespace velmora
