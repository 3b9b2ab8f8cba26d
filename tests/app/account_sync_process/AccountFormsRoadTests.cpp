// The account window's forms on a real instance, by keyboard as a person would go, against the test
// account service: a computer that signed in once keeps its Secret Key through a mistyped password
// (the second sign-in's address typed over the one kept from before); an account made on the
// website without a master password yet opens on the step that creates it; a creation cut short with
// its Emergency Kit on show is told at the next launch.
// With VELMORA_SCREENSHOT_DIR set, pictures of the screen are left there at each step.

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "tests/app/account_sync_process/AccountDeployment.hpp"
#include "tests/app/account_sync_process/SettingsKeyboard.hpp"
#include "tests/app/shell_peer_process/SyncRoads.hpp"
#include "tests/support/AccountSessionOverService.hpp"
#include "tests/support/PasswordAccountSeed.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace velmora::testing {
namespace account_forms_road {

const std::string password = "a long and memorable passphrase";
constexpr const char* shows = "Account & Sync shows the account ";

class AccountFormsRoadTest : public AccountSessionOverServiceTest {
protected:
    void SetUp() override {
        std::string why;
        if (!peerTestsCanRun(why)) GTEST_SKIP() << why;
        AccountSessionOverServiceTest::SetUp();
        computer = std::make_unique<PeerInstance>("Velmora Forms", rendezvous.path());
        deployForTheAccountTab(computer->settingsFile(), service->settings());
    }
    void TearDown() override {
        computer.reset();
        AccountSessionOverServiceTest::TearDown();
    }

    bool start() { return computer->startWith({}, testModeArguments(*service)); }

    // The settings window by its link, on Account & Sync, once it has said which phase it shows.
    ::testing::AssertionResult openAccountSettings() {
        const auto seen = computer->count(shows);
        if (!computer->launchAgain({"velmora://settings"})) return ::testing::AssertionFailure() << "no link";
        if (!computer->waitForLine(shows, 20s, seen + 1)) {
            return ::testing::AssertionFailure() << "the tab did not show";
        }
        if (!computer->waitForActiveWindow([](unsigned long active) { return active != 0; })) {
            return ::testing::AssertionFailure() << "the settings window did not come to the front";
        }
        return ::testing::AssertionSuccess();
    }

    // The screen as it is, when pictures are asked for.
    void picture(const std::string& name) const {
        const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
        if (!folder) return;
        if (!computer->activeWindowSettles()) ADD_FAILURE() << "the window in front did not come to rest for " << name;
        const std::string command = "import -display '" + computer->desktop().name() + "' -window root '" +
                                    std::string(folder) + "/forms-road-" + name + ".png'";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "no picture: " << command;
    }

