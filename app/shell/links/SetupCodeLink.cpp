#include "app/shell/links/SetupCodeLink.hpp"

#include "app/shell/links/DeepLinkRoute.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

#include <stdexcept>

namespace velmora {

std::optional<std::string> SetupCodeLink::make(std::string_view emailText, std::string_view secretKeyText) {
    const std::string email = Text::trimmingSpacesAndNewlines(emailText);
    const std::string key = Text::trimmingSpacesAndNewlines(secretKeyText);
    if (email.empty() || !DeepLinkRoute::isAcceptableEmail(email)) return std::nullopt;

    std::string canonicalKey;
    try {
        // Parsing against the address and formatting again gives one canonical spelling, however
        // the key was typed.
        canonicalKey = AccountSecretKey::format(AccountSecretKey::accountTag(email), AccountSecretKey::parse(key, email));
    } catch (const AccountSecretKeyError&) {
        return std::nullopt;
    }

    // The query-value set: what a URL query allows, less "+", "&", "=" and "#".
    UrlComponents url;
    url.scheme = "velmora";
    url.host = "add-account";
    // The names "email" and "key" must match those in DeepLinkRoute::parseAddAccount exactly.
    url.query = "email=" + UrlComponents::percentEncode(email, UrlComponents::Component::queryItem) +
                "&key=" + UrlComponents::percentEncode(canonicalKey, UrlComponents::Component::queryItem);
    try {
        return url.absoluteString();
    } catch (const std::invalid_argument&) {
        // Components that cannot form a URL also end as nullopt, so callers have one failure to
        // handle.
        return std::nullopt;
    }
}

} // namespace velmora
