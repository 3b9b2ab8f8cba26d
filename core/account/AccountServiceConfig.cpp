/*
 * Builds the account service's configuration from user defaults and refuses it as a whole when one
 * setting fails its check. The settings are read through serviceSetting, which turns blank text
 * into an unset value, so the checks after it see only trimmed text with something in it. One
 * origin test covers the service URL, the hosted sign-in domain and the storage origin. The region
 * has its own check because identityEndpoint puts it straight into a host name.
 */
#include "core/account/AccountServiceConfig.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>

namespace velmora {

namespace {

// The setting trimmed; none when it is unset or blank.
std::optional<std::string> serviceSetting(const UserDefaults& defaults, const char* key) {
    const auto stored = defaults.stringForKey(key);
    if (!stored) return std::nullopt;
    std::string trimmed = Text::trimmingSpacesAndNewlines(*stored);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// A dot or a slash is refused because it would change the host that identityEndpoint builds. Empty
// text would pass all_of, but configured never passes it: a blank setting becomes the default
// region.
bool isUsableRegion(const std::string& region) {
    return std::all_of(region.begin(), region.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool isUsableClientID(const std::string& clientID) {
    if (clientID.size() > 128) return false;
    return std::all_of(clientID.begin(), clientID.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+';
    });
}

} // namespace

// With a host given, a path of "/" passes, while "/v1", a query or a user name fails.
bool AccountServiceConfig::isHTTPSOrigin(const std::string& text) {
    const auto parsed = UrlComponents::parse(text);
    if (!parsed || parsed->lowercasedScheme() != "https") return false;
    if (!parsed->host || parsed->host->empty()) return false;
    if (parsed->user || parsed->password || parsed->query || parsed->fragment) return false;
    return parsed->path.empty() || parsed->path == "/";
}

std::string AccountServiceConfig::identityEndpoint() const {
    return "https://cognito-idp." + identity.region + ".amazonaws.com/";
}

std::optional<AccountServiceConfig> AccountServiceConfig::configured(const UserDefaults& defaults) {
    const auto url = serviceSetting(defaults, urlSettingKey);
    if (!url || !isHTTPSOrigin(*url)) return std::nullopt;

    const auto clientID = serviceSetting(defaults, userPoolClientIDSettingKey);
    if (clientID && !isUsableClientID(*clientID)) return std::nullopt;

    const std::string region = serviceSetting(defaults, identityRegionSettingKey).value_or(defaultIdentityRegion);
    if (!isUsableRegion(region)) return std::nullopt;

    const auto authDomain = serviceSetting(defaults, hostedSignInDomainSettingKey);
    if (authDomain && !isHTTPSOrigin(*authDomain)) return std::nullopt;

    const auto storage = serviceSetting(defaults, storageURLSettingKey);
    if (storage && !isHTTPSOrigin(*storage)) return std::nullopt;

    // An unset client identifier becomes an empty string, which hasIdentity reads as no identity
    // provider.
    AccountServiceConfig config{*url, Identity{region, clientID.value_or(std::string())}, authDomain};
    config.storageOrigin = storage;
    return config;
}

} // namespace velmora
