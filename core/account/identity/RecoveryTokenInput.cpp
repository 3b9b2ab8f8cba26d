/*
 * Turns pasted text into a typed token by searching a link's query first and its fragment second.
 * `classify` trims the text and falls back to a code, so it has an answer even for empty input,
 * while `parseRecoveryURL` takes the text as given and may find nothing. `linkType` parses the
 * text again on its own, and `isRedeemableAsRecovery` rests on that alone, so the kind of token
 * found has no influence on it.
 */
#include "core/account/identity/RecoveryTokenInput.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

#include <algorithm>
#include <map>

namespace velmora {

namespace {

// The fragment split at "&" and each piece at its first "="; pieces without
// "=" and pairs with an empty value are dropped, values are percent-decoded
// (kept as written when they do not decode), names are not; a later pair
// replaces an earlier one of the same name.
std::map<std::string, std::string> recoveryFragmentPairs(const UrlComponents& url) {
    std::map<std::string, std::string> pairs;
    if (!url.fragment) return pairs;
    const std::string_view fragment = *url.fragment;
    std::size_t start = 0;
    // For "a=1&b=2" (7 characters) the pieces end at 3 and 7, and `start` goes 0, 4, 8, which
    // stops the loop. A trailing "&" leaves `start` equal to the size, which is still a valid
    // `substr` position and gives an empty piece.
    while (start <= fragment.size()) {
        // Without a further "&", `find` returns `npos`, the largest value, and `min` turns it into
        // the end of the fragment.
        const std::size_t end = std::min(fragment.find('&', start), fragment.size());
        const std::string_view piece = fragment.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = piece.find('=');
        if (piece.empty() || equals == std::string_view::npos) continue;
        // Later "=" signs stay in the value: "token=ab==" has the raw value "ab==".
        const std::string_view raw = piece.substr(equals + 1);
        std::string value = UrlComponents::percentDecode(raw).value_or(std::string(raw));
        // Skipping here keeps an earlier value: "token=a&token=" still gives "a".
        if (value.empty()) continue;
        pairs[std::string(piece.substr(0, equals))] = std::move(value);
    }
    return pairs;
}

// The first query item of that name, when it has a non-empty value.
std::optional<std::string> recoveryQueryValue(const UrlComponents& url, std::string_view name) {
    for (const UrlComponents::QueryItem& item : url.queryItems()) {
        if (item.name != name) continue;
        if (item.value && !item.value->empty()) return item.value;
        // The first item of the name decides even when it is empty, so a later duplicate is not
        // looked at; the fragment does the opposite and lets the last non-empty pair win.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<UrlComponents> recoveryLink(std::string_view text) {
    if (text.find("://") == std::string_view::npos) return std::nullopt;
    return UrlComponents::parse(text);
}

std::optional<std::string> fragmentValue(const std::map<std::string, std::string>& pairs, const char* name) {
    const auto found = pairs.find(name);
    if (found == pairs.end()) return std::nullopt;
    return found->second;
}

} // namespace

std::optional<RecoveryTokenInput> RecoveryTokenInput::parseRecoveryURL(std::string_view text) {
    const std::optional<UrlComponents> url = recoveryLink(text);
    if (!url) return std::nullopt;
    if (auto hash = recoveryQueryValue(*url, "token_hash")) return tokenHash(std::move(*hash));
    if (auto token = recoveryQueryValue(*url, "token")) {
        // The same parameter name means two things, and only the end of the path tells a hashed
        // token from a code.
        if (url->path.ends_with("/auth/v1/verify")) return tokenHash(std::move(*token));
        return otp(std::move(*token));
    }
    const std::map<std::string, std::string> pairs = recoveryFragmentPairs(*url);
    if (auto hash = fragmentValue(pairs, "token_hash")) return tokenHash(std::move(*hash));
    if (auto access = fragmentValue(pairs, "access_token")) return accessToken(std::move(*access));
    if (auto token = fragmentValue(pairs, "token")) return otp(std::move(*token));
    return std::nullopt;
}

RecoveryTokenInput RecoveryTokenInput::classify(std::string_view text) {
    std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (std::optional<RecoveryTokenInput> parsed = parseRecoveryURL(trimmed)) return std::move(*parsed);
    return otp(std::move(trimmed));
}

std::optional<std::string> RecoveryTokenInput::linkType(std::string_view text) {
    const std::optional<UrlComponents> url = recoveryLink(Text::trimmingSpacesAndNewlines(text));
    if (!url) return std::nullopt;
    if (auto type = recoveryQueryValue(*url, "type")) return type;
    return fragmentValue(recoveryFragmentPairs(*url), "type");
}

bool RecoveryTokenInput::isRedeemableAsRecovery(std::string_view text) {
    const std::optional<std::string> type = linkType(text);
    // A bare code has no type and passes; a link with "type=signup" does not, nor does "Recovery",
    // as the comparison is case-sensitive.
    return !type || *type == "recovery";
}

} // namespace velmora
