/*
 * Exercises SyncStatusStore, which turns the phase events of sync passes into a state, a delayed
 * display state, a list of item issues and a request to the user. Events enter through apply
 * together with their backend, which becomes the owner of what the store shows. A manual clock and
 * executor drive the time, so the reveal delay of 500 ms and the timestamps can be checked
 * exactly. The fixture collects the fault onsets that the store reports through its callback. The
 * tests of faultOnsetEntering, statusText and systemImage call these static functions without a
 * store.
 */
#include "app/sync/SyncChoice.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "app/sync/SyncFaultOnset.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using State = SyncStatusStore::State;

// The reason is the same for each of these issues, so two of them differ by id alone.
SyncItemIssue pushIssue(std::string id) { return {std::move(id), SyncItemIssue::Reason::pushFailed("timeout")}; }

// An upgrade demand has no state case of its own: a failed or halted state that carries this text
// counts as one. Taking the text from the error itself keeps the tests in step with its wording.
std::string upgradeText() { return SyncTransportError::clientUpgradeRequired().what(); }

class SyncStatusStoreTest : public ::testing::Test {
protected:
    Date now() const { return Date::fromTimePoint(clock.wallNow()); }
    void applyAccount(const SyncPhaseEvent& event) { store.apply(event, SyncBackend::account); }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the clock is there before main, and all that store is given, including the
    // vector its callback writes to, exists before it and is destroyed after it.
    ManualClock clock;
    ManualExecutor main{clock};
    // Account sync starts switched on. With the switch off, the store asks nothing of the user on
    // behalf of the account backend, and the tests of attention would find nothing.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory({{SyncChoiceKeys::accountSyncEnabled, true}});
    std::vector<SyncFaultOnset> onsets;
    SyncStatusStore store{main, clock, *defaults, 500ms,
                          [this](const SyncFaultOnset& measurement) { onsets.push_back(measurement); }};
};

// Each row is applied to a store that already holds one issue, so the test shows what the event
// does to the old list as well as which state it gives.
TEST_F(SyncStatusStoreTest, EachEventGivesItsStateAndKeepsOrEmptiesTheIssues) {
    struct Case {
        const char* name;
        SyncPhaseEvent event;
        State expected;
        bool issuesKept;
    };
    const Date until = Date(800'000'000);
    // A clean success and a disabled pass empty the list; the other six events keep it. The date
    // in State::synced is filled in by the loop, because the time of the event is known only after
    // the row's clock has moved.
    const std::vector<Case> cases = {
        {"succeeded", SyncPhaseEvent::succeeded({}), State::synced(Date()), false},
        {"failed", SyncPhaseEvent::failed("Server unreachable"), State::failed("Server unreachable"), true},
        {"backing off", SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::backingOff(until)),
         State::backingOff(until), true},
        {"halted", SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::halted("Quota")), State::halted("Quota"), true},
        {"disabled", SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::disabled()), State::idle(), false},
        {"not signed in", SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::notSignedIn()), State::signedOut(), true},
        {"locked", SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::locked()), State::locked(), true},
        {"syncing", SyncPhaseEvent::syncing(), State::syncing(), true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each row has its own clock, executor and store, so no state passes from one row to the
        // next. The defaults are shared, but nothing here writes to them.
        ManualClock caseClock;
        ManualExecutor caseMain{caseClock};
        SyncStatusStore caseStore(caseMain, caseClock, *defaults, 500ms, [](const SyncFaultOnset&) {});
        caseStore.apply(SyncPhaseEvent::succeededWithSkipped("1 item couldn't be uploaded", {pushIssue("a")}),
                        SyncBackend::account);
        // Puts ten seconds between the two events, so a store that kept the time of the first
        // success would be noticed in the "succeeded" row.
        caseClock.advance(10s);
        caseStore.apply(testCase.event, SyncBackend::account);

        State expected = testCase.expected;
        // Only an expected Synced state gets the time; for the other cases get_if returns null and
        // the row's state is compared as it stands.
        if (auto* synced = std::get_if<State::Synced>(&expected.value))
            synced->at = Date::fromTimePoint(caseClock.wallNow());
        EXPECT_EQ(caseStore.state.get(), expected);
        EXPECT_EQ(caseStore.itemIssues.get().size(), testCase.issuesKept ? 1u : 0u);
    }
}

TEST_F(SyncStatusStoreTest, SucceededWithSkippedReplacesTheIssuesAndAnotherBackendEmptiesThemFirst) {
    applyAccount(SyncPhaseEvent::succeededWithSkipped("two", {pushIssue("a"), pushIssue("b")}));
    // The clock has not moved since the event, so now() is still the time the store stamped on it.
    EXPECT_EQ(store.state.get(), State::syncedWithSkipped(now(), "two"));
    EXPECT_EQ(store.itemIssues.get().size(), 2u);
    EXPECT_EQ(store.owner.get(), SyncBackend::account);

    // The first event of the peer backend forgets the account's issues, even a kept-issues event.
    store.apply(SyncPhaseEvent::failed("down"), SyncBackend::multipeer);
    EXPECT_EQ(store.owner.get(), SyncBackend::multipeer);
    EXPECT_TRUE(store.itemIssues.get().empty());
}

