/*
 * Runs tables of settings and environment values through two yes-or-no decisions of
 * AccountCapability. Whether accounts are enabled depends on the service settings, held in memory
 * here, and on DISABLE_ACCOUNT. Whether the vault starts locked depends on VELMORA_START_LOCKED,
 * asked both from a given map and from the process. Each row builds its own settings and
 * environment, so rows can be added or reordered.
 */
#include "core/account/AccountCapability.hpp"
#include "core/account/AccountServiceConfig.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/support/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <string>

namespace velmora {
namespace {

using velmora::testing::ScopedEnvironment;

struct CapabilityCase {
    const char* name;
    // An empty optional leaves the setting unwritten, which is not the same as writing an empty
    // text.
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
        ScopedEnvironment environment("DISABLE_ACCOUNT", c.disableAccount);
        auto settings = UserDefaults::makeInMemory();
        if (c.url) settings->set(AccountServiceConfig::urlSettingKey, *c.url);
        if (c.clientID) settings->set(AccountServiceConfig::userPoolClientIDSettingKey, *c.clientID);
        EXPECT_EQ(AccountCapability::isEnabled(*settings), c.enabled);
    }
}

TEST(AccountCapabilityTest, OnlyAStartLockedOfExactlyOneKeepsTheVaultLocked) {
    // The match is exact: " 1" and "1 " are not trimmed, and "true" does not count.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false}, {"1", true}, {"0", false}, {" 1", false}, {"1 ", false}, {"", false}, {"true", false},
    };
    for (const auto& [value, locked] : cases) {
        SCOPED_TRACE(value.value_or("(absent)"));
        std::map<std::string, std::string> environment{{"HOME", "/home/someone"}};
        if (value) environment["VELMORA_START_LOCKED"] = *value;
        // The map overload and the one reading the process environment must give the same answer
        // for the same value.
        EXPECT_EQ(AccountCapability::startsLocked(environment), locked);
        ScopedEnvironment process("VELMORA_START_LOCKED", value);
        EXPECT_EQ(AccountCapability::startsLocked(), locked);
    }
}

} // namespace
} // namespace velmora
