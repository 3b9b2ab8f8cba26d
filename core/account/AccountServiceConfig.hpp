#pragma once

#include <optional>
#include <string>

namespace velmora {

class UserDefaults;

// Where the account service lives. This build ships no account service: the
// base URL is a deployment setting (`urlSettingKey`) with no default, and
// everything that would talk to the service takes its own offline path while it
// is unset.
struct AccountServiceConfig {
    static constexpr const char* urlSettingKey = "velmora.account.serviceURL";

    // The account API's base: an https origin without a path.
    std::string url;

    bool operator==(const AccountServiceConfig&) const = default;

    // The configured service; nothing when the setting is missing, blank, or not
    // an https URL with a host (a value that is not usable is never half-used).
    static std::optional<AccountServiceConfig> configured(const UserDefaults& defaults);
};

} // namespace velmora