TEST_F(SyncStatusStoreTest, APassEndingWithinTheRevealDelayNeverShowsSyncing) {
    // Gives displayState an earlier state to hold on to while the reveal of syncing is pending.
    applyAccount(SyncPhaseEvent::failed("down"));
    applyAccount(SyncPhaseEvent::syncing());
    EXPECT_EQ(store.state.get(), State::syncing());
    // One millisecond short of the delay. The state has changed at once, while displayState still
    // shows the failure.
    main.advance(499ms);
    EXPECT_EQ(store.displayState.get(), State::failed("down"));
    // The end of the pass reaches displayState without a delay of its own, and it must also cancel
    // the pending reveal: otherwise "syncing" would appear 1 ms later, after the pass is over.
    applyAccount(SyncPhaseEvent::succeeded({}));
    // Taken before the next advance, because moving main also moves the clock that now() reads.
    const State synced = State::synced(now());
    EXPECT_EQ(store.displayState.get(), synced);
    main.advance(5s); // the cancelled reveal does not come back
    EXPECT_EQ(store.displayState.get(), synced);
}

TEST_F(SyncStatusStoreTest, APassRunningPastTheRevealDelayShowsSyncing) {
    applyAccount(SyncPhaseEvent::syncing());
    // The delay is inclusive: at exactly 500 ms the reveal has happened.
    main.advance(500ms);
    EXPECT_EQ(store.displayState.get(), State::syncing());
    applyAccount(SyncPhaseEvent::succeeded({}));
    EXPECT_EQ(store.displayState.get(), State::synced(now()));
}

TEST_F(SyncStatusStoreTest, AnEqualStateChangesNothingAndReportsNoSecondFaultOnset) {
    applyAccount(SyncPhaseEvent::failed("down"));
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(onsets.size(), 1u);
    EXPECT_EQ(onsets[0].kind, SyncFaultOnset::Kind::syncFailed);
    applyAccount(SyncPhaseEvent::failed("down"));
    EXPECT_EQ(onsets.size(), 1u);
    // Failed after halted with the same text is a different case: a new onset.
    applyAccount(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::halted("down")));
    applyAccount(SyncPhaseEvent::failed("down"));
    // The count so far: one for the first failure, none for its repeat, one for the halt and one
    // for the return to failed, which makes three.
    ASSERT_EQ(onsets.size(), 3u);
    EXPECT_EQ(onsets[1].kind, SyncFaultOnset::Kind::syncHalted);
    EXPECT_EQ(onsets[2].kind, SyncFaultOnset::Kind::syncFailed);
    // A failure with another text is the same case: no onset.
    applyAccount(SyncPhaseEvent::failed("other"));
    EXPECT_EQ(onsets.size(), 3u);
}

TEST(SyncFaultOnsetTest, OnlyEnteringAFaultCaseFromAnotherCaseYieldsOne) {
    struct Case {
        State entering;
        State from;
        std::optional<SyncFaultOnset::Kind> expected;
    };
    // The cases of the two states decide, not their contents: skipped items with another date and
    // text, entered from skipped items, yield nothing. Locked is no fault case, and neither is a
    // recovery from failed to synced.
    const std::vector<Case> cases = {
        {State::syncedWithSkipped(Date(1), "x"), State::synced(Date(1)), SyncFaultOnset::Kind::syncSkippedItems},
        {State::syncedWithSkipped(Date(2), "y"), State::syncedWithSkipped(Date(1), "x"), std::nullopt},
        {State::failed("a"), State::syncing(), SyncFaultOnset::Kind::syncFailed},
        {State::halted("a"), State::failed("a"), SyncFaultOnset::Kind::syncHalted},
        {State::locked(), State::synced(Date(1)), std::nullopt},
        {State::synced(Date(1)), State::failed("a"), std::nullopt},
    };
    for (const auto& testCase : cases) {
        const auto measurement = SyncStatusStore::faultOnsetEntering(testCase.entering, testCase.from);
        EXPECT_EQ(measurement.has_value(), testCase.expected.has_value());
        // Both must hold a value before they are dereferenced. A row where only one does has
        // already failed on the line before.
        if (measurement && testCase.expected) {
            EXPECT_EQ(measurement->kind, *testCase.expected);
        }
    }
}

