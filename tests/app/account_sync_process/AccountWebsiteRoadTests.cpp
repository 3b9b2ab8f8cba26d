// The account website's pages as the app sends a person there, in the desktop's browser (here the
// scripted browser, which fills in the address and the code each page shows):
// - a new user from an empty profile: the Account & Sync tab's "Create an Account" opens the
//   sign-up page, and its "velmora://confirmed" link, opened by the desktop as a second launch,
//   reaches the running copy, which shows its account tab;
// - two computers of one account: "Delete Account ↗" on one opens the deletion page, the deletion
//   is scheduled there, and both computers are told on their next exchange with the service.

#include "platform/foundation/DefaultsValue.hpp"
#include "tests/app/account_sync_process/AccountDeployment.hpp"
#include "tests/app/account_sync_process/SettingsKeyboard.hpp"
#include "tests/app/shell_peer_process/SyncRoads.hpp"
#include "tests/support/AccountSessionOverService.hpp"
#include "tests/support/PasswordAccountSeed.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::testing {
namespace account_website_road {

const std::string address = "new-person@velmora.test";

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Until the file holds `text`, or the time is up.
bool waitForFileText(const std::filesystem::path& path, const std::string& text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (fileText(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

#if defined(VELMORA_SCRIPTED_BROWSER)

// The desktop's browser, as xdg-open finds it with no desktop environment to ask: the scripted
// browser, trusting the service's authority, reaching the website's host on the service's port and
// filling in `email` and the code the page shows.
struct WebsiteBrowser {
    WebsiteBrowser(const TestAccountService& service, const std::filesystem::path& folder, const std::string& email)
        : log(folder / "browser.log"), browser("BROWSER", VELMORA_SCRIPTED_BROWSER),
          trusted("VELMORA_SCRIPTED_BROWSER_CA", service.caFile().string()),
          loopback("VELMORA_SCRIPTED_BROWSER_LOOPBACK_PORT", std::to_string(service.port())),
          handler("VELMORA_SCRIPTED_BROWSER_HANDLER", VELMORA_EXECUTABLE),
          fill("VELMORA_SCRIPTED_BROWSER_FILL", "email=" + email + "\ncode=#test-mail-code"),
          logFile("VELMORA_SCRIPTED_BROWSER_LOG", log.string()) {}
    std::filesystem::path log;
    ScopedEnvironment browser;
    ScopedEnvironment trusted;
    ScopedEnvironment loopback;
    ScopedEnvironment handler;
    ScopedEnvironment fill;
    ScopedEnvironment logFile;
};

TEST(AccountWebsiteRoadTest, CreateAnAccountOpensTheSignUpPageAndItsConfirmedLinkReachesTheRunningCopy) {
    std::string why;
    if (!peerTestsCanRun(why)) GTEST_SKIP() << why;
    TemporaryFolder serviceFolder;
    TemporaryFolder rendezvous;
    TemporaryFolder browserFolder;
    TestAccountService service(serviceFolder.path() / "state.sqlite", serviceFolder.path() / "tls");
    service.start();

    const WebsiteBrowser browser(service, browserFolder.path(), address);
    const std::filesystem::path& browserLog = browser.log;

    PeerInstance instance("Velmora Sign-Up", rendezvous.path());
    deployForTheAccountTab(instance.settingsFile(), service.settings());
    ASSERT_TRUE(instance.startWith({}, testModeArguments(service))) << instance.output();

    ASSERT_TRUE(instance.launchAgain({"velmora://settings"})) << instance.output();
    ASSERT_TRUE(instance.waitForLine("Account & Sync shows the account signedOut", 20s)) << instance.output();
    const auto handOffs = instance.count("A second launch handed over its arguments");
    ASSERT_TRUE(focusOn(instance, "Create an Account on velmora.app")) << instance.output();
    pressKeys(instance.display(), {XK_space});

    // The browser walks the pages: the address, then the code the page shows, then the link back.
    ASSERT_TRUE(waitForFileText(browserLog, "handler exited with 0", 60s)) << fileText(browserLog) << "\n"
                                                                           << instance.output();
    const std::string walked = fileText(browserLog);
    EXPECT_NE(walked.find("loaded a page: 200 /sign-up/?from=app"), std::string::npos) << walked;
    EXPECT_NE(walked.find("filled in and sent the form: email"), std::string::npos) << walked;
    EXPECT_NE(walked.find("filled in and sent the form: code"), std::string::npos) << walked;
    EXPECT_NE(walked.find("following the redirect to the callback link"), std::string::npos) << walked;
    ASSERT_TRUE(service.accountID(address)) << "the page made the account";
    ASSERT_TRUE(service.lastCode(address, "signup"));

    // The link was handed to the running copy, which took it as the confirmation.
    ASSERT_TRUE(instance.waitForLine("A second launch handed over its arguments", 20s, handOffs + 1))
        << instance.output();
    EXPECT_TRUE(instance.waitForLine("Handling velmora:// deep link(s)", 20s, 2)) << instance.output();
    EXPECT_EQ(instance.stop(), 0);
}

// Two computers of a master-password account, each signed in from its tab by keyboard.
class AccountDeletionPageRoadTest : public AccountSessionOverServiceTest {
protected:
    static constexpr const char* leaving = "leaving-road@velmora.test";
    static constexpr const char* password = "a long and memorable passphrase";

    void SetUp() override {
        std::string why;
        if (!peerTestsCanRun(why)) GTEST_SKIP() << why;
        AccountSessionOverServiceTest::SetUp();
        secretKey =
            seedPasswordAccount(*service, *stack, leaving, password, AccountCrypto::generateVaultKey(), true).secretKey;
        a = std::make_unique<PeerInstance>("Velmora Leaving A", rendezvous.path());
        b = std::make_unique<PeerInstance>("Velmora Leaving B", rendezvous.path());
        for (PeerInstance* instance : {a.get(), b.get()}) {
            UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(instance->settingsFile()));
            deployAccountService(settings, service->settings());
            settings.set("sync.backend", DefaultsValue(std::string("account")));
            settings.set("sync.accountSyncEnabled", DefaultsValue(true));
            settings.set("selectedSettingsTab", DefaultsValue(std::string("AccountSync")));
        }
    }

    void TearDown() override {
        b.reset();
        a.reset();
        AccountSessionOverServiceTest::TearDown();
    }

    // From the tab's "Sign In": the address, then the master password and the Secret Key.
    void signInFromTheTab(PeerInstance& instance) {
        ASSERT_TRUE(instance.startWith({}, testModeArguments(*service))) << instance.output();
        ASSERT_TRUE(instance.launchAgain({"velmora://settings"})) << instance.output();
        ASSERT_TRUE(instance.waitForLine("Account & Sync shows the account signedOut", 20s)) << instance.output();
        ASSERT_NO_FATAL_FAILURE(typeTheAddressFromTheTab(instance, leaving));
        ASSERT_NO_FATAL_FAILURE(typeTheCredentials(instance, password, secretKey));
        ASSERT_TRUE(instance.waitForLine("Account & Sync shows the account unlocked", 60s)) << instance.output();
    }

    TemporaryFolder rendezvous;
    TemporaryFolder browserFolder;
    std::string secretKey;
    std::unique_ptr<PeerInstance> a;
    std::unique_ptr<PeerInstance> b;
};

TEST_F(AccountDeletionPageRoadTest, DeleteAccountOpensTheDeletionPageAndBothComputersAreToldOfTheScheduledDeletion) {
    const WebsiteBrowser browser(*service, browserFolder.path(), leaving);
    for (PeerInstance* instance : {a.get(), b.get()}) {
        signInFromTheTab(*instance);
        if (HasFatalFailure()) return;
    }
    const std::string accountID = service->accountID(leaving).value();

    // A's tab sends the user to the website's deletion page.
    ASSERT_TRUE(focusOn(*a, "Delete Account \u2197")) << a->output();
    pressKeys(a->display(), {XK_space});
    ASSERT_TRUE(waitForFileText(browser.log, "stopped on the page: Your account is scheduled for deletion", 60s))
        << fileText(browser.log) << "\n"
        << a->output();
    const std::string walked = fileText(browser.log);
    EXPECT_NE(walked.find("loaded a page: 200 /delete-account/"), std::string::npos) << walked;
    EXPECT_NE(walked.find("filled in and sent the form: email"), std::string::npos) << walked;
    EXPECT_NE(walked.find("filled in and sent the form: code"), std::string::npos) << walked;
    ASSERT_TRUE(service->scheduledDeletion(accountID));

    // Each computer hears of it on its next exchange with the service: a copy sends one.
    for (PeerInstance* instance : {a.get(), b.get()}) {
        ASSERT_TRUE(instance->copyCaptured("Before the account goes, " + instance->displayName()))
            << instance->output();
        EXPECT_TRUE(instance->waitForLine("The account's deletion is scheduled", 150s)) << instance->output();
    }
    EXPECT_EQ(a->stop(), 0);
    EXPECT_EQ(b->stop(), 0);
}

#endif

} // namespace account_website_road
} // namespace velmora::testing
