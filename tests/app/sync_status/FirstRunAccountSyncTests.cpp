/*
 * Checks what becomes of a wish for account sync, stored at first run, once the state of the
 * account is reported. Each case fills in-memory defaults, calls `fulfil`, and compares its
 * answer, the stored wish, the resulting choice and the number of backend notices. The wish waits
 * while the account is locked or signed out; once unlocked it is settled, whether or not sync was
 * switched on.
 */
#include "app/sync/FirstRunAccountSync.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/sync/SyncStatusRecorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(FirstRunAccountSyncTest, FulfilDecidesWhetherTheWishIsCarriedOutKeptOrCleared) {
    // `cleared` also covers a wish that was never stored, because the flag reads as false in both
    // cases.
    enum class Wish { pending, cleared };
    struct Case {
        const char* name;
        bool wish;
        SyncChoiceAccountPhase phase;
        SyncChoice choiceBefore;
        OnboardingSyncAvailability availability;
        bool switched;
        Wish wishAfter;
        SyncChoice choiceAfter;
        bool nearbyBefore = false; // "sync.backend" names the nearby sync, both switches off
    };
    // The two forbidding cases each turn off one flag of this value: the first for the admin's
    // ban, the second for disabled accounts.
    const OnboardingSyncAvailability allowed{true, true, false};
    const std::vector<Case> cases = {
        {"no wish", false, SyncChoiceAccountPhase::unlocked, SyncChoice::off, allowed, false, Wish::cleared,
         SyncChoice::off},
        {"locked", true, SyncChoiceAccountPhase::locked, SyncChoice::off, allowed, false, Wish::pending,
         SyncChoice::off},
        {"signed out", true, SyncChoiceAccountPhase::signedOut, SyncChoice::off, allowed, false, Wish::pending,
         SyncChoice::off},
        {"sync set up before unlocking", true, SyncChoiceAccountPhase::unlocked, SyncChoice::account, allowed, false,
         Wish::cleared, SyncChoice::account},
        {"admin forbids cloud sync", true, SyncChoiceAccountPhase::unlocked, SyncChoice::off,
         OnboardingSyncAvailability{false, true, false}, false, Wish::cleared, SyncChoice::off},
        {"accounts disabled", true, SyncChoiceAccountPhase::unlocked, SyncChoice::off,
         OnboardingSyncAvailability{true, false, false}, false, Wish::cleared, SyncChoice::off},
        {"everything allowed", true, SyncChoiceAccountPhase::unlocked, SyncChoice::off, allowed, true, Wish::cleared,
         SyncChoice::account},
        // Nearby sync reads as "off" to the two switches, but it was chosen: it is kept.
        {"nearby sync chosen before unlocking", true, SyncChoiceAccountPhase::unlocked, SyncChoice::off, allowed,
         false, Wish::cleared, SyncChoice::off, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto defaults = UserDefaults::makeInMemory();
        SyncStatusRoad center;
        int backendChanges = 0;
        const testing::SyncStatusRecorder recorder(center, [&] { ++backendChanges; });
        // May raise a notice of its own, which is why the counter is reset before `fulfil` runs.
        if (testCase.choiceBefore != SyncChoice::off) applySyncChoice(testCase.choiceBefore, *defaults, center);
        // Written straight to the defaults, leaving the two switches off, so currentSyncChoice
        // still reads it as off.
        if (testCase.nearbyBefore) defaults->set(SyncChoiceKeys::backend, std::string("multipeer"));
        backendChanges = 0;
        if (testCase.wish) defaults->set(FirstRunAccountSync::accountChosenAtFirstRunKey, true);

        const FirstRunAccountSync firstRun{*defaults, center, [&] { return testCase.availability; }};
        EXPECT_EQ(firstRun.fulfil(testCase.phase), testCase.switched);
        EXPECT_EQ(defaults->boolForKey(FirstRunAccountSync::accountChosenAtFirstRunKey),
                  testCase.wishAfter == Wish::pending);
        EXPECT_EQ(currentSyncChoice(*defaults), testCase.choiceAfter);
        // One switch gives exactly one notice, and a case that leaves sync alone gives none.
        EXPECT_EQ(backendChanges, testCase.switched ? 1 : 0);
        if (testCase.nearbyBefore) {
            // The choice alone could not show a loss here, as it reads off either way, so the
            // stored name is compared too.
            EXPECT_EQ(defaults->stringForKey(SyncChoiceKeys::backend), std::optional<std::string>("multipeer"));
        }
        if (testCase.switched) {
            // A second unlock finds the wish settled.
            EXPECT_FALSE(firstRun.fulfil(SyncChoiceAccountPhase::unlocked));
            // Still 1 after the second call: a repeated unlock neither switches again nor sends
            // another notice.
            EXPECT_EQ(backendChanges, 1);
        }
    }
}

} // namespace
} // namespace velmora
