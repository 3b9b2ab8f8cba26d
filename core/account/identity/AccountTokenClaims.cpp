/*
 * Looks up one string claim by slicing out the token's payload, decoding it and parsing it, with
 * each failed check answering none. The sign-in comparison builds on that lookup.
 */
#include "core/account/identity/AccountTokenClaims.hpp"

#include "platform/foundation/Base64.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Claims sit one level down; a payload nested deeper than this is not a token we issue.
constexpr std::size_t tokenPayloadMaximumDepth = 16;

} // namespace

std::optional<std::string> AccountTokenClaims::string(std::string_view token, std::string_view claim) {
    // Exactly two dots guarantee that both searches below succeed. In "aa.bbb.c" they sit at 2 and
    // 6, so the payload is the 3 characters from index 3, "bbb".
    if (std::count(token.begin(), token.end(), '.') != 2) return std::nullopt;
    const auto firstDot = token.find('.');
    const auto secondDot = token.find('.', firstDot + 1);
    const std::string_view payload = token.substr(firstDot + 1, secondDot - firstDot - 1);
    if (payload.empty()) return std::nullopt;
    const std::optional<Bytes> decoded = Base64::decodeURLSafe(payload);
    if (!decoded) return std::nullopt;
    const auto object = JSONReading::parseIfValid(std::span<const std::uint8_t>(*decoded), tokenPayloadMaximumDepth);
    if (!object || !object->is_object()) return std::nullopt;
    const auto found = object->find(std::string(claim));
    if (found == object->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

bool AccountTokenClaims::sameSession(std::string_view lhsToken, std::string_view rhsToken) {
    if (lhsToken == rhsToken) return true;
    const auto lhs = string(lhsToken, "origin_jti");
    const auto rhs = string(rhsToken, "origin_jti");
    // Two different tokens that both lack the claim must not match, which comparing the bare
    // optionals would allow.
    return lhs && rhs && *lhs == *rhs;
}

} // namespace velmora
