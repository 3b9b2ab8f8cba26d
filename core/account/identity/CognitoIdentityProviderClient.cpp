/*
 * Turns each user-pool operation into one HTTP POST and its answer into a typed result. An
 * operation builds a JSON object from its request struct and hands the text to send(), which wraps
 * it with makeRequest(), runs the injected execute function and gives back the body of a 2xx
 * answer. The anonymous-namespace helpers then check that body and pick the fields out. Failures
 * leave by two roads: a status outside 2xx becomes a CognitoServiceError through serviceError(),
 * while a 2xx body of the wrong shape becomes a CognitoResponseDecodingError. The operations are
 * const and share only the endpoint and the execute function, both set in the constructor.
 */
#include "core/account/identity/CognitoIdentityProviderClient.hpp"

#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/UrlComponents.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

using IdentityJSON = nlohmann::json;

IdentityJSON identityStringMap(const CognitoIdentityProviderClient::StringMap& map) {
    // Starting from object() makes an empty map serialize as {}; a default-constructed json value
    // would serialize as null.
    IdentityJSON object = IdentityJSON::object();
    for (const auto& [name, value] : map) object[name] = value;
    return object;
}

// Presence decides, not content: without metadata the key is left out, while a present but empty
// map is sent as "ClientMetadata": {}.
void putIdentityMetadata(IdentityJSON& body, const std::optional<CognitoIdentityProviderClient::StringMap>& metadata) {
    if (metadata) body["ClientMetadata"] = identityStringMap(*metadata);
}

IdentityJSON identityAnswerObject(const Bytes& body, const char* operation) {
    // An operation that answers nothing may send an empty body.
    if (body.empty()) return IdentityJSON::object();
    auto parsed = JSONReading::parseIfValid(std::span<const std::uint8_t>(body));
    if (!parsed || !parsed->is_object()) {
        // The error names the operation only, never the body, since a success body can hold
        // tokens.
        throw CognitoResponseDecodingError(std::string(operation) + ": the answer is not a JSON object");
    }
    return std::move(*parsed);
}

// An absent key and an explicit null both read as none; any other non-string value throws. An
// empty string is kept as a present value.
std::optional<std::string> identityOptionalString(const IdentityJSON& object, const char* key, const char* operation) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) {
        throw CognitoResponseDecodingError(std::string(operation) + ": " + key + " is not a string");
    }
    return found->get<std::string>();
}

std::optional<CognitoAuthenticationResult> identityAuthenticationResult(const IdentityJSON& object,
                                                                        const char* operation) {
    const auto found = object.find("AuthenticationResult");
    if (found == object.end() || found->is_null()) return std::nullopt;
    // This check has to come before the field lookups: find() on a JSON value that is not an
    // object returns end(), so a string here would otherwise pass as a result with every token
    // absent.
    if (!found->is_object()) {
        throw CognitoResponseDecodingError(std::string(operation) + ": AuthenticationResult is not an object");
    }
    CognitoAuthenticationResult result;
    result.accessToken = identityOptionalString(*found, "AccessToken", operation);
    result.idToken = identityOptionalString(*found, "IdToken", operation);
    result.refreshToken = identityOptionalString(*found, "RefreshToken", operation);
    result.tokenType = identityOptionalString(*found, "TokenType", operation);
    const auto expires = found->find("ExpiresIn");
    if (expires != found->end() && !expires->is_null()) {
        // Only JSON integers pass: 3600 is taken, while 3600.0 and "3600" both throw.
        if (!expires->is_number_integer()) {
            throw CognitoResponseDecodingError(std::string(operation) + ": ExpiresIn is not a whole number");
        }
        result.expiresIn = expires->get<std::int64_t>();
    }
    return result;
}

// Shared by the two operations that can answer with either tokens or a further challenge. Nothing
// here demands one of them: an empty body or {} gives a response with all three fields none, so
// the caller must check which it got.
CognitoIdentityProviderClient::InitiateAuthResponse identityChallengeAnswer(const Bytes& body, const char* operation) {
    const IdentityJSON object = identityAnswerObject(body, operation);
    CognitoIdentityProviderClient::InitiateAuthResponse response;
    response.authenticationResult = identityAuthenticationResult(object, operation);
    response.challengeName = identityOptionalString(object, "ChallengeName", operation);
    response.session = identityOptionalString(object, "Session", operation);
    return response;
}

// "aws.protocoltests#SomeException" or "SomeException:http://..." to "SomeException".
std::string identityErrorCodeFromType(std::string text) {
    if (const auto colon = text.find(':'); colon != std::string::npos) text.resize(colon);
    if (const auto hash = text.rfind('#'); hash != std::string::npos) text.erase(0, hash + 1);
    return text;
}

} // namespace

