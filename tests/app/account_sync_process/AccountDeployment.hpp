#pragma once

// The settings with which an instance is deployed against the test account service: its API, its
// identity service and client, its hosted sign-in and its storage.

#include "platform/foundation/DefaultsValue.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <string>

namespace velmora::testing {

inline void deployAccountService(UserDefaults& settings, const TestAccountServiceSettings& names) {
    settings.set("velmora.account.serviceURL", DefaultsValue("https://" + names.apiHost));
    settings.set("velmora.account.userPoolClientID", DefaultsValue(names.clientID));
    settings.set("velmora.account.identityRegion", DefaultsValue(names.region));
    settings.set("velmora.account.hostedSignInDomain", DefaultsValue("https://" + names.authHost));
    settings.set("velmora.account.storageURL", DefaultsValue("https://" + names.storageHost));
}

} // namespace velmora::testing
