/*
 * Pins the two texts that SyncIssueSummary makes of item issues: one line that sums up a whole
 * pass, and a short caption for a single row. The summary groups the issues by kind, counts each
 * group, chooses singular or plural wording and joins the groups with semicolons. Whole strings
 * are compared, so the order of groups, the counts and the size units are all fixed here.
 */
#include "app/sync/SyncIssueSummary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using Reason = SyncItemIssue::Reason;

// The id is the same for each issue, yet two pushFailed issues read as "2 items": the summary
// counts issues, not distinct ids.
SyncItemIssue summaryIssue(Reason reason) { return {"id", std::move(reason)}; }

TEST(SyncIssueSummaryTest, SummaryTexts) {
    // A binary megabyte. The summary works in this unit and shows 262'144'000 bytes (250 *
    // 1'048'576) as 250 MB, while rowCaption shows the same number as 262.1 MB.
    const std::int64_t mb = 1'048'576;
    struct Case {
        std::vector<SyncItemIssue> issues;
        std::string text;
    };
    // The order of the groups is the summary's own: the row that begins with
    // heldBackAfterLongAbsence still names it last. Oversized and rejectedByTransport share one
    // group, and with limits of 100 MB and 250 MB the text names 250 MB.
    const std::vector<Case> cases = {
        {{}, ""},
        {{summaryIssue(Reason::oversized(300 * mb, 262'144'000)), summaryIssue(Reason::pushFailed("a")),
          summaryIssue(Reason::pushFailed("b"))},
         "1 item is too large to sync (over 250 MB); 2 items couldn't be uploaded. Everything else synced."},
        {{summaryIssue(Reason::oversized(1, 100 * mb)), summaryIssue(Reason::rejectedByTransport(250 * mb))},
         "2 items are too large to sync (over 250 MB). Everything else synced."},
        {{summaryIssue(Reason::heldBackAfterLongAbsence()), summaryIssue(Reason::remoteUnreadable("x")),
          summaryIssue(Reason::undecryptableLocal()), summaryIssue(Reason::inboundApplyFailed("x")),
          summaryIssue(Reason::inboundApplyFailed("y"))},
         "1 item can't be read on this computer; 2 damaged items from another device were skipped; 1 synced item "
         "couldn't be read; 1 older item wasn't synced because this computer was away too long to know whether it "
         "was deleted on another computer. Everything else synced."},
        {{summaryIssue(Reason::heldBackAfterLongAbsence()), summaryIssue(Reason::heldBackAfterLongAbsence()),
          summaryIssue(Reason::undecryptableLocal()), summaryIssue(Reason::undecryptableLocal()),
          summaryIssue(Reason::remoteUnreadable("x")), summaryIssue(Reason::remoteUnreadable("x"))},
         "2 items can't be read on this computer; 2 synced items couldn't be read; 2 older items weren't synced "
         "because this computer was away too long to know whether they were deleted on another computer. "
         "Everything else synced."},
        {{summaryIssue(Reason::inboundApplyFailed("x")), summaryIssue(Reason::pushFailed("x"))},
         "1 damaged item from another device was skipped; 1 item couldn't be uploaded. Everything else synced."},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(SyncIssueSummary::text(testCase.issues), testCase.text);
    }
}

TEST(SyncIssueSummaryTest, RowCaptions) {
    // Sizes are in decimal units with at most one decimal here: 300'000'000 bytes read as 300 MB.
    // The text handed to inboundApplyFailed, pushFailed or remoteUnreadable does not show up in
    // the caption.
    const std::vector<std::pair<Reason, std::string>> cases = {
        {Reason::oversized(300'000'000, 262'144'000), "Too large to sync \u2014 300 MB (limit 262.1 MB)"},
        {Reason::rejectedByTransport(5'000'000), "Too large to sync (limit 5 MB)"},
        {Reason::inboundApplyFailed("x"), "Damaged data from another device was skipped"},
        {Reason::pushFailed("x"), "Couldn't be uploaded"},
        {Reason::remoteUnreadable("x"), "Synced item couldn't be read"},
        {Reason::undecryptableLocal(), "Can't be read on this computer, so it can't sync"},
        {Reason::heldBackAfterLongAbsence(),
         "Not synced \u2014 it may have been deleted on another computer while this one was away"},
    };
    for (const auto& [reason, caption] : cases) {
        EXPECT_EQ(SyncIssueSummary::rowCaption(reason), caption);
    }
}

} // namespace
} // namespace velmora
