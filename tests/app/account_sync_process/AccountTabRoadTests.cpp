// The account's road through the Account & Sync tab of two real instances, by keyboard as a person
// would go: each signs in from the tab against the test account service (its e-mail, master
// password and Secret Key typed into the account window) and chooses Velmora Account sync; a copy
// on A reaches B's popup; then A removes B from its device list (the master password asked again)
// and B finds itself signed out.

#include "tests/app/account_sync_process/AccountDeployment.hpp"
#include "tests/app/account_sync_process/SettingsKeyboard.hpp"
#include "tests/app/shell_peer_process/SyncRoads.hpp"
#include "tests/support/AccountSessionOverService.hpp"
#include "tests/support/PasswordAccountSeed.hpp"
#include "tests/support/PollUntil.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace account_tab_road {

constexpr auto hopLimit = 150s;
const std::string address = "settings-road@velmora.test";
const std::string password = "a long and memorable passphrase";

class AccountTabRoadTest : public AccountSessionOverServiceTest {
protected:
    void SetUp() override {
        std::string why;
        if (!peerTestsCanRun(why)) GTEST_SKIP() << why;
        AccountSessionOverServiceTest::SetUp();
        makeAccount();
        a = std::make_unique<PeerInstance>("Velmora Tab A", rendezvous.path());
        b = std::make_unique<PeerInstance>("Velmora Tab B", rendezvous.path());
        for (PeerInstance* instance : {a.get(), b.get()}) configure(*instance);
    }

    void TearDown() override {
        b.reset();
        a.reset();
        AccountSessionOverServiceTest::TearDown();
    }

    // The account as creating it leaves it on the service: a master password with a Secret Key,
    // the vault key wrapped under both. Nothing of it is on either computer.
    void makeAccount() {
        secretKey = seedPasswordAccount(*service, *stack, address, password, AccountCrypto::generateVaultKey(), true).secretKey;
    }

    // The service the instance is deployed with, sync off, and the settings window on Account & Sync.
    void configure(PeerInstance& instance) { deployForTheAccountTab(instance.settingsFile(), service->settings()); }

    bool start(PeerInstance& instance) { return instance.startWith({}, testModeArguments(*service)); }

    // The settings window opened by its link, on Account & Sync.
    static ::testing::AssertionResult openAccountSettings(PeerInstance& instance) {
        const auto shown = instance.count("Account & Sync shows the account");
        if (!instance.launchAgain({"velmora://settings"})) return ::testing::AssertionFailure() << "no link";
        if (!instance.waitForLine("Account & Sync shows the account", 20s, shown + 1)) {
            return ::testing::AssertionFailure() << "the tab did not show";
        }
        if (!instance.waitForActiveWindow([](unsigned long active) { return active != 0; })) {
            return ::testing::AssertionFailure() << "the settings window did not come to the front";
        }
        return ::testing::AssertionSuccess();
    }

    // From the tab's "Sign In": the account window's address step, then the password and the Secret
    // Key of the credentials step.
    void signInFromTheTab(PeerInstance& instance) {
        ASSERT_TRUE(openAccountSettings(instance)) << instance.output();
        ASSERT_TRUE(instance.waitForLine("Account & Sync shows the account signedOut", 20s)) << instance.output();
        ASSERT_NO_FATAL_FAILURE(typeTheAddressFromTheTab(instance, address));
        ASSERT_NO_FATAL_FAILURE(typeTheCredentials(instance, password, secretKey));
        ASSERT_TRUE(instance.waitForLine("Account & Sync shows the account unlocked", 60s)) << instance.output();
    }

    // The sync section's "Velmora Account".
    void chooseAccountSync(PeerInstance& instance) {
        ASSERT_TRUE(focusOn(instance, "Velmora Account")) << instance.output();
        pressKeys(instance.display(), {XK_space});
        ASSERT_TRUE(instance.waitForLine("Sync choice: account", 10s)) << instance.output();
    }

    TemporaryFolder rendezvous;
    std::string secretKey;
    std::unique_ptr<PeerInstance> a;
    std::unique_ptr<PeerInstance> b;
};

TEST_F(AccountTabRoadTest, BothSignInFromTheTabSyncACopyAndARemovedComputerIsSignedOut) {
    ASSERT_TRUE(start(*a)) << a->output();
    ASSERT_TRUE(start(*b)) << b->output();
    for (PeerInstance* instance : {a.get(), b.get()}) {
        signInFromTheTab(*instance);
        if (HasFatalFailure()) return;
        chooseAccountSync(*instance);
        if (HasFatalFailure()) return;
    }

    // A copy on A reaches B's popup.
    ASSERT_TRUE(a->copyCaptured("Quay seven berth list")) << a->output();
    ASSERT_TRUE(popupEventuallyShows(*b, "Popup list shows 1 of 1 clips", hopLimit))
        << "the copy did not reach B\n" << b->output() << "\n" << a->output();
    closePopup(*b);

    // A removes B from its device list. A's tab listed the devices when it signed in, before B
    // did: the tab shows the list afresh when it is selected again.
    ASSERT_TRUE(focusOn(*a, "Settings categories")) << a->output();
    const auto shown = a->count("Account & Sync shows the account unlocked");
    pressKeys(a->display(), {XK_Down});
    ASSERT_TRUE(a->waitForLine("Settings window shows History & Storage", 10s)) << a->output();
    pressKeys(a->display(), {XK_Up});
    ASSERT_TRUE(a->waitForLine("Account & Sync shows the account unlocked", 20s, shown + 1)) << a->output();
    // B's row is the only one with "Remove…".
    ASSERT_TRUE(focusOn(*a, "Remove\u2026")) << a->output();
    pressKeys(a->display(), {XK_space});
    ASSERT_TRUE(focusOn(*a, "Remove Device")) << a->output();
    pressKeys(a->display(), {XK_space});
    // No recent proof of identity on A: the master password first.
    ASSERT_TRUE(focusOn(*a, "Master password")) << a->output();
    typeShifted(a->display(), password);
    pressKeys(a->display(), {XK_Return});
    pollUntil([&] { return !service->requests("/rest/v1/rpc/revoke_device").empty(); }, 30s, 50ms);
    ASSERT_EQ(service->requests("/rest/v1/rpc/revoke_device").size(), 1u) << a->output();

    // B's next call to the service finds its session ended.
    ASSERT_TRUE(b->copyCaptured("After the removal")) << b->output();
    ASSERT_TRUE(b->waitForLine("The account server ended this computer's session; it was signed out locally", hopLimit))
        << b->output();
    // Its tab, still open, follows: the account is signed out there.
    EXPECT_TRUE(b->waitForLine("Account & Sync shows the account signedOut", 30s, 2)) << b->output();
}

} // namespace account_tab_road
} // namespace velmora::testing
