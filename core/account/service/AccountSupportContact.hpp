#pragma once

#include <string>
#include <string_view>

namespace velmora {

class UserDefaults;

// Where users are sent for help with their account. The address is a product
// setting: the value under `settingKey` when one is set (a deployment may point
// it elsewhere), otherwise `defaultEmail`.
struct AccountSupportContact {
    static constexpr std::string_view defaultEmail = "support@velmora.app";
    static constexpr const char* settingKey = "velmora.account.supportEmail";

    // The configured address; a missing, empty or blank setting gives the default.
    static std::string email(const UserDefaults& defaults);
};

} // namespace velmora
