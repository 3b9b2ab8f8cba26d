#pragma once

#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// A refusal of the user-pool service: the error's code (the exception name,
// such as "NotAuthorizedException"; none when the answer named none), its
// message when it gave one, and the HTTP status of the answer. what() names
// the code and the status only, never the message (it can quote input).
class CognitoServiceError : public std::runtime_error {
public:
    CognitoServiceError(std::optional<std::string> code, std::optional<std::string> message, int status);

    const std::optional<std::string>& code() const { return code_; }
    const std::optional<std::string>& message() const { return message_; }
    int status() const { return status_; }

private:
    std::optional<std::string> code_;
    std::optional<std::string> message_;
    int status_;
};

// A success answer of the user-pool service whose body is not the JSON the
// operation answers with (not JSON, not an object, a field of the wrong type).
// Not a service error: nothing in it came from the service's error form.
class CognitoResponseDecodingError : public std::runtime_error {
public:
    explicit CognitoResponseDecodingError(const std::string& what) : std::runtime_error(what) {}
};

// The tokens of a sign-in, a challenge answer or a refresh, as the service
// sends them; every field may be absent.
struct CognitoAuthenticationResult {
    std::optional<std::string> accessToken;
    std::optional<std::int64_t> expiresIn; // seconds
    std::optional<std::string> idToken;
    std::optional<std::string> refreshToken;
    std::optional<std::string> tokenType;

    friend bool operator==(const CognitoAuthenticationResult&, const CognitoAuthenticationResult&) = default;
};

// A small client of the user-pool (Identity Provider) API in its JSON 1.1
// protocol: each operation is one POST to the regional endpoint with
// "Content-Type: application/x-amz-json-1.1" and
// "X-Amz-Target: AWSCognitoIdentityProviderService.<Operation>", a JSON object
// of the operation's request fields (absent fields are left out), and a JSON
// object answer. The operations used need no AWS signature, so none is made
// (there are no credentials). One request per call, never retried.
//
// A status of 200 to 299 is success; any other is a CognitoServiceError, whose
// code is taken from the "x-amzn-ErrorType" header (the part before ":") or
// else the body's "__type" (or "code"; the part after the last "#"), and whose
// message is the body's "message" or "Message". The status is kept as the
// service sent it. Failures of the execute function pass through unchanged.
class CognitoIdentityProviderClient {
public:
    using StringMap = std::map<std::string, std::string>;

    static constexpr const char* contentType = "application/x-amz-json-1.1";
    static constexpr const char* targetPrefix = "AWSCognitoIdentityProviderService.";

    struct InitiateAuthRequest {
        std::string authFlow;
        StringMap authParameters;
        std::string clientID;
        std::optional<StringMap> clientMetadata;
        std::optional<std::string> session;
    };
    struct InitiateAuthResponse {
        std::optional<CognitoAuthenticationResult> authenticationResult;
        std::optional<std::string> challengeName;
        std::optional<std::string> session;
    };
    struct RespondToAuthChallengeRequest {
        std::string challengeName;
        StringMap challengeResponses;
        std::string clientID;
        std::optional<StringMap> clientMetadata;
        std::optional<std::string> session;
    };
    using RespondToAuthChallengeResponse = InitiateAuthResponse;
    struct ConfirmSignUpRequest {
        std::string clientID;
        std::string username;
        std::string confirmationCode;
        std::optional<bool> forceAliasCreation;
        std::optional<StringMap> clientMetadata;
        std::optional<std::string> session;
    };
    struct ConfirmSignUpResponse {
        std::optional<std::string> session;
    };
    struct GetTokensFromRefreshTokenRequest {
        std::string refreshToken;
        std::string clientID;
        std::optional<StringMap> clientMetadata;
    };
    struct GetTokensFromRefreshTokenResponse {
        std::optional<CognitoAuthenticationResult> authenticationResult;
    };
    struct RevokeTokenRequest {
        std::string token;
        std::string clientID;
    };
    struct ResendConfirmationCodeRequest {
        std::string clientID;
        std::string username;
        std::optional<StringMap> clientMetadata;
    };

    // `endpoint`: the regional service endpoint, an https URL with a host
    // ("https://cognito-idp.<region>.amazonaws.com/"). Throws
    // std::invalid_argument for anything else, and for an empty `execute`.
    CognitoIdentityProviderClient(std::string endpoint, NetworkEgress::ExecuteFunction execute);

    const std::string& endpoint() const { return endpoint_; }

    // The request of one operation (exposed for tests of the wire form).
    HTTPRequest makeRequest(const std::string& operation, std::string body) const;

    Task<InitiateAuthResponse> initiateAuth(InitiateAuthRequest request) const;
    Task<RespondToAuthChallengeResponse> respondToAuthChallenge(RespondToAuthChallengeRequest request) const;
    Task<ConfirmSignUpResponse> confirmSignUp(ConfirmSignUpRequest request) const;
    Task<GetTokensFromRefreshTokenResponse> getTokensFromRefreshToken(GetTokensFromRefreshTokenRequest request) const;
    Task<void> revokeToken(RevokeTokenRequest request) const;
    Task<void> resendConfirmationCode(ResendConfirmationCodeRequest request) const;

    // The error an answer with status outside 200...299 stands for.
    static CognitoServiceError serviceError(const HTTPExchange& exchange);
    // The status as the user-pool API's clients read it: a status the HTTP registry does not
    // know is 400 below 500 and 500 from there on (420 → 400, 509 → 500).
    static int knownStatus(long status);

private:
    // Sends one operation; answers the success body, or throws.
    Task<Bytes> send(std::string operation, std::string body) const;

    std::string endpoint_;
    NetworkEgress::ExecuteFunction execute_;
};

} // namespace velmora
