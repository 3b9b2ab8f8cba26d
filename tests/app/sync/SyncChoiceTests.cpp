/*
 * Pins how the stored sync settings are read and written: two switches and a backend text together
 * give one SyncChoice, and applying a choice writes them back and announces one change on a
 * SyncStatusRoad. Most tests are tables that fill in-memory defaults through defaultsWith() and
 * compare the answer. The last table covers the reason shown when a choice cannot be picked, which
 * depends on the account phase and the administrator's setting instead of on the defaults.
 */
#include "app/sync/SyncBackend.hpp"
#include "app/sync/SyncChoice.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/sync/SyncStatusRecorder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// A nullopt leaves its key absent, which is not the same as storing false; the tables below use
// both.
std::unique_ptr<UserDefaults> defaultsWith(std::optional<bool> account, std::optional<bool> cloud,
                                           std::optional<std::string> backend) {
    auto defaults = UserDefaults::makeInMemory();
    if (account) defaults->set(SyncChoiceKeys::accountSyncEnabled, *account);
    if (cloud) defaults->set(SyncChoiceKeys::iCloudSyncEnabled, *cloud);
    if (backend) defaults->set(SyncChoiceKeys::backend, *backend);
    return defaults;
}

TEST(SyncBackendTest, RawValuesRoundTripAndOnlyExactTextsNameABackend) {
    const std::vector<std::pair<SyncBackend, std::string>> expected = {
        {SyncBackend::account, "account"}, {SyncBackend::iCloud, "iCloud"}, {SyncBackend::multipeer, "multipeer"}};
    // Stops the test on a size mismatch, since the loop indexes both lists by the same position.
    // The order of allSyncBackends is checked as well.
    ASSERT_EQ(allSyncBackends.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(allSyncBackends[i], expected[i].first);
        EXPECT_EQ(rawValue(expected[i].first), expected[i].second);
        EXPECT_EQ(syncBackendFromRawValue(expected[i].second), expected[i].first);
    }
    // Matching is exact: another letter case, a leading space or an empty text names no backend.
    for (const char* other : {"Multipeer", "icloud", "Account", "", "webdav", " account"}) {
        EXPECT_EQ(syncBackendFromRawValue(other), std::nullopt) << other;
    }
}

TEST(SyncBackendTest, SettingReadsTheBackendText) {
    struct Case {
        std::optional<std::string> stored;
        bool localPeer;
        SyncBackend current;
    };
    // An absent or unknown text falls back to account, so "Multipeer" with a capital letter does
    // not turn on syncing with nearby computers.
    const std::vector<Case> cases = {
        {std::nullopt, false, SyncBackend::account}, {"account", false, SyncBackend::account},
        {"iCloud", false, SyncBackend::iCloud},      {"multipeer", true, SyncBackend::multipeer},
        {"Multipeer", false, SyncBackend::account},  {"something-else", false, SyncBackend::account},
    };
    for (const auto& c : cases) {
        const auto defaults = defaultsWith(std::nullopt, std::nullopt, c.stored);
        EXPECT_EQ(SyncBackendSetting::localPeerEnabled(*defaults), c.localPeer) << c.stored.value_or("<absent>");
        EXPECT_EQ(SyncBackendSetting::current(*defaults), c.current) << c.stored.value_or("<absent>");
    }
}

TEST(SyncChoiceTest, CurrentChoiceFromTheSwitchesAndTheBackend) {
    struct Case {
        std::optional<bool> account;
        std::optional<bool> cloud;
        std::optional<std::string> backend;
        SyncChoice expected;
    };
    // One switch alone decides the choice, and the backend text is ignored: account off with cloud
    // on is iCloud even beside "multipeer". With both on the text breaks the tie, and only the
    // exact "iCloud" wins over account. An absent switch counts as off.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, SyncChoice::off},
        {false, false, "iCloud", SyncChoice::off},
        {false, true, std::nullopt, SyncChoice::iCloud},
        {false, true, "account", SyncChoice::iCloud},
        {false, true, "multipeer", SyncChoice::iCloud},
        {true, false, "iCloud", SyncChoice::account},
        {true, std::nullopt, std::nullopt, SyncChoice::account},
        {true, true, std::nullopt, SyncChoice::account},
        {true, true, "iCloud", SyncChoice::iCloud},
        {true, true, "multipeer", SyncChoice::account},
        {true, true, "ICLOUD", SyncChoice::account},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto defaults = defaultsWith(c.account, c.cloud, c.backend);
        EXPECT_EQ(currentSyncChoice(*defaults), c.expected) << "case " << i;
    }
}

