/*
 * Checks how the outcome of a copy becomes what the user sees and hears. One test runs a table of
 * outcomes and switch settings through CopyConfirmation::feedback and compares the whole result.
 * The other reads the two switches from in-memory defaults, then checks the last-copy titles, a
 * failure message, and the text form and equality of the outcomes.
 */
#include "app/history/CopyConfirmation.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(CopyOutcomeTest, FeedbackTable) {
    using Feedback = CopyConfirmation::Feedback;
    struct Case {
        const char* name;
        CopyOutcome outcome;
        bool confirmSaved;
        bool playSound;
        Feedback expected;
    };
    // The row "saved silently" asks for sound and still expects none, because the sound of a saved
    // copy goes with its confirmation. A failure ignores confirmSaved and has its own text, number
    // and sound. Where nothing is shown the number is still 50, and it has to match since the
    // structs are compared whole.
    const std::vector<Case> cases = {
        {"saved with confirmation and sound", CopyOutcome::saved(false), true, true,
         {true, false, "Copy saved", 50, "Tink"}},
        {"saved without sound", CopyOutcome::saved(true), true, false, {true, false, "Copy saved", 50, std::nullopt}},
        {"saved silently", CopyOutcome::saved(false), false, true, {false, false, std::nullopt, 50, std::nullopt}},
        {"failure even without confirmation", CopyOutcome::failed(CopyFailure::rateLimited), false, true,
         {false, true, "Copy not saved: too many copies in a short time", 90, "Basso"}},
        {"skip never gives feedback", CopyOutcome::skipped(CopySkipRule::password), true, true,
         {false, false, std::nullopt, 50, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CopyConfirmation::feedback(c.outcome, c.confirmSaved, c.playSound), c.expected) << c.name;
    }
}

TEST(CopyOutcomeTest, SwitchesAndTexts) {
    // With nothing stored, the confirmation is on and the sound is off.
    auto absent = UserDefaults::makeInMemory();
    EXPECT_TRUE(CopyConfirmation::switches(*absent).confirmSaved);
    EXPECT_FALSE(CopyConfirmation::switches(*absent).playSound);
    // Both stored values are the opposite of the defaults, so a switch that ignored its key would
    // fail here.
    auto stored = UserDefaults::makeInMemory({{"confirmSavedCopies", false}, {"copyFeedbackSound", true}});
    EXPECT_FALSE(CopyConfirmation::switches(*stored).confirmSaved);
    EXPECT_TRUE(CopyConfirmation::switches(*stored).playSound);

    // The locale and time zone are fixed so that the titles don't depend on the machine running
    // the test.
    DateFormatter time(DateFormatter::Style::none, DateFormatter::Style::shortStyle, "en_US", "UTC");
    const Date at = Date::fromTimeIntervalSince1970(0);
    // Whether a saved copy was promoted makes no difference to the title.
    EXPECT_EQ(CopyConfirmation::lastCopyTitle({CopyOutcome::saved(true), at}, time),
              CopyConfirmation::lastCopyTitle({CopyOutcome::saved(false), at}, time));
    // A skip has a title only for some rules: a paused one gives none, a whitespace-only one does.
    EXPECT_EQ(CopyConfirmation::lastCopyTitle({CopyOutcome::skipped(CopySkipRule::paused), at}, time), std::nullopt);
    EXPECT_EQ(CopyConfirmation::lastCopyTitle({CopyOutcome::skipped(CopySkipRule::whitespaceOnly), at}, time),
              "Last copy skipped: it was only spaces or blank lines");
    EXPECT_EQ(CopyConfirmation::lastCopyTitle({CopyOutcome::failed(CopyFailure::historyWriteFailed), at}, time),
              "Last copy wasn't saved: your history couldn't be written to disk");
    EXPECT_EQ(CopyConfirmation::failureMessage(CopyFailure::encryptionKeyUnavailable),
              "Your last copy wasn't saved: Velmora can't access its encryption key");
    EXPECT_EQ(CopyOutcome::saved(true).description(), "saved(promoted: true)");
    EXPECT_EQ(CopyOutcome::failed(CopyFailure::unreadable).description(), "failed(unreadable)");
    EXPECT_EQ(CopyOutcome::skipped(CopySkipRule::dontSaveList).description(), "skipped(dontSaveList)");
    // Two failures are equal only if their reasons match too.
    EXPECT_NE(CopyOutcome::failed(CopyFailure::unreadable), CopyOutcome::failed(CopyFailure::storeFailed));
}

} // namespace
} // namespace velmora
