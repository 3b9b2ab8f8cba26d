#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Reads claims out of a JWT the account service issued, without checking its
// signature: the service checks every token it is sent, this side only needs
// to know which account and app client a token names. The payload is the
// second dot-separated part, Base64url (padding optional), holding a JSON
// object.
class AccountTokenClaims {
public:
    // The claim's value when it is a JSON string; none for a token that is not
    // three dot-separated parts, a payload that is not Base64url or not a JSON
    // object, a missing claim, or a claim of another type.
    static std::optional<std::string> string(std::string_view token, std::string_view claim);
    // Whether two access tokens belong to the same sign-in: equal, or both carry the same
    // "origin_jti".
    static bool sameSession(std::string_view lhsToken, std::string_view rhsToken);
};

} // namespace velmora