TEST(SyncChoiceTest, ApplyingAChoiceStoresItAndPostsOneChange) {
    struct Case {
        SyncChoice choice;
        std::optional<std::string> backendBefore;
        bool account;
        bool cloud;
        std::optional<std::string> backendAfter;
    };
    const std::vector<Case> cases = {
        {SyncChoice::account, "iCloud", true, false, "account"},
        {SyncChoice::iCloud, "multipeer", false, true, "iCloud"},
        // Off keeps the backend text: code that reads the backend alone still sees it.
        {SyncChoice::off, "iCloud", false, false, "iCloud"},
        {SyncChoice::off, std::nullopt, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // Both switches start on, so each row shows that applying a choice also turns off what it
        // does not use.
        const auto defaults = defaultsWith(true, true, c.backendBefore);
        SyncStatusRoad road;
        std::vector<std::string> posted;
        // The callback runs on a backend change and reads the defaults at that moment. A change
        // announced before the last write would show a mix of the old and new settings here.
        const testing::SyncStatusRecorder recorder(road, [&] {
            posted.push_back("backend changed");
            // The stored choice is complete by the time the change is told.
            EXPECT_EQ(currentSyncChoice(*defaults), c.choice);
        });
        applySyncChoice(c.choice, *defaults, road);
        // The raw stored value is compared, so an off switch has to be written as false; removing
        // the key would fail.
        EXPECT_EQ(defaults->objectForKey(SyncChoiceKeys::accountSyncEnabled), DefaultsValue(c.account));
        EXPECT_EQ(defaults->objectForKey(SyncChoiceKeys::iCloudSyncEnabled), DefaultsValue(c.cloud));
        EXPECT_EQ(defaults->stringForKey(SyncChoiceKeys::backend), c.backendAfter);
        // Several keys may be written, but listeners must hear of one change only, also when the
        // choice is off.
        EXPECT_EQ(posted, std::vector<std::string>{"backend changed"});
    }
}

TEST(SyncChoiceTest, DisabledReasons) {
    using Phase = SyncChoiceAccountPhase;
    struct Case {
        SyncChoice choice;
        Phase phase;
        bool adminAllows;
        std::optional<std::string> expected;
    };
    const std::string unlock = "Unlock your account above to turn this on.";
    const std::string signIn = "Sign in to your Velmora account above to turn this on.";
    const std::string admin = "Turned off by your organization's admin policy.";
    // The order of the checks decides the text. iCloud gives its own reason whatever the phase or
    // the administrator says, and off is available even when signed out and disallowed. For
    // account the administrator comes first and then the phase: locked with permission asks for an
    // unlock, locked without it names the policy. A nullopt means that the choice can be picked.
    const std::vector<Case> cases = {
        {SyncChoice::iCloud, Phase::unlocked, true, "iCloud sync has been removed."},
        {SyncChoice::iCloud, Phase::locked, false, "iCloud sync has been removed."},
        {SyncChoice::off, Phase::signedOut, false, std::nullopt},
        // The administrator's word comes before the account's state.
        {SyncChoice::account, Phase::locked, false, admin},
        {SyncChoice::account, Phase::unlocked, false, admin},
        {SyncChoice::account, Phase::locked, true, unlock},
        {SyncChoice::account, Phase::needsVaultKey, true, unlock},
        {SyncChoice::account, Phase::needsMasterPassword, true, "Create your master password above to turn this on."},
        {SyncChoice::account, Phase::signedOut, true, signIn},
        {SyncChoice::account, Phase::working, true, signIn},
        {SyncChoice::account, Phase::recoveryRequest, true, signIn},
        {SyncChoice::account, Phase::recoveryRedeem, true, signIn},
        {SyncChoice::account, Phase::unlocked, true, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(syncChoiceDisabledReason(c.choice, c.phase, c.adminAllows), c.expected) << "case " << i;
    }
}

} // namespace
} // namespace velmora
