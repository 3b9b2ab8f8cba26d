/*
 * Checks an address and a key, brings the key to its canonical form and packs both into a link.
 * make trims first, then checks the address, because the key is parsed against that address. Bad
 * input and a link that can't be composed both end as nothing.
 */
#include "app/account/SetupCodeLink.hpp"

#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

#include <stdexcept>

namespace velmora {

namespace {

constexpr std::size_t setupLinkMaxEmailLength = 254;

} // namespace

bool SetupCodeLink::isAcceptableEmail(std::string_view trimmedEmail) {
    // The limit counts characters, not bytes, and comes before the pattern so that an over-long
    // text is never matched.
    if (Text::characterCount(trimmedEmail) > setupLinkMaxEmailLength) return false;
    static const Regex pattern(R"(^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$)");
    try {
        return pattern.firstMatch(trimmedEmail).has_value();
    } catch (const RegexError&) {
        return false; // a match that could not finish is no match
    }
}

std::optional<std::string> SetupCodeLink::make(std::string_view emailText, std::string_view secretKeyText) {
    const std::string email = Text::trimmingSpacesAndNewlines(emailText);
    const std::string key = Text::trimmingSpacesAndNewlines(secretKeyText);
    if (email.empty() || !isAcceptableEmail(email)) return std::nullopt;

    std::string canonicalKey;
    try {
        // The key is parsed and then formatted again under the address's tag, so different
        // spellings of one key give the same link.
        canonicalKey = AccountSecretKey::format(AccountSecretKey::accountTag(email), AccountSecretKey::parse(key, email));
    } catch (const AccountSecretKeyError&) {
        return std::nullopt;
    }

    // The query-value set: what a URL query allows, less "+", "&", "=" and "#".
    UrlComponents url;
    url.scheme = "velmora";
    url.host = "add-account";
    // The values are encoded one by one, before joining, so that the "&" and "=" written here stay
    // separators. The address pattern allows "+", which many readers of a query take for a space;
    // it goes out as %2B.
    url.query = "email=" + UrlComponents::percentEncode(email, UrlComponents::Component::queryItem) +
                "&key=" + UrlComponents::percentEncode(canonicalKey, UrlComponents::Component::queryItem);
    try {
        return url.absoluteString();
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

} // namespace velmora
