#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// What the user pasted to recover the account: a one-time code, a hashed token
// from a verification link, or an access token from a sign-in link's fragment.
// Pure text processing; links are never opened.
struct RecoveryTokenInput {
    enum class Kind { otp, tokenHash, accessToken };

    Kind kind = Kind::otp;
    std::string value;

    friend bool operator==(const RecoveryTokenInput&, const RecoveryTokenInput&) = default;

    static RecoveryTokenInput otp(std::string value) { return {Kind::otp, std::move(value)}; }
    static RecoveryTokenInput tokenHash(std::string value) { return {Kind::tokenHash, std::move(value)}; }
    static RecoveryTokenInput accessToken(std::string value) { return {Kind::accessToken, std::move(value)}; }

    // The token a link carries: the query's "token_hash", else its "token" (a
    // hashed token on a path ending "/auth/v1/verify", a code elsewhere), else
    // the fragment's "token_hash", "access_token" or "token". Nothing for text
    // without "://", text that is no URL, or a link without a token.
    static std::optional<RecoveryTokenInput> parseRecoveryURL(std::string_view text);
    // The trimmed text's link token, or the trimmed text as a code.
    static RecoveryTokenInput classify(std::string_view text);
    // The kind of e-mail a link came from: the query's "type", else the
    // fragment's. Nothing for text that is no link or carries no type.
    static std::optional<std::string> linkType(std::string_view text);
    // No link type, or exactly "recovery".
    static bool isRedeemableAsRecovery(std::string_view text);
};

} // namespace velmora
