/*
 * Runs combinations of the two service settings and the DISABLE_ACCOUNT variable through the
 * account switch and compares the answer with a table. Each row starts from a fresh in-memory
 * settings store, so no row sees what an earlier one configured.
 */
#include "app/settings/AccountCapability.hpp"
#include "core/account/AccountServiceConfig.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/support/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

using velmora::testing::ScopedEnvironment;

struct CapabilityCase {
    const char* name;
    // An empty optional means the setting is not written at all, which differs from writing an
    // empty string.
    std::optional<std::string> url;
    std::optional<std::string> clientID;
    std::optional<std::string> disableAccount;
    bool enabled;
};

TEST(AccountCapabilityTest, AccountsNeedAServiceWithItsIdentityProviderAndTheEnvironmentsLeave) {
    const std::string api = "https://api.velmora.test";
    const CapabilityCase cases[] = {
        {"nothing configured (this build as shipped)", std::nullopt, std::nullopt, std::nullopt, false},
        {"the account API alone (feedback only)", api, std::nullopt, std::nullopt, false},
        {"a service with its identity provider", api, "client1", std::nullopt, true},
        {"switched off by the environment", api, "client1", "1", false},
        {"another value of the switch", api, "client1", "0", true},
        {"an unusable service", "http://api.velmora.test", "client1", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The value counts, not the mere presence of the variable: with the same service, "1"
        // turns accounts off and "0" leaves them on.
        ScopedEnvironment environment("DISABLE_ACCOUNT", c.disableAccount);
        auto settings = UserDefaults::makeInMemory();
        if (c.url) settings->set(AccountServiceConfig::urlSettingKey, *c.url);
        if (c.clientID) settings->set(AccountServiceConfig::userPoolClientIDSettingKey, *c.clientID);
        EXPECT_EQ(AccountCapability::isEnabled(*settings), c.enabled);
    }
}

} // namespace
} // namespace velmora