// The base class is initialized before the members, so the text is built from `code` while it
// still holds its value; only afterwards is it moved into code_.
CognitoServiceError::CognitoServiceError(std::optional<std::string> code, std::optional<std::string> message, int status)
    : std::runtime_error("The identity service refused the request: " + code.value_or("no error code") + " (HTTP " +
                         std::to_string(status) + ")"),
      code_(std::move(code)), message_(std::move(message)), status_(status) {}

CognitoIdentityProviderClient::CognitoIdentityProviderClient(std::string endpoint,
                                                             NetworkEgress::ExecuteFunction execute)
    : endpoint_(std::move(endpoint)), execute_(std::move(execute)) {
    const auto parsed = UrlComponents::parse(endpoint_);
    if (!parsed || parsed->lowercasedScheme() != "https" || !parsed->host || parsed->host->empty()) {
        throw std::invalid_argument("The identity service endpoint is not an https URL with a host");
    }
    if (!execute_) throw std::invalid_argument("The identity service client has no way to send requests");
}

HTTPRequest CognitoIdentityProviderClient::makeRequest(const std::string& operation, std::string body) const {
    HTTPRequest request;
    request.method = "POST";
    request.url = endpoint_;
    // All operations post to the same URL, so this header alone tells the service which one is
    // meant: "RevokeToken" is sent as "AWSCognitoIdentityProviderService.RevokeToken".
    request.headers = {{"Content-Type", contentType}, {"X-Amz-Target", std::string(targetPrefix) + operation}};
    request.body = std::move(body);
    return request;
}

int CognitoIdentityProviderClient::knownStatus(long status) {
    // The statuses of the HTTP status code registry; any other is read as the general refusal of
    // its half: 400 below 500, 500 from there on.
    static constexpr int registered[] = {100, 101, 102, 103, 200, 201, 202, 203, 204, 205, 206, 207, 208, 226,
                                         300, 301, 302, 303, 304, 305, 307, 308, 400, 401, 402, 403, 404, 405,
                                         406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 418, 421, 422,
                                         423, 424, 425, 426, 428, 429, 431, 451, 500, 501, 502, 503, 504, 505,
                                         506, 507, 508, 510, 511};
    for (const int known : registered) {
        if (known == status) return known;
    }
    // Anything unlisted lands here, including values outside the usual range: 499 gives 400, while
    // 599 and 700 give 500.
    return status < 500 ? 400 : 500;
}

CognitoServiceError CognitoIdentityProviderClient::serviceError(const HTTPExchange& exchange) {
    const int status = knownStatus(exchange.response.statusCode);
    std::optional<std::string> code;
    std::optional<std::string> message;
    // The header takes precedence; the body's type fields are consulted only when the header is
    // missing or empty.
    if (const auto header = exchange.response.header("x-amzn-ErrorType"); header && !header->empty()) {
        code = identityErrorCodeFromType(*header);
    }
    const auto parsed = JSONReading::parseIfValid(std::span<const std::uint8_t>(exchange.body));
    // A body that is not a JSON object, such as an HTML error page, is no failure here: the error
    // is still built from the status and the header, with no message.
    if (parsed && parsed->is_object()) {
        if (!code) {
            // The first key holding a string wins. A key with another type is skipped, so a
            // numeric "__type" still lets "code" be used.
            for (const char* key : {"__type", "code"}) {
                const auto found = parsed->find(key);
                if (found != parsed->end() && found->is_string()) {
                    code = identityErrorCodeFromType(found->get<std::string>());
                    break;
                }
            }
        }
        for (const char* key : {"message", "Message"}) {
            const auto found = parsed->find(key);
            if (found != parsed->end() && found->is_string()) {
                message = found->get<std::string>();
                break;
            }
        }
    }
    // A type such as "ns#" is cut down to nothing. Resetting it keeps the rule that a present code
    // is never empty, and lets what() say "no error code".
    if (code && code->empty()) code.reset();
    return CognitoServiceError(std::move(code), std::move(message), status);
}

Task<Bytes> CognitoIdentityProviderClient::send(std::string operation, std::string body) const {
    HTTPRequest request = makeRequest(operation, std::move(body));
    Task<HTTPExchange> exchanging = execute_(std::move(request));
    HTTPExchange exchange = co_await std::move(exchanging);
    const long status = exchange.response.statusCode;
    // Redirects count as refusals as well: a 302 is thrown as an error and not followed here. What
    // execute_ throws passes through the co_await untouched.
    if (status < 200 || status > 299) throw serviceError(exchange);
    co_return std::move(exchange.body);
}

