#pragma once

#include "platform/foundation/Dates.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// What a successful sign-in to the account service produces: the access token
// (a JWT sent as the Bearer credential), the refresh token that renews it, the
// token's expiry and the account it belongs to.
struct AccountSession {
    std::string accessToken;
    std::string refreshToken;
    Date expiresAt;
    std::string userID;
    std::optional<std::string> email;
    // True once registered with the functions API's session endpoint, false for a
    // session built straight from the identity service's answer, absent in items
    // written before the flag existed.
    std::optional<bool> registered;

    friend bool operator==(const AccountSession&, const AccountSession&) = default;

    // True when `now` is at or after expiresAt minus `leewaySeconds`.
    bool isExpired(Date now, double leewaySeconds) const;

    // The stored form: one compact JSON object with "accessToken", "refreshToken",
    // "expiresAt" (seconds since 2001-01-01 UTC, fractional), "userID", and "email"
    // and "registered" only when known.
    std::string encodedJSON() const;
    // Members in any order; a missing required member or a wrong type throws
    // AccountSessionDecodingError.
    static AccountSession decodeJSON(std::string_view json);
};

// A stored session item that is not the JSON above.
class AccountSessionDecodingError : public std::runtime_error {
public:
    explicit AccountSessionDecodingError(const std::string& detail)
        : std::runtime_error("The stored account session could not be read: " + detail) {}
};

} // namespace velmora
