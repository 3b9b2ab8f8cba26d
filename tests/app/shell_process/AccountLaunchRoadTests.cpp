// The account's vault key at launch, against the real executable: a helper program signs in to the
// test account service through the program's own account composition on the session's keyring
// and settings, commits a fresh vault key and holds it, as the app does; then every launch of
// `velmora` opens the vault from this computer's stored copy without a password, and the session
// stays the signed-in one across quits. With VELMORA_START_LOCKED=1 the copy is not read.
//
// The app itself is started outside test mode (its keys in the keyring, not in memory), so it has
// no route to the loopback service: the restore needs none, and the helper checks the session on
// the service afterwards.

#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell_process/VelmoraProcessFixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velmora::testing {
namespace {

#if defined(VELMORA_ACCOUNT_SESSION_SEED)

constexpr const char* restoredLine = "Account Vault Key restored from this computer";
constexpr const char* startLockedLine =
    "VELMORA_START_LOCKED is set — this computer's Vault Key copy was not read, so the account starts locked";

class AccountLaunchRoadTest : public VelmoraProcessTest {
protected:
    void SetUp() override {
        VelmoraProcessTest::SetUp();
        if (IsSkipped()) return;
        // The test account service's own names: the helper reaches them on its loopback port.
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config.path() / "Velmora" / "defaults.json"));
        settings.set("velmora.account.serviceURL", DefaultsValue("https://api.velmora.test"));
        settings.set("velmora.account.userPoolClientID", DefaultsValue("velmoratestclient00000001"));
        settings.set("velmora.account.identityRegion", DefaultsValue("us-east-1"));
        settings.set("velmora.account.hostedSignInDomain", DefaultsValue("https://auth.velmora.test"));
    }

    // Runs the helper with the app's settings folder; answers what it printed after `marker`.
    std::string seed(const std::vector<std::string>& step, const std::string& marker) {
        std::vector<std::string> arguments = step;
        for (const std::string& option :
             {std::string("--state"), (service.path() / "state.sqlite").string(), std::string("--folder"),
              (service.path() / "tls").string()}) {
            arguments.push_back(option);
        }
        VelmoraProcess helper(VELMORA_ACCOUNT_SESSION_SEED, environment(), arguments);
        EXPECT_TRUE(helper.waitForLine(marker, 60s)) << helper.output();
        EXPECT_EQ(helper.waitForExit(30s), 0) << helper.output();
        const std::string output = helper.output();
        const auto at = output.find(marker);
        if (at == std::string::npos) return {};
        const auto end = output.find('\n', at);
        return output.substr(at + marker.size(), end == std::string::npos ? std::string::npos : end - at - marker.size());
    }

    TemporaryFolder service;
};

TEST_F(AccountLaunchRoadTest, TheVaultOpensFromThisComputersCopyAtEveryLaunchUnlessStartingLocked) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    const std::string accountID = seed({"sign-in", "--email", "kim@velmora.test"}, "seeded account ");
    ASSERT_FALSE(accountID.empty());

    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        VelmoraProcess app(executable, environment());
        ASSERT_TRUE(app.waitForLine(restoredLine)) << app.output();
        ASSERT_TRUE(app.waitForLine("Boot nominal")) << app.output();
        EXPECT_EQ(app.count("Account session unreadable"), 0u) << app.output();
        EXPECT_EQ(app.count("Account stays locked"), 0u) << app.output();
        EXPECT_EQ(app.count("VELMORA_START_LOCKED is set"), 0u) << app.output();
        EXPECT_TRUE(quit(app)) << app.output();
        EXPECT_EQ(app.count(restoredLine), 1u) << app.output();
        EXPECT_EQ(seed({"check"}, "check: signed in "), accountID) << "the quit keeps the session";
    }

    {
        auto environment = this->environment();
        environment["VELMORA_START_LOCKED"] = "1";
        VelmoraProcess app(executable, environment);
        ASSERT_TRUE(app.waitForLine(startLockedLine)) << app.output();
        ASSERT_TRUE(app.waitForLine("Boot nominal")) << app.output();
        EXPECT_TRUE(quit(app)) << app.output();
        EXPECT_EQ(app.count(restoredLine), 0u) << "the copy is not read\n" << app.output();
    }
    EXPECT_EQ(seed({"check"}, "check: signed in "), accountID) << "starting locked keeps the session and its copy";

    // And the copy is still there for the next ordinary launch.
    VelmoraProcess app(executable, environment());
    EXPECT_TRUE(app.waitForLine(restoredLine)) << app.output();
    EXPECT_TRUE(quit(app)) << app.output();
}

#else

TEST(AccountLaunchRoadTest, TheVaultOpensFromThisComputersCopyAtEveryLaunchUnlessStartingLocked) {
    GTEST_SKIP() << "built without the test account service: there is no helper to sign in with";
}

#endif

} // namespace
} // namespace velmora::testing