Task<CognitoIdentityProviderClient::InitiateAuthResponse>
CognitoIdentityProviderClient::initiateAuth(InitiateAuthRequest request) const {
    IdentityJSON body = IdentityJSON::object();
    body["AuthFlow"] = request.authFlow;
    body["AuthParameters"] = identityStringMap(request.authParameters);
    body["ClientId"] = request.clientID;
    putIdentityMetadata(body, request.clientMetadata);
    if (request.session) body["Session"] = *request.session;
    // dump() throws nlohmann's type_error when a string is not valid UTF-8, so such input fails
    // before any request is made. The same holds for the other operations.
    Task<Bytes> sending = send("InitiateAuth", body.dump());
    const Bytes answer = co_await std::move(sending);
    co_return identityChallengeAnswer(answer, "InitiateAuth");
}

Task<CognitoIdentityProviderClient::RespondToAuthChallengeResponse>
CognitoIdentityProviderClient::respondToAuthChallenge(RespondToAuthChallengeRequest request) const {
    IdentityJSON body = IdentityJSON::object();
    body["ChallengeName"] = request.challengeName;
    body["ChallengeResponses"] = identityStringMap(request.challengeResponses);
    body["ClientId"] = request.clientID;
    putIdentityMetadata(body, request.clientMetadata);
    // The session ties this answer to the challenge it responds to; it is the value an earlier
    // response carried in its own session field.
    if (request.session) body["Session"] = *request.session;
    Task<Bytes> sending = send("RespondToAuthChallenge", body.dump());
    const Bytes answer = co_await std::move(sending);
    co_return identityChallengeAnswer(answer, "RespondToAuthChallenge");
}

Task<CognitoIdentityProviderClient::ConfirmSignUpResponse>
CognitoIdentityProviderClient::confirmSignUp(ConfirmSignUpRequest request) const {
    IdentityJSON body = IdentityJSON::object();
    body["ClientId"] = request.clientID;
    body["Username"] = request.username;
    body["ConfirmationCode"] = request.confirmationCode;
    // Tests whether a value was given, not whether it is true: an explicit false is sent as false,
    // and none leaves the field out.
    if (request.forceAliasCreation) body["ForceAliasCreation"] = *request.forceAliasCreation;
    putIdentityMetadata(body, request.clientMetadata);
    if (request.session) body["Session"] = *request.session;
    Task<Bytes> sending = send("ConfirmSignUp", body.dump());
    const Bytes answer = co_await std::move(sending);
    const IdentityJSON object = identityAnswerObject(answer, "ConfirmSignUp");
    co_return ConfirmSignUpResponse{identityOptionalString(object, "Session", "ConfirmSignUp")};
}

Task<CognitoIdentityProviderClient::GetTokensFromRefreshTokenResponse>
CognitoIdentityProviderClient::getTokensFromRefreshToken(GetTokensFromRefreshTokenRequest request) const {
    IdentityJSON body = IdentityJSON::object();
    body["RefreshToken"] = request.refreshToken;
    body["ClientId"] = request.clientID;
    putIdentityMetadata(body, request.clientMetadata);
    Task<Bytes> sending = send("GetTokensFromRefreshToken", body.dump());
    const Bytes answer = co_await std::move(sending);
    const IdentityJSON object = identityAnswerObject(answer, "GetTokensFromRefreshToken");
    // Only the token result is read. Its refreshToken may be none even on success, so a caller
    // that needs one must be ready to keep the token it already holds.
    co_return GetTokensFromRefreshTokenResponse{identityAuthenticationResult(object, "GetTokensFromRefreshToken")};
}

Task<void> CognitoIdentityProviderClient::revokeToken(RevokeTokenRequest request) const {
    IdentityJSON body = IdentityJSON::object();
    body["Token"] = request.token;
    body["ClientId"] = request.clientID;
    Task<Bytes> sending = send("RevokeToken", body.dump());
    // The answer is parsed only to check its shape. An empty body passes, but a 2xx body that is
    // not a JSON object throws, although the service has already accepted the request.
    const Bytes answer = co_await std::move(sending);
    (void)identityAnswerObject(answer, "RevokeToken");
}

Task<void> CognitoIdentityProviderClient::resendConfirmationCode(ResendConfirmationCodeRequest request) const {
    IdentityJSON body = IdentityJSON::object();
    body["ClientId"] = request.clientID;
    body["Username"] = request.username;
    putIdentityMetadata(body, request.clientMetadata);
    Task<Bytes> sending = send("ResendConfirmationCode", body.dump());
    // As with revocation, the content is dropped after the shape check, so the caller learns only
    // that the request was accepted.
    const Bytes answer = co_await std::move(sending);
    (void)identityAnswerObject(answer, "ResendConfirmationCode");
}

} // namespace velmora
