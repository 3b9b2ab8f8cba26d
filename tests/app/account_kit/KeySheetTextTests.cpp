// The copy label's timing on the key screens, and the Secret Key help texts.

#include "app/account/AccountCopyFeedback.hpp"
#include "app/account/SecretKeySheetCopy.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace velmora {
namespace key_sheet_text_tests {

using std::chrono::milliseconds;

// The copies come at 0 and 1000 ms. The label is still there at 1199 and gone at 1200. The second
// copy's own end, due at 2200, falls within the last advance and finds no label, so the count of
// changes stays at 3.
TEST(AccountCopyFeedback, OnTheKitEveryCopyEndsItsOwnLabel) {
    ManualExecutor main;
    int changes = 0;
    AccountCopyFeedback feedback(main, AccountCopyFeedback::Reset::eachCopy, [&] { ++changes; });
    feedback.copied(0);
    main.advance(milliseconds(1000));
    feedback.copied(0);
    main.advance(milliseconds(199));
    EXPECT_EQ(feedback.current(), 0);
    main.advance(milliseconds(1)); // 1.2 s after the first copy, though the second was later
    EXPECT_EQ(feedback.current(), std::nullopt);
    main.advance(milliseconds(2000));
    EXPECT_EQ(feedback.current(), std::nullopt);
    EXPECT_EQ(changes, 3); // shown, shown again, gone
}

// The first copy's time would be up at 1200 ms, yet the label of the second, made at 500, is still
// there at 1699 and goes at 1700. The empty callback shows that a listener isn't required.
TEST(AccountCopyFeedback, OnTheRevealSheetOnlyTheLatestCopyCounts) {
    ManualExecutor main;
    AccountCopyFeedback feedback(main, AccountCopyFeedback::Reset::latestCopy, {});
    feedback.copied(0);
    main.advance(milliseconds(500));
    feedback.copied(1); // the other button takes the label at once
    EXPECT_EQ(feedback.current(), 1);
    main.advance(milliseconds(1199));
    EXPECT_EQ(feedback.current(), 1);
    main.advance(milliseconds(1));
    EXPECT_EQ(feedback.current(), std::nullopt);

    // The same button twice: the second copy at 1000 ms moves the end from 1200 to 2200.
    feedback.copied(1);
    main.advance(milliseconds(1000));
    feedback.copied(1);
    main.advance(milliseconds(1000));
    EXPECT_EQ(feedback.current(), 1) << "2 s after the first copy, 1 s after the second";
    main.advance(milliseconds(200));
    EXPECT_EQ(feedback.current(), std::nullopt);
}

// The executor lives outside the block, so it still holds the pending timer when the feedback is
// gone. The one change counted is the copy itself; the late timer must not call back.
TEST(AccountCopyFeedback, ATimerThatOutlivesTheLabelDoesNothing) {
    ManualExecutor main;
    int changes = 0;
    {
        AccountCopyFeedback feedback(main, AccountCopyFeedback::Reset::eachCopy, [&] { ++changes; });
        feedback.copied(0);
    }
    main.advance(milliseconds(2000));
    EXPECT_EQ(changes, 1);
}

TEST(SecretKeySheetCopy, TheHelpNamesOneDeletionPageAndOnlyWhatThisDesktopHas) {
    EXPECT_EQ(SecretKeySheetCopy::deleteAccountURL(), "https://velmora.app/delete-account/");
    EXPECT_EQ(SecretKeySheetCopy::deleteAccountLinkTitle(), "Open velmora.app/delete-account/ \u2197");
    const auto sections = SecretKeySheetCopy::helpSections();
    ASSERT_FALSE(sections.empty());
    EXPECT_NE(sections.back().second.find(" velmora.app/delete-account/ with a code sent to your email"), std::string::npos);
    for (const auto& [heading, body] : sections) {
        // The search is case-sensitive, so "machine" passes but a word starting with "Mac" fails.
        for (const char* absent : {"iCloud", "Touch ID", "Mac"}) {
            EXPECT_EQ((heading + body).find(absent), std::string::npos) << heading << " names " << absent;
        }
    }
}

} // namespace key_sheet_text_tests
} // namespace velmora
