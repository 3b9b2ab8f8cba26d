#include "core/account/AccountServiceConfig.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

std::optional<AccountServiceConfig> AccountServiceConfig::configured(const UserDefaults& defaults) {
    const auto stored = defaults.stringForKey(urlSettingKey);
    if (!stored) return std::nullopt;
    const std::string url = Text::trimmingSpacesAndNewlines(*stored);
    const auto parsed = UrlComponents::parse(url);
    if (!parsed || parsed->scheme != "https" || !parsed->host || parsed->host->empty()) return std::nullopt;
    return AccountServiceConfig{url};
}

} // namespace velmora