TEST_F(SyncStatusStoreTest, RemovingIssuesRewordsAndFinallyClearsTheSkippedState) {
    // The list has three issues for two ids, since "a" occurs twice. Removing "a" must therefore
    // take out two entries.
    applyAccount(SyncPhaseEvent::succeededWithSkipped("2 items couldn't be uploaded. Everything else synced.",
                                                      {pushIssue("a"), pushIssue("b"), pushIssue("a")}));
    const Date at = now();
    // Lets a minute pass, so a store that stamped the present time on the reworded or cleared
    // state would be caught. Both must keep the time at which the pass ended.
    clock.advance(1min);

    // An id without an issue leaves the list as it was.
    store.removeIssue("missing");
    EXPECT_EQ(store.itemIssues.get().size(), 3u);

    // The text is made anew from what is left: one pushFailed issue gives the singular "1 item
    // couldn't be uploaded".
    store.removeIssue("a");
    EXPECT_EQ(store.itemIssues.get(), std::vector<SyncItemIssue>{pushIssue("b")});
    const State reworded = State::syncedWithSkipped(at, "1 item couldn't be uploaded. Everything else synced.");
    EXPECT_EQ(store.state.get(), reworded);
    EXPECT_EQ(store.displayState.get(), reworded);

    // With the last issue gone the state changes its case, from synced with skipped items to
    // plainly synced, still at the old time.
    store.removeIssue("b");
    EXPECT_EQ(store.state.get(), State::synced(at));
    EXPECT_EQ(store.displayState.get(), State::synced(at));
    EXPECT_TRUE(onsets.size() == 1u); // only the first skipped state was an onset
}

TEST_F(SyncStatusStoreTest, IssueReasonIsTheFirstIssueOfTheItem) {
    applyAccount(SyncPhaseEvent::succeededWithSkipped(
        "x", {{"a", SyncItemIssue::Reason::undecryptableLocal()}, pushIssue("a")}));
    // The two issues of "a" have different reasons, so the answer shows which one was taken.
    EXPECT_EQ(store.issueReason("a"), SyncItemIssue::Reason::undecryptableLocal());
    EXPECT_EQ(store.issueReason("b"), std::nullopt);
}

TEST_F(SyncStatusStoreTest, AccountActionsAndAttentionFollowTheOwnerAndTheSwitch) {
    applyAccount(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::locked()));
    EXPECT_EQ(store.accountAction(), SyncStatusStore::AccountAction::unlock);
    EXPECT_EQ(store.attentionReason(), "Velmora Account is locked. Unlock to resume sync.");
    applyAccount(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::notSignedIn()));
    EXPECT_EQ(store.accountAction(), SyncStatusStore::AccountAction::signIn);
    EXPECT_EQ(store.attentionReason(), "Signed out of Velmora Account. Sign in to resume sync.");
    EXPECT_TRUE(store.needsAttention());

    // With account sync switched off, nothing is asked of the user, even for the upgrade text.
    defaults->set(SyncChoiceKeys::accountSyncEnabled, false);
    EXPECT_EQ(store.accountAction(), std::nullopt);
    EXPECT_FALSE(store.needsAttention());
    applyAccount(SyncPhaseEvent::failed(upgradeText()));
    EXPECT_FALSE(store.isClientUpgradeRequired());

    // Under the peer backend the upgrade text alone decides.
    store.apply(SyncPhaseEvent::failed(upgradeText()), SyncBackend::multipeer);
    EXPECT_TRUE(store.isClientUpgradeRequired());
    // Locked asks for an unlock only while the account backend is the owner.
    store.apply(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::locked()), SyncBackend::multipeer);
    EXPECT_EQ(store.accountAction(), std::nullopt);
    EXPECT_FALSE(store.isClientUpgradeRequired());
}

TEST_F(SyncStatusStoreTest, AttentionReasonCountsIssuesAndPrefersFailures) {
    EXPECT_FALSE(store.needsAttention());
    EXPECT_EQ(store.attentionReason(), std::nullopt);
    // The attention text counts the list and does not repeat the "x" that came with the event.
    applyAccount(SyncPhaseEvent::succeededWithSkipped("x", {pushIssue("a"), pushIssue("b"), pushIssue("c")}));
    EXPECT_TRUE(store.needsAttention());
    EXPECT_EQ(store.attentionReason(), "3 items need attention");
    store.removeIssue("a");
    store.removeIssue("b");
    EXPECT_EQ(store.attentionReason(), "1 item needs attention");
    // Issue "c" is still listed, because a failure keeps the issues. The failure's own text wins
    // over "1 item needs attention".
    applyAccount(SyncPhaseEvent::failed("Server unreachable"));
    EXPECT_EQ(store.attentionReason(), "Server unreachable");
    EXPECT_EQ(store.displayDetailText(), "Server unreachable");
    applyAccount(SyncPhaseEvent::failed(""));
    EXPECT_EQ(store.displayDetailText(), std::nullopt);
}

