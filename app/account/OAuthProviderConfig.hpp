#pragma once

#include "app/desktop/DistributionChannel.hpp"
#include "core/account/identity/PKCEChallenge.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Which outside identity providers the account screens offer for sign-in.
struct OAuthProviderConfig {
    // Read only by debug builds; replaces the build's own list, even when empty.
    static constexpr const char* environmentVariable = "VELMORA_OAUTH_PROVIDERS";

    // apple, github, google: the order they are offered in.
    static const std::vector<AccountOAuthProvider>& displayOrder();

    // The providers to offer. The list is the environment's value when `isDebug`
    // and the environment holds it, else `providersValue` (nothing offered
    // without one): trimmed, split at ",", each piece trimmed and lower-cased,
    // empty pieces dropped. Each provider of displayOrder() whose raw value is
    // among the pieces is offered, apple only in a macAppStore build; unknown
    // names are ignored, duplicates count once and the order is always the
    // display order.
    static std::vector<AccountOAuthProvider> resolve(const std::optional<std::string>& providersValue,
                                                     const std::map<std::string, std::string>& environment,
                                                     bool isDebug, DistributionChannel channel);

    // The build setting VELMORA_OAUTH_PROVIDERS as compiled in (empty unless the
    // build was configured with one).
    static std::string buildSetting();

    // resolve() over the build setting, the process environment, whether this is
    // a debug build (NDEBUG undefined) and this build's channel (direct, so
    // apple is never offered).
    static std::vector<AccountOAuthProvider> available();
};

} // namespace velmora
