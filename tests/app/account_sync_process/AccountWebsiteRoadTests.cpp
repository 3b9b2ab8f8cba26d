// The account website's pages as the app sends a person there, in the desktop's browser (here the
// scripted browser, which fills in the address and the code each page shows):
// - a new user from empty profiles on two computers: the Account & Sync tab's "Create an Account"
//   opens the sign-up page, whose "velmora://confirmed" link, opened by the desktop as a second
//   launch, reaches the running copy; the account window signs in to the new account with a code
//   mailed to it, creates its master password and saves its Emergency Kit; the other computer
//   signs in with that password and kit; a clip travels; the website deletes the account;
// - two computers of one account: "Delete Account ↗" on one opens the deletion page, the deletion
//   is scheduled there, and both computers are told on their next exchange with the service.

#include "platform/foundation/DefaultsValue.hpp"
#include "tests/app/account_sync_process/AccountDeployment.hpp"
#include "tests/app/account_sync_process/SettingsKeyboard.hpp"
#include "tests/app/shell_peer_process/SyncRoads.hpp"
#include "tests/support/AccountSessionOverService.hpp"
#include "tests/support/FileWatch.hpp"
#include "tests/support/PasswordAccountSeed.hpp"
#include "tests/support/PollUntil.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

namespace velmora::testing {
namespace account_website_road {

const std::string address = "new-person@velmora.test";

std::string fileText(const std::filesystem::path& path) { return fileTextOf(path); }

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

constexpr const char* shows = "Account & Sync shows the account ";
const std::string newPassword = "a long and memorable passphrase";

// An instance deployed against the service with account sync chosen and on, as a user who picked
// it before having an account, its settings window opening on Account & Sync.
void deployWithAccountSync(PeerInstance& instance, const TestAccountService& service) {
    UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(instance.settingsFile()));
    deployAccountService(settings, service.settings());
    settings.set("sync.backend", DefaultsValue(std::string("account")));
    settings.set("sync.accountSyncEnabled", DefaultsValue(true));
    settings.set("selectedSettingsTab", DefaultsValue(std::string("AccountSync")));
}

// Until `done` holds, or the time is up.
template <typename Done>
bool waitUntil(Done done, std::chrono::seconds limit) {
    return pollUntil(done, limit, 100ms);
}

// The file dialog over the settings window, its name field focused: takes what it shows (Return
// may first only take the completion the dialog offers, so it is pressed again until `done`).
bool acceptFileDialog(PeerInstance& instance, const std::function<bool()>& done) {
    if (!waitUntil([&] { return focusedControl(instance) == "fileNameEdit"; }, 20s)) return false;
    for (int press = 0; press < 3; ++press) {
        pressKeys(instance.display(), {XK_Return});
        if (waitUntil(done, 10s)) return true;
    }
    return false;
}

// What the instance's clipboard holds as text, read as another application would.
std::string clipboardText(const PeerInstance& instance) {
    const std::string command = "DISPLAY='" + instance.desktop().name() + "' xclip -selection clipboard -o 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The whole road of a new user, on two computers that start from empty profiles: "Create an
// Account" opens the sign-up page; its "velmora://confirmed" link reaches the running copy; the
// account window signs in with the address and a code mailed to it (the account has no master
// password yet); the master password is created and the Emergency Kit saved; the second computer
// signs in with the master password and the kit; a clip copied on one arrives byte for byte on the
// other; the account is deleted on the website and both computers are told.
TEST(AccountWebsiteRoadTest, ANewAccountGoesFromTheSignUpPageToTwoComputersInSyncAndBackToItsDeletion) {
    std::string why;
    if (!peerTestsCanRun(why)) GTEST_SKIP() << why;
    TemporaryFolder serviceFolder;
    TemporaryFolder rendezvous;
    TemporaryFolder browserFolder;
    TemporaryFolder home;
    TestAccountService service(serviceFolder.path() / "state.sqlite", serviceFolder.path() / "tls");
    service.start();
    // The file dialogs open at home: the kit is saved there, and chosen from there.
    const ScopedEnvironment atHome("HOME", home.path().string());
    const WebsiteBrowser browser(service, browserFolder.path(), address);
    const std::filesystem::path& browserLog = browser.log;

    PeerInstance a("Velmora Sign-Up A", rendezvous.path());
    PeerInstance b("Velmora Sign-Up B", rendezvous.path());
    deployWithAccountSync(a, service);
    deployWithAccountSync(b, service);
    ASSERT_TRUE(a.startWith({}, testModeArguments(service))) << a.output();

    // Create an Account: the browser walks the pages (the address, the code the page shows, the
    // link back), and the link reaches the running copy.
    ASSERT_TRUE(a.launchAgain({"velmora://settings"})) << a.output();
    ASSERT_TRUE(a.waitForLine(std::string(shows) + "signedOut", 20s)) << a.output();
    const auto handOffs = a.count("A second launch handed over its arguments");
    ASSERT_TRUE(focusOn(a, "Create an Account on velmora.app")) << a.output();
    pressKeys(a.display(), {XK_space});
    ASSERT_TRUE(waitForFileText(browserLog, "handler exited with 0", 60s)) << fileText(browserLog) << "\n"
                                                                           << a.output();
    const std::string walked = fileText(browserLog);
    EXPECT_NE(walked.find("loaded a page: 200 /sign-up/?from=app"), std::string::npos) << walked;
    EXPECT_NE(walked.find("filled in and sent the form: email"), std::string::npos) << walked;
    EXPECT_NE(walked.find("filled in and sent the form: code"), std::string::npos) << walked;
    EXPECT_NE(walked.find("following the redirect to the callback link"), std::string::npos) << walked;
    ASSERT_TRUE(service.accountID(address)) << "the page made the account";
    ASSERT_TRUE(a.waitForLine("A second launch handed over its arguments", 20s, handOffs + 1)) << a.output();
    EXPECT_TRUE(a.waitForLine("Handling velmora:// deep link(s)", 20s, 2)) << a.output();

    // Sign In with the address; the account has no master password, so a code is asked for.
    ASSERT_NO_FATAL_FAILURE(typeTheAddressFromTheTab(a, address));
    const auto codesSent = a.count("A sign-in code was sent");
    ASSERT_TRUE(focusOn(a, "Email me a sign-in code")) << a.output();
    pressKeys(a.display(), {XK_space});
    ASSERT_TRUE(a.waitForLine("A sign-in code was sent", 30s, codesSent + 1)) << a.output();
    ASSERT_TRUE(waitUntil([&] { return focusedControl(a) == "Code"; }, 20s)) << "the code field has the focus\n"
                                                                           << a.output();
    const std::optional<std::string> code = service.lastCode(address, "signin");
    ASSERT_TRUE(code);
    typeShifted(a.display(), *code);
    pressKeys(a.display(), {XK_Return});
    ASSERT_TRUE(a.waitForLine(std::string(shows) + "needsMasterPassword", 60s)) << a.output();

    // Create your master password, then save the Emergency Kit.
    ASSERT_TRUE(focusOn(a, "Master password")) << a.output();
    typeShifted(a.display(), newPassword);
    ASSERT_TRUE(focusOn(a, "Confirm master password")) << a.output();
    typeShifted(a.display(), newPassword);
    pressKeys(a.display(), {XK_Return});
    ASSERT_TRUE(a.waitForLine(std::string(shows) + "unlocked", 120s)) << a.output();
    const std::filesystem::path kit = home.path() / "Velmora Emergency Kit.pdf";
    ASSERT_TRUE(focusOn(a, "Save PDF\u2026")) << a.output();
    pressKeys(a.display(), {XK_space});
    ASSERT_TRUE(acceptFileDialog(a, [&] { return std::filesystem::exists(kit); })) << a.output();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::file_size(kit) > 0; }, 20s));
    ASSERT_TRUE(focusOn(a, "I've saved my Emergency Kit somewhere safe")) << a.output();
    pressKeys(a.display(), {XK_space});
    ASSERT_TRUE(focusOn(a, "I've Saved It")) << a.output();
    pressKeys(a.display(), {XK_space});

    // The second computer signs in with the master password and the Secret Key from the kit.
    ASSERT_TRUE(b.startWith({}, testModeArguments(service))) << b.output();
    ASSERT_TRUE(b.launchAgain({"velmora://settings"})) << b.output();
    ASSERT_TRUE(b.waitForLine(std::string(shows) + "signedOut", 20s)) << b.output();
    ASSERT_NO_FATAL_FAILURE(typeTheAddressFromTheTab(b, address));
    typeShifted(b.display(), newPassword);
    ASSERT_TRUE(focusOn(b, "Use Emergency Kit PDF\u2026")) << b.output();
    pressKeys(b.display(), {XK_space});
    ASSERT_TRUE(waitUntil([&] { return focusedControl(b) == "fileNameEdit"; }, 20s)) << b.output();
    typeShifted(b.display(), kit.filename().string());
    // The dialog closes once it took the file: the focus is back in the account window.
    ASSERT_TRUE(acceptFileDialog(b, [&] { return focusedControl(b) != "fileNameEdit"; })) << b.output();
    ASSERT_TRUE(focusOn(b, "Master password")) << b.output();
    // Return signs in once the kit's Secret Key is in its field (the kit is read by a helper).
    ASSERT_TRUE(waitUntil(
        [&] {
            pressKeys(b.display(), {XK_Return});
            return b.waitForLine(std::string(shows) + "unlocked", 10s);
        },
        120s))
        << b.output();

    // A clip copied on A arrives on B byte for byte.
    const std::string clip = "Road to a new account:\ttab, two  spaces, emoji \xF0\x9F\x9A\xA2, CRLF\r\nend";
    ASSERT_TRUE(a.copyCaptured(clip)) << a.output();
    ASSERT_TRUE(popupEventuallyShows(b, "Popup list shows 1 of 1 clips", 150s)) << b.output() << "\n" << a.output();
    // Return takes the chosen clip to the clipboard.
    pressKeys(b.display(), {XK_Return});
    EXPECT_TRUE(waitUntil([&] { return clipboardText(b) == clip; }, 20s)) << clipboardText(b) << "\n" << b.output();

    // Delete Account on the website: both computers are told on their next exchange with it.
    ASSERT_TRUE(focusOn(a, "Delete Account \u2197")) << a.output();
    pressKeys(a.display(), {XK_space});
    ASSERT_TRUE(waitForFileText(browserLog, "stopped on the page: Your account is scheduled for deletion", 60s))
        << fileText(browserLog) << "\n"
        << a.output();
    ASSERT_TRUE(service.scheduledDeletion(*service.accountID(address)));
    for (PeerInstance* instance : {&a, &b}) {
        ASSERT_TRUE(instance->copyCaptured("Before the account goes, " + instance->displayName()))
            << instance->output();
        EXPECT_TRUE(instance->waitForLine("The account's deletion is scheduled", 150s)) << instance->output();
    }
    EXPECT_EQ(a.stop(), 0);
    EXPECT_EQ(b.stop(), 0);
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
