/*
 * Turns a comma-separated list of names into the providers to offer. available() gathers the build
 * setting, the environment, the build type and the channel, and resolve() works from those
 * arguments alone. The names become a set, which is only asked for membership while displayOrder()
 * is walked, so the list's own order and repeats have no effect.
 */
#include "app/account/OAuthProviderConfig.hpp"

#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <set>

#ifndef VELMORA_OAUTH_PROVIDERS
#define VELMORA_OAUTH_PROVIDERS ""
#endif

namespace velmora {

namespace {

#ifdef NDEBUG
constexpr bool providerConfigIsDebugBuild = false;
#else
constexpr bool providerConfigIsDebugBuild = true;
#endif

// For example " GitHub, ,apple,github" gives the set {apple, github}.
std::set<std::string> providerNamesIn(const std::string& value) {
    std::set<std::string> names;
    const std::string trimmed = Text::trimmingSpacesAndNewlines(value);
    std::string_view rest = trimmed;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        // Without a comma left, find() gives npos and substr() takes the whole remainder, so the
        // last piece is read before the loop ends.
        const std::string piece = Text::lowercased(Text::trimmingSpacesAndNewlines(rest.substr(0, comma)));
        if (!piece.empty()) names.insert(piece);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return names;
}

} // namespace

const std::vector<AccountOAuthProvider>& OAuthProviderConfig::displayOrder() {
    static const std::vector<AccountOAuthProvider> order{AccountOAuthProvider::apple, AccountOAuthProvider::github,
                                                         AccountOAuthProvider::google};
    return order;
}

std::vector<AccountOAuthProvider> OAuthProviderConfig::resolve(const std::optional<std::string>& providersValue,
                                                               const std::map<std::string, std::string>& environment,
                                                               bool isDebug, DistributionChannel channel) {
    std::optional<std::string> value = providersValue;
    if (isDebug) {
        // A variable that is set but empty still replaces the value, so it switches every provider
        // off.
        if (const auto found = environment.find(environmentVariable); found != environment.end()) value = found->second;
    }
    if (!value) return {};
    const auto names = providerNamesIn(*value);
    std::vector<AccountOAuthProvider> offered;
    for (const auto provider : displayOrder()) {
        if (!names.contains(std::string(rawValue(provider)))) continue;
        // With "google,apple" the result is {apple, google} on the macAppStore channel and
        // {google} on others.
        if (provider == AccountOAuthProvider::apple && channel != DistributionChannel::macAppStore) continue;
        offered.push_back(provider);
    }
    return offered;
}

std::string OAuthProviderConfig::buildSetting() { return VELMORA_OAUTH_PROVIDERS; }

std::vector<AccountOAuthProvider> OAuthProviderConfig::available() {
    return resolve(buildSetting(), ProcessInfo::environment(), providerConfigIsDebugBuild,
                   thisBuildDistributionChannel);
}

} // namespace velmora
