// The Secret Key the account screens show, and the cloud keychain backup switch, which this desktop
// never offers.
#include "tests/core/account_enrollment_keys/FacadeKeysFixture.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/unavailable/ICloudVaultKeyBackup.hpp"
#include "tests/support/LogCapture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

namespace velmora {
namespace {

using testing::FacadeKeysTest;
using testing::facadeEmail;
using testing::facadeUserID;
using testing::LogCapture;
using ::testing::IsEmpty;
using ShownKey = std::optional<std::pair<std::string, std::string>>;

// Every test starts from an account whose key would be shown: the canonical key stored under its
// e-mail, a profile with a password and a held vault key. Each test then takes away or changes
// what it is about.
class ShownSecretKey : public FacadeKeysTest {
protected:
    void SetUp() override {
        FacadeKeysTest::SetUp();
        secretKeys->setCurrent(canonical, facadeEmail);
        profiles->profile = passwordProfile(std::nullopt);
        holdKey(vaultKey);
    }

    // Made afresh for each test, because the test library builds a new fixture object for each
    // one.
    const std::string canonical = AccountSecretKey::generate(facadeEmail);
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
};

TEST_F(ShownSecretKey, ShowsTheCanonicalKeyOfTheUnlockedVersion2Account) {
    // However the key was written when it was kept.
    std::string lowered = canonical;
    // The cast to unsigned char comes first because std::tolower is undefined for the negative
    // values a plain char can have.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // This replaces the copy SetUp stored, so the canonical spelling expected below can't simply
    // be the stored text read back.
    secretKeys->setCurrent(lowered, facadeEmail);
    const ShownKey shown = time.run(facade->currentSecretKey());
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->first, facadeEmail);
    EXPECT_EQ(shown->second, canonical);
}

TEST_F(ShownSecretKey, ShowsNothingForAnAccountThatIsLockedWithoutAKeyOrNotVersion2) {
    struct Case {
        const char* name;
        std::function<void()> before;
        // Done while the profile is on its way; none: the profile comes at once.
        std::function<void()> whileFetching;
        // 0 means the refusal came before the profile was asked for, 1 that it needed the profile
        // or came after it.
        int fetches; // how far it went
    };
    // The first three rows fail on what this computer holds, so no request is spent on them. The
    // next three fail on what the profile says. The last three pass both and lose the vault key or
    // Secret Key during the fetch, so they hold only if both are looked at again once the profile
    // is back.
    const std::vector<Case> cases{
        {"locked", [&] { time.run(manager->dropVaultKey(true)); }, nullptr, 0},
        {"no Secret Key here", [&] { secretKeys->remove(facadeEmail); }, nullptr, 0},
        {"another account's key stored",
         [&] { secretKeys->setCurrent(AccountSecretKey::generate("someone@velmora.test"), facadeEmail); }, nullptr, 0},
        {"no profile", [&] { profiles->profile.reset(); }, nullptr, 1},
        {"version 1", [&] { profiles->profile->kdfParams = AccountKDFParams::forLogin(facadeEmail); }, nullptr, 1},
        {"passwordless", [&] { profiles->profile->protectedVaultKey.reset(); }, nullptr, 1},
        {"locked while the profile was fetched", [] {}, [&] { time.run(manager->dropVaultKey(true)); }, 1},
        {"the key changed while the profile was fetched", [] {},
         [&] { secretKeys->setCurrent(AccountSecretKey::generate(facadeEmail), facadeEmail); }, 1},
        {"the key removed while the profile was fetched", [] {}, [&] { secretKeys->remove(facadeEmail); }, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The rows change the shared fixture, so each one starts by putting back the key, the
        // profile, the fetch count and the held vault key.
        secretKeys->setCurrent(canonical, facadeEmail);
        profiles->profile = passwordProfile(std::nullopt);
        profiles->fetches = 0;
        // The delay is set only for rows with a hook; the others must be done without the clock
        // moving.
        profiles->fetchLatency = std::chrono::seconds(row.whileFetching ? 5 : 0);
        holdKey(vaultKey);
        row.before();
        JoinHandle<ShownKey> showing = time.start(facade->currentSecretKey());
        if (row.whileFetching) {
            // Still unfinished here means the call is waiting for the profile, so the hook's
            // change falls between the checks before the fetch and those after it.
            ASSERT_FALSE(showing.isDone());
            row.whileFetching();
            time.executor.advance(std::chrono::seconds(5));
            time.executor.runUntilIdle();
        }
        ASSERT_TRUE(showing.isDone());
        EXPECT_EQ(showing.result(), std::nullopt);
        EXPECT_EQ(profiles->fetches, row.fetches);
    }
}

TEST_F(ShownSecretKey, PassesOnKeychainAndProfileFailuresAndRefusesWithAccountsOff) {
    // A read that fails must be thrown, not answered as "no key". The fetch count of 0 shows that
    // the keychain is read before the profile is requested.
    keychain->failingReads = -25308;
    EXPECT_THROW(time.run(facade->currentSecretKey()), KeychainSeamError);
    EXPECT_EQ(profiles->fetches, 0);

    // A read failing after the profile came back is thrown too.
    keychain->failingReads.reset();
    profiles->fetchLatency = std::chrono::seconds(5);
    // Reads work again when the call starts, so its first read succeeds; the failure set while the
    // fetch waits hits only the later one.
    JoinHandle<ShownKey> showing = time.start(facade->currentSecretKey());
    keychain->failingReads = -25308;
    time.executor.advance(std::chrono::seconds(5));
    time.executor.runUntilIdle();
    ASSERT_TRUE(showing.isDone());
    EXPECT_THROW(showing.result(), KeychainSeamError);
    // Both are put back so that the next failure can come only from the profile store.
    keychain->failingReads.reset();
    profiles->fetchLatency = std::chrono::seconds(0);

    profiles->fetchFailure = std::make_exception_ptr(AccountProfileError::server(500, std::nullopt));
    EXPECT_THROW(time.run(facade->currentSecretKey()), AccountProfileError);

    build(false);
    try {
        time.run(facade->currentSecretKey());
        ADD_FAILURE() << "a key was shown with accounts off";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AccountAuthError::Code::accountCapabilityDisabled);
    }
}

// --- the backup switch ---

class KeyBackupSwitch : public FacadeKeysTest {
protected:
    // Answers none when the task ends without an error, which then fails the comparison with a
    // code. An error of another type isn't caught here and fails the test.
    static std::optional<AccountAuthError::Code> refusal(Task<void> task, testing::ManualSessionTime& time) {
        try {
            time.run(std::move(task));
        } catch (const AccountAuthError& error) {
            return error.code();
        }
        return std::nullopt;
    }
};

TEST_F(KeyBackupSwitch, IsNeverOfferedOnAndBothDirectionsAreRefusedWithoutTouchingTheAccount) {
    struct Case {
        const char* name;
        bool accountsEnabled;
        bool signedIn;
    };
    for (const Case& row : {Case{"accounts on", true, true}, Case{"signed out", true, false},
                            Case{"accounts off", false, true}}) {
        SCOPED_TRACE(row.name);
        signedIn = row.signedIn;
        // Cleared before the rebuild, so that a session stored by an earlier row isn't there for
        // this one.
        sessionStore->stored.reset();
        build(row.accountsEnabled);
        if (row.signedIn) holdKey(AccountCrypto::generateVaultKey());

        // Capturing starts after the setup, so only lines logged by the backup calls themselves
        // count.
        const LogCapture log("AccountEnrollment");
        EXPECT_FALSE(time.run(facade->keyBackup().iCloudKeyBackupOffered()));
        EXPECT_FALSE(time.run(facade->keyBackup().iCloudKeyBackupEnabled()));
        EXPECT_EQ(time.run(facade->keyBackup().iCloudKeyBackupAvailable()), std::nullopt);
        EXPECT_FALSE(time.run(facade->keyBackup().iCloudKeyBackupTurnedOnElsewhere()));
        EXPECT_FALSE(time.run(facade->keyBackup().takeICloudKeyBackupSavedNotice()));
        EXPECT_EQ(time.run(facade->keyBackup().lastICloudBackupResult()), std::nullopt);
        int changes = 0;
        // Watching starts before the two attempts to set the switch, so a change announced by
        // either would be counted.
        const ObservationToken watching = facade->keyBackup().observeICloudKeyBackupAvailability([&] { ++changes; });

        // Refused with the same code in all three rows, even with accounts on and a vault key
        // held. The zero counts below show that the refusal comes before any profile fetch,
        // challenge or write.
        EXPECT_EQ(refusal(facade->keyBackup().setICloudKeyBackup(true), time), AccountAuthError::Code::accountCapabilityDisabled);
        EXPECT_EQ(refusal(facade->keyBackup().setICloudKeyBackup(false), time), AccountAuthError::Code::accountCapabilityDisabled);
        EXPECT_THAT(profiles->backupOffWrites, IsEmpty());
        EXPECT_EQ(profiles->challengeRequests, 0);
        EXPECT_EQ(profiles->fetches, 0);
        EXPECT_THAT(log.lines(), IsEmpty());
        EXPECT_EQ(changes, 0);
    }
}

} // namespace
} // namespace velmora
