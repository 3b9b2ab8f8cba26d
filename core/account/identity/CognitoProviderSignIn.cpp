/*
 * Prepares what a PKCE sign-in sends and reads the answer to its token request. The challenge and
 * form-body functions produce outgoing text, while the reply function sorts a body and status into
 * a filled result or a thrown error. The JSON helpers answer none for an absent or mistyped member
 * instead of throwing, so the reply function alone decides which gaps are fatal. No state is kept
 * between calls.
 */
#include "core/account/identity/CognitoProviderSignIn.hpp"

#include "core/account/AccountAuthError.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace velmora {

namespace {

bool isFormUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string formPercentEncoded(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Bytes above 0x7F may be negative as plain char, which would break the table index below.
        // For byte 0xC3 the high half 12 gives C and the low half 3 gives 3, so "%C3" is written.
        const auto c = static_cast<unsigned char>(ch);
        if (isFormUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0F]);
        }
    }
    return out;
}

std::optional<std::string> tokenReplyString(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A JSON number as whole seconds (a fraction is dropped); none for another type
// or a value outside the signed 64-bit range.
std::optional<std::int64_t> tokenReplySeconds(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    if (found->is_number_integer()) {
        // The JSON library keeps non-negative integers as unsigned, so 9223372036854775808 would
        // turn negative in the conversion below without this check.
        if (found->is_number_unsigned() &&
            found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return found->get<std::int64_t>();
    }
    const double value = std::trunc(found->get<double>());
    // Casting a double beyond the 64-bit range is undefined, so the bounds sit just inside the
    // limits of about 9.223e18. 3599.9 arrives here as 3599.
    if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

} // namespace

std::string CognitoProviderSignIn::challenge(std::string_view verifier) {
    const auto digest = Sha256::hash(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(verifier.data()), verifier.size()));
    return Base64::encodeURLSafe(digest);
}

std::string CognitoProviderSignIn::formEncoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // After the first pair the text holds at least "=", so emptiness marks the first pair.
        // Encoding both parts keeps separators unambiguous: ("a", "1&2") and ("b", "x y") give
        // "a=1%262&b=x%20y".
        if (!out.empty()) out.push_back('&');
        out += formPercentEncoded(name);
        out.push_back('=');
        out += formPercentEncoded(value);
    }
    return out;
}

CognitoAuthenticationResult CognitoProviderSignIn::tokens(const Bytes& body, long status) {
    std::optional<nlohmann::json> object = JSONReading::parseIfValid(std::span<const std::uint8_t>(body));
    // Valid JSON of another shape, such as an array, is handled like an unparsable body.
    if (object && !object->is_object()) object.reset();
    if (status == 200) {
        if (!object) throw AccountAuthError::malformedResponse("no tokens in Cognito's answer");
        CognitoAuthenticationResult result;
        result.accessToken = tokenReplyString(*object, "access_token");
        result.refreshToken = tokenReplyString(*object, "refresh_token");
        result.expiresIn = tokenReplySeconds(*object, "expires_in");
        if (!result.accessToken || !result.refreshToken || !result.expiresIn) {
            throw AccountAuthError::malformedResponse("no tokens in Cognito's answer");
        }
        result.idToken = tokenReplyString(*object, "id_token");
        result.tokenType = tokenReplyString(*object, "token_type");
        return result;
    }
    // Stays none for an unreadable body, and none equals neither name below, so such a 400 ends as
    // server(400).
    const std::optional<std::string> error = object ? tokenReplyString(*object, "error") : std::nullopt;
    if (status == 429) throw AccountAuthError::make(AccountAuthError::Code::rateLimited);
    if (status == 400 && (error == "invalid_grant" || error == "invalid_request")) {
        throw AccountAuthError::make(AccountAuthError::Code::codeExpiredOrInvalid);
    }
    throw AccountAuthError::server(static_cast<int>(status), std::nullopt);
}

} // namespace velmora