    TemporaryFolder rendezvous;
    std::unique_ptr<PeerInstance> computer;
};

TEST_F(AccountFormsRoadTest, AMistypedPasswordOnAComputerThatSignedInBeforeKeepsItsSecretKey) {
    const std::string address = "kept-key@velmora.test";
    const std::string secretKey =
        seedPasswordAccount(*service, *stack, address, password, AccountCrypto::generateVaultKey(), true).secretKey;
    ASSERT_TRUE(start()) << computer->output();
    ASSERT_TRUE(openAccountSettings()) << computer->output();

    // The first sign-in on this computer: the address, the master password and the Secret Key.
    ASSERT_NO_FATAL_FAILURE(typeTheAddressFromTheTab(*computer, address));
    ASSERT_NO_FATAL_FAILURE(typeTheCredentials(*computer, password, secretKey));
    ASSERT_TRUE(computer->waitForLine(std::string(shows) + "unlocked", 60s)) << computer->output();

    // Signed out, this computer keeps the key.
    const auto signedOutBefore = computer->count(std::string(shows) + "signedOut");
    ASSERT_TRUE(focusOn(*computer, "Sign Out\u2026")) << computer->output();
    pressKeys(computer->display(), {XK_space});
    ASSERT_TRUE(focusOn(*computer, "Sign Out")) << computer->output();
    pressKeys(computer->display(), {XK_space});
    ASSERT_TRUE(computer->waitForLine(std::string(shows) + "signedOut", 30s, signedOutBefore + 1))
        << computer->output();

    // The second sign-in: the address kept from before is typed over, not appended to.
    ASSERT_NO_FATAL_FAILURE(typeTheAddressFromTheTab(*computer, address));
    picture("1-second-sign-in");
    // An old password: refused, the Secret Key field shows, and the kept key still counts.
    const auto attempts = computer->count(std::string(shows) + "working");
    typeShifted(computer->display(), "an old passphrase");
    pressKeys(computer->display(), {XK_Return});
    ASSERT_TRUE(computer->waitForLine(std::string(shows) + "working", 30s, attempts + 1)) << computer->output();
    ASSERT_TRUE(computer->waitForLine(std::string(shows) + "signedOut", 60s, signedOutBefore + 2))
        << computer->output();
    picture("2-wrong-password");
    // The right password, the Secret Key field left empty.
    ASSERT_TRUE(focusOn(*computer, "Master password")) << computer->output();
    pressKeys(computer->display(), {XK_Control_L, XK_a});
    typeShifted(computer->display(), password);
    pressKeys(computer->display(), {XK_Return});
    EXPECT_TRUE(computer->waitForLine(std::string(shows) + "unlocked", 60s, 2))
        << "the computer's own Secret Key did not sign in\n"
        << computer->output();
    picture("3-signed-in-with-the-kept-key");
}

TEST_F(AccountFormsRoadTest, AnAccountWithoutAMasterPasswordYetOpensOnItsCreationStep) {
    // Made and confirmed on the website: a sign-in password from the master password and a Secret
    // Key, no vault yet.
    const std::string address = "new-account@velmora.test";
    const std::string secretKey = AccountSecretKey::generate(address);
    Argon2idKDF kdf;
    const AccountKDFParams params = AccountKDFParams::forLoginV2(address);
    const SymmetricKey master =
        AccountCrypto::masterKeyV2(kdf.deriveMasterKey(password, params),
                                   AccountSecretKey::secretPart(AccountSecretKey::parse(secretKey, address), address));
    service->createUser(address, AccountCrypto::authHashStringV2(master), true);
    ASSERT_TRUE(start()) << computer->output();
    ASSERT_TRUE(openAccountSettings()) << computer->output();

    ASSERT_NO_FATAL_FAILURE(typeTheAddressFromTheTab(*computer, address));
    ASSERT_NO_FATAL_FAILURE(typeTheCredentials(*computer, password, secretKey));
    ASSERT_TRUE(computer->waitForLine(std::string(shows) + "needsMasterPassword", 60s)) << computer->output();
    EXPECT_EQ(computer->count(std::string(shows) + "locked"), 0u) << "never the unlock form\n" << computer->output();
    picture("4-creation-step");
}

// A creation cut short with its Emergency Kit on show (the program stopped there, as a crash, a kill
// or the computer going down would stop it) is told at the next launch: the account opens, and the
// launch says that no kit was saved.
TEST_F(AccountFormsRoadTest, ACreationCutShortBeforeItsKitWasSavedIsToldAtTheNextLaunch) {
    // Made and confirmed on the website, with no password: signed in here by an e-mailed code.
    const std::string address = "cut-short@velmora.test";
    service->createUser(address, std::nullopt, true);
    ASSERT_TRUE(start()) << computer->output();
    ASSERT_TRUE(openAccountSettings()) << computer->output();
    ASSERT_NO_FATAL_FAILURE(typeTheAddressFromTheTab(*computer, address));
    ASSERT_TRUE(focusOn(*computer, "Email me a sign-in code")) << computer->output();
    pressKeys(computer->display(), {XK_space});
    ASSERT_TRUE(computer->waitForLine("A sign-in code was sent", 30s)) << computer->output();
    ASSERT_TRUE(focusOn(*computer, "Code")) << computer->output();
    const std::optional<std::string> code = service->lastCode(address, "signin");
    ASSERT_TRUE(code);
    typeShifted(computer->display(), *code);
    pressKeys(computer->display(), {XK_Return});
    ASSERT_TRUE(computer->waitForLine(std::string(shows) + "needsMasterPassword", 60s)) << computer->output();

    ASSERT_TRUE(focusOn(*computer, "Master password")) << computer->output();
    typeShifted(computer->display(), password);
    ASSERT_TRUE(focusOn(*computer, "Confirm master password")) << computer->output();
    typeShifted(computer->display(), password);
    pressKeys(computer->display(), {XK_Return});
    ASSERT_TRUE(computer->waitForLine(std::string(shows) + "unlocked", 120s)) << computer->output();
    const std::string told = "The account's creation ended before its Emergency Kit was kept; told the user";
    EXPECT_EQ(computer->count(told), 0u) << computer->output();

    // Stopped with the kit on show, never saved.
    computer->stop();
    ASSERT_TRUE(start()) << computer->output();
    EXPECT_TRUE(computer->waitForLine(told, 60s)) << computer->output();
}

} // namespace account_forms_road
} // namespace velmora::testing
