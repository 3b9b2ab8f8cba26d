#pragma once

// The settings with which an instance is deployed against the test account service: its API, its
// identity service and client, its hosted sign-in and its storage.

#include "platform/foundation/DefaultsValue.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

inline void deployAccountService(UserDefaults& settings, const TestAccountServiceSettings& names) {
    settings.set("velmora.account.serviceURL", DefaultsValue("https://" + names.apiHost));
    settings.set("velmora.account.userPoolClientID", DefaultsValue(names.clientID));
    settings.set("velmora.account.identityRegion", DefaultsValue(names.region));
    settings.set("velmora.account.hostedSignInDomain", DefaultsValue("https://" + names.authHost));
    settings.set("velmora.account.storageURL", DefaultsValue("https://" + names.storageHost));
}

// The settings file of an instance deployed against the service with sync off and no backend
// chosen, its settings window opening on Account & Sync.
inline void deployForTheAccountTab(const std::filesystem::path& settingsFile, const TestAccountServiceSettings& names) {
    UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(settingsFile));
    deployAccountService(settings, names);
    settings.removeObject("sync.backend");
    settings.set("sync.accountSyncEnabled", DefaultsValue(false));
    settings.set("selectedSettingsTab", DefaultsValue(std::string("AccountSync")));
}

// The application's arguments for a test run against the service: its outside requests sent to the
// service's port on loopback, only the service's authority trusted, the account kept on the
// session's keyring.
inline std::vector<std::string> testModeArguments(const TestAccountService& service) {
    return {"--testing", "--testing-egress-port=" + std::to_string(service.port()),
            "--testing-egress-ca=" + service.caFile().string(), "--testing-account-keyring"};
}

} // namespace velmora::testing