TEST_F(SyncStatusStoreTest, TheLockEdgesAreLogged) {
    std::vector<std::string> lines;
    // The sink is shared by the whole process, so the former one is kept to be put back. The new
    // one holds a reference to lines and must not stay in place after this test.
    auto previous =
        Logger::setSink([&](LogLevel, const std::string&, const std::string& category, const std::string& message) {
            if (category == "Sync") lines.push_back(message);
        });
    // Three events but two lines: the second locked event is no change, so only entering and
    // leaving the locked state are logged.
    applyAccount(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::locked()));
    applyAccount(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::locked()));
    applyAccount(SyncPhaseEvent::syncing());
    // Put back before the comparison, so the sink is restored whether or not the lines match.
    Logger::setSink(previous);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"account sync locked \u2014 passes skip until the Velmora Account is unlocked",
                                        "account sync no longer locked"}));
}

TEST(SyncStatusStoreTextTest, StatusTextsAndSymbols) {
    const Date now(800'000'000);
    struct Case {
        State state;
        std::string text;
        std::string image;
    };
    // A retry time that is now or already past reads as "Retrying shortly", and one 300 seconds
    // ahead as "in 5 minutes". The upgrade text overrides both the wording and the symbol of
    // failed and of halted.
    const std::vector<Case> cases = {
        {State::synced(now), "Synced now", "checkmark.circle.fill"},
        {State::synced(now.addingTimeInterval(-60)), "Synced 1 minute ago", "checkmark.circle.fill"},
        {State::syncedWithSkipped(now.addingTimeInterval(-3 * 3600), "x"), "Synced 3 hours ago",
         "checkmark.circle.fill"},
        {State::failed("down"), "Sync failed", "exclamationmark.triangle.fill"},
        {State::failed(upgradeText()), "Update required", "arrow.up.circle.fill"},
        {State::backingOff(now), "Retrying shortly", "clock.arrow.circlepath"},
        {State::backingOff(now.addingTimeInterval(-5)), "Retrying shortly", "clock.arrow.circlepath"},
        {State::backingOff(now.addingTimeInterval(300)), "Retrying in 5 minutes", "clock.arrow.circlepath"},
        {State::halted("quota"), "Sync paused", "pause.circle.fill"},
        {State::halted(upgradeText()), "Update required", "arrow.up.circle.fill"},
        {State::idle(), "Not syncing", "arrow.triangle.2.circlepath"},
        {State::signedOut(), "Sign in to sync", "person.crop.circle.badge.exclamationmark"},
        {State::locked(), "Unlock to sync", "lock.fill"},
        {State::syncing(), "Syncing\u2026", "arrow.triangle.2.circlepath"},
    };
    for (const auto& testCase : cases) {
        // The time and the locale are arguments, so the result depends neither on the machine's
        // clock nor on its language settings.
        EXPECT_EQ(SyncStatusStore::statusText(testCase.state, now, "en_US"), testCase.text);
        EXPECT_EQ(SyncStatusStore::systemImage(testCase.state), testCase.image);
    }
}

// The locale names a session may give (Qt names the C locale "C"): each has a
// singular for one unit, as the plural rules of English say.
TEST(SyncStatusStoreTextTest, OneUnitIsSingularInEveryEnglishLocaleName) {
    const Date now(800'000'000);
    struct Case {
        double offset;
        std::string text;
    };
    // Offsets are seconds from now, negative for the past. At -150, which is two and a half
    // minutes, the text says 2 minutes, not 3. A full day, -86'400, reads "yesterday" and not "1
    // day ago".
    const std::vector<Case> cases = {
        {-1, "Synced 1 second ago"},    {-2, "Synced 2 seconds ago"}, {-60, "Synced 1 minute ago"},
        {-150, "Synced 2 minutes ago"}, {-3600, "Synced 1 hour ago"}, {-86'400, "Synced yesterday"},
    };
    for (const char* locale : {"en_US", "C", "C.UTF-8", "POSIX", "en_GB.UTF-8"}) {
        for (const auto& testCase : cases) {
            // Five locales times six offsets share one EXPECT, so the trace names the pair that
            // failed.
            SCOPED_TRACE(std::string(locale) + " " + std::to_string(testCase.offset));
            EXPECT_EQ(SyncStatusStore::statusText(State::synced(now.addingTimeInterval(testCase.offset)), now, locale),
                      testCase.text);
        }
    }
    // The singular must hold for the future too, which has its own wording with "in".
    EXPECT_EQ(SyncStatusStore::statusText(State::backingOff(now.addingTimeInterval(60)), now, "C"),
              "Retrying in 1 minute");
}

} // namespace
} // namespace velmora
