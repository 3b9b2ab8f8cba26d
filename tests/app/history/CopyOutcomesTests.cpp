/*
 * Feeds copy outcomes to CopyOutcomes and checks what it tells its listener and what it keeps. The
 * fixture's listener writes the notices under test into posts, and told picks them out by name.
 * The tests cover three pieces of state with different lifetimes: the failure in effect, which a
 * saved copy ends; the unseen failure, which lasts until it is acknowledged; and the note of a
 * copy saved during loading, which is gone once taken.
 */
#include "app/history/CopyOutcomeRoad.hpp"
#include "app/history/CopyOutcomes.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// What the tests read of the listener's calls.
constexpr const char* copiesNotSaved = "copiesNotSaved";
// Shares its name with a method of Listener, so code inside that struct has to write velmora:: to
// reach this constant.
constexpr const char* copyFailureAcknowledged = "copyFailureAcknowledged";

// Members are built in the order they are declared, so posts, the listener, the clock and the flag
// must stay above outcomes, which is made from them and destroyed before them.
class CopyOutcomesTest : public ::testing::Test {
protected:
    // Gives the second half of each matching post, in the order told. An acknowledgement carries
    // an empty string, so for that notice only the number of entries says anything.
    std::vector<std::string> told(const char* name) const {
        std::vector<std::string> names;
        for (const auto& posted : posts) {
            if (posted.first == name) names.push_back(posted.second);
        }
        return names;
    }

    // Each notice told, with its failure's raw value when it has one.
    std::vector<std::pair<std::string, std::string>> posts;
    struct Listener final : CopyOutcomeListener {
        explicit Listener(std::vector<std::pair<std::string, std::string>>& posts) : posts(posts) {}
        // Notices these tests don't look at are dropped, so posts holds only the two kinds that
        // told is asked for.
        void copyOutcomeRecorded(const CopyOutcomeRecord&) override {}
        void copyFailureAcknowledged() override { posts.emplace_back(velmora::copyFailureAcknowledged, std::string()); }
        void copiesHeldBack(double) override {}
        void clipboardWriteRefused(const std::string&) override {}
        void clipRestoreUnread(const std::string&) override {}
        void copiesNotSaved(CopyFailure failure) override {
            posts.emplace_back(velmora::copiesNotSaved, std::string(rawValue(failure)));
        }
        std::vector<std::pair<std::string, std::string>>& posts;
    } listener{posts};
    ManualClock clock;
    // Starts as loaded, so a saved copy is noted for the load's end only in a test that turns this
    // off.
    bool historyLoaded = true;
    CopyOutcomes outcomes{{clock, listener, historyLoaded}};
};

// Copies refused one after another (a full disk) are told by one notice as they
// start failing; a saved copy ends the run, and another kind of failure is told
// on its own. The failure holds for the next copy until one is saved.
TEST_F(CopyOutcomesTest, RefusedCopiesAreToldOnceAsTheyStartFailing) {
    using Outcome = CopyOutcome;
    struct Case {
        const char* name;
        std::vector<Outcome> outcomes;
        std::vector<std::string> told;
        std::optional<CopyFailure> inEffect;
    };
    // In the first row the skipped copy sits between two store failures and does not end the run,
    // so three failures still give one notice.
    const std::vector<Case> cases = {
        {"a run of one failure",
         {Outcome::failed(CopyFailure::storeFailed), Outcome::failed(CopyFailure::storeFailed),
          Outcome::skipped(CopySkipRule::password), Outcome::failed(CopyFailure::storeFailed)},
         {"storeFailed"},
         CopyFailure::storeFailed},
        {"a saved copy ends the run",
         {Outcome::failed(CopyFailure::historyWriteFailed), Outcome::saved(false),
          Outcome::failed(CopyFailure::historyWriteFailed)},
         {"historyWriteFailed", "historyWriteFailed"},
         CopyFailure::historyWriteFailed},
        {"another kind is told too",
         {Outcome::failed(CopyFailure::unreadable), Outcome::failed(CopyFailure::storeFailed)},
         {"unreadable", "storeFailed"},
         CopyFailure::storeFailed},
        {"saved last",
         {Outcome::failed(CopyFailure::storeFailed), Outcome::saved(true)},
         {"storeFailed"},
         std::nullopt},
        {"skipped last keeps the failure",
         {Outcome::failed(CopyFailure::storeFailed), Outcome::skipped(CopySkipRule::secret)},
         {"storeFailed"},
         CopyFailure::storeFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one CopyOutcomes, so a saved copy first ends the run the previous row
        // left. Without it "saved last" would fail: the row before ends with storeFailed in
        // effect, and its own storeFailed would count as more of the same run and not be told.
        outcomes.recordCopyOutcome(Outcome::saved(false));
        // Cleared after the saved copy above, so that only what this row causes is compared.
        posts.clear();
        for (const Outcome& outcome : c.outcomes) outcomes.recordCopyOutcome(outcome);
        EXPECT_EQ(told(copiesNotSaved), c.told);
        EXPECT_EQ(outcomes.copyFailureInEffect(), c.inEffect);
    }
}

TEST_F(CopyOutcomesTest, CopyFailuresStayUntilAcknowledged) {
    outcomes.recordCopyOutcome(CopyOutcome::failed(CopyFailure::storeFailed));
    outcomes.recordCopyOutcome(CopyOutcome::failed(CopyFailure::unreadable));
    outcomes.recordCopyOutcome(CopyOutcome::saved(false));
    outcomes.recordCopyOutcome(CopyOutcome::skipped(CopySkipRule::paused));
    // The later failure has replaced the earlier one, and neither the saved nor the skipped copy
    // after it cleared it. This is where it differs from copyFailureInEffect, which a saved copy
    // resets.
    EXPECT_EQ(outcomes.unseenCopyFailure.get(), CopyFailure::unreadable);
    EXPECT_EQ(outcomes.lastCopyOutcome.get()->outcome, CopyOutcome::skipped(CopySkipRule::paused));
    outcomes.acknowledgeCopyFailure();
    // The second call finds nothing left to acknowledge and must not tell the listener again.
    outcomes.acknowledgeCopyFailure();
    EXPECT_FALSE(outcomes.unseenCopyFailure.get());
    EXPECT_EQ(told(copyFailureAcknowledged).size(), 1u);
}

// Only a copy saved while the history is still loading is noted for the load's end
// (which reports it as lost when the index is then left unread), and only once.
TEST_F(CopyOutcomesTest, ACopySavedBeforeTheHistoryIsLoadedIsNotedOnce) {
    struct Case {
        const char* name;
        bool loaded;
        CopyOutcome outcome;
        bool noted;
    };
    const Case cases[] = {
        {"saved while loading", false, CopyOutcome::saved(false), true},
        {"promoted while loading", false, CopyOutcome::saved(true), true},
        {"failed while loading", false, CopyOutcome::failed(CopyFailure::storeFailed), false},
        {"skipped while loading", false, CopyOutcome::skipped(CopySkipRule::paused), false},
        {"saved once loaded", true, CopyOutcome::saved(false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed after outcomes was built, so the flag has to be read through to the fixture's
        // member and not fixed at construction.
        historyLoaded = c.loaded;
        outcomes.recordCopyOutcome(c.outcome);
        // Taking the note also clears it, which keeps the rows apart: a note left by "promoted
        // while loading" would make "failed while loading" fail.
        EXPECT_EQ(outcomes.takeCopyConfirmedBeforeHistoryLoaded(), c.noted);
        EXPECT_FALSE(outcomes.takeCopyConfirmedBeforeHistoryLoaded()) << "taken once";
    }
}

} // namespace
} // namespace velmora
