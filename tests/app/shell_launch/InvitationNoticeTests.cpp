#include "app/shell/launch/NearbySelfTestReport.hpp"
#include "app/shell/links/InvitationLinkNotice.hpp"
#include "tests/app/shell_launch/DelegateFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::testing {
namespace {

using ::testing::ElementsAre;

// Shared pinboards are off in this build: an invitation link, well formed or not,
// is answered with one notice per delivery, and a malformed one leaves a log line.
// The token never reaches the log.
TEST_F(AppDelegateTest, AnInvitationLinkTellsOnceThatSharedPinboardsAreNotAvailable) {
    launch();
    host.hasSettingsWindow = true;
    const std::string token(43, 'k');
    delegate().openURLs({"velmora://invitation?token=" + token, "velmora://invitation?token=" + token + "x",
                         "VELMORA://Invitation/?token=short"});
    const auto notices = since("--");
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "host.notice:Shared pinboards aren't available"), 1)
        << ::testing::PrintToString(notices);
    EXPECT_THAT(host.noticeMessages,
                ElementsAre("This build of Velmora has no shared pinboards, so it can't open pinboard invitations."));
    EXPECT_TRUE(logged("Invitation deep link received \u2014 collaboration is disabled in this build"));
    EXPECT_EQ(std::count(logs.begin(), logs.end(),
                         "info: Invitation deep link ignored \u2014 its token is missing or malformed"),
              1);
    for (const auto& line : logs) EXPECT_EQ(line.find("kkkk"), std::string::npos) << line;

    // A malformed link alone is told too; a link of another route is not an invitation.
    journal.push_back("--");
    logs.clear();
    delegate().openURLs({"velmora://invitation"});
    EXPECT_THAT(host.noticeMessages.size(), 2u);
    EXPECT_TRUE(logged("Invitation deep link ignored \u2014 its token is missing or malformed"));
    delegate().openURLs({"velmora://confirmed", "velmora://invitations?token=" + token});
    EXPECT_EQ(host.noticeMessages.size(), 2u);
}

TEST(InvitationLinkNoticeTest, WithSharedPinboardsOnOnlyAMalformedLinkIsCounted) {
    const std::string token(43, 'k');
    EXPECT_EQ(InvitationLinkNotice::read({"velmora://invitation?token=" + token, "velmora://invitation?x=1"}, true),
              (InvitationLinkNotice::Reading{false, 1}));
    EXPECT_EQ(InvitationLinkNotice::read({"https://invitation?token=" + token}, false),
              (InvitationLinkNotice::Reading{false, 0}));
}

// The alert a person sees after the nearby self test is titled in words; the
// verdict line on standard output stays for scripts.
TEST(NearbySelfTestReportTest, TheAlertIsTitledInWordsAndTheOutputKeepsItsVerdictLine) {
    const MultipeerLoopbackSelfTest::Outcome failed{false, "nearby discovery is not available", 1.34};
    const auto alert = NearbySelfTestReport::alert(failed);
    EXPECT_EQ(alert.title, "Nearby sync self test failed");
    EXPECT_EQ(alert.style, ModalAlert::Style::warning);
    EXPECT_EQ(alert.informativeText, "nearby discovery is not available\n\nElapsed: 1.3s");
    EXPECT_THAT(alert.buttons, ElementsAre("Quit"));
    EXPECT_EQ(NearbySelfTestReport::outputText(failed),
              "CLIP-5 Local Sync: FAIL\nnearby discovery is not available\n\nElapsed: 1.3s");
    const MultipeerLoopbackSelfTest::Outcome passed{true, "round-trip OK (bytes intact)", 3.0};
    EXPECT_EQ(NearbySelfTestReport::alert(passed).title, "Nearby sync self test passed");
    EXPECT_EQ(NearbySelfTestReport::alert(passed).style, ModalAlert::Style::informational);
}

} // namespace
} // namespace velmora::testing
