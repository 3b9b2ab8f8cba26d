// An invitation link reaching the running copy the way a browser hands it over, by a second
// launch. Shared pinboards are off in this build: the desktop's notification service is asked once
// per delivery to say so, and a malformed link leaves its line in the log. The token is in neither.

#include "tests/app/shell_process/VelmoraProcessFixture.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

TEST_F(VelmoraProcessTest, AnInvitationLinkIsAnsweredWithOneNoticeAndAMalformedOneIsLogged) {
    VelmoraProcess app(executable, environment());
    ASSERT_TRUE(app.waitForLine("Application initialization complete")) << app.output();
    // What reaches the notification service of the session (nothing answers here).
    VelmoraProcess notices("/usr/bin/dbus-monitor", {},
                           {"--session", "interface='org.freedesktop.Notifications',member='Notify'"});
    ASSERT_TRUE(notices.waitForLine("member=NameLost", 10s)) << notices.output();

    const std::string token(43, 'q');
    VelmoraProcess links(executable, environment(),
                         {"velmora://invitation?token=" + token, "velmora://invitation?token=q"});
    EXPECT_EQ(links.waitForExit(15s), 0) << links.output();
    ASSERT_TRUE(notices.waitForLine("Shared pinboards aren't available", 15s)) << notices.output() << app.output();
    EXPECT_TRUE(notices.waitForLine(
        "This build of Velmora has no shared pinboards, so it can't open pinboard invitations.", 5s))
        << notices.output();
    // The notice has been given and nobody answered it: a second one would be under way by now.
    ASSERT_TRUE(app.waitForLine("No desktop notification service answered", 15s)) << app.output();
    EXPECT_EQ(notices.count("Shared pinboards aren't available"), 1u) << notices.output();
    EXPECT_EQ(app.count("Invitation deep link ignored \u2014 its token is missing or malformed"), 1u) << app.output();
    EXPECT_EQ(app.count("Invitation deep link received \u2014 collaboration is disabled in this build"), 1u);

    // A later link is told again.
    VelmoraProcess again(executable, environment(), {"velmora://invitation?token=" + token});
    EXPECT_EQ(again.waitForExit(15s), 0) << again.output();
    EXPECT_TRUE(notices.waitForLine("Shared pinboards aren't available", 15s, 2)) << notices.output();

    EXPECT_EQ(app.output().find(token), std::string::npos) << app.output();
    EXPECT_EQ(notices.output().find("qqqq"), std::string::npos) << notices.output();
    EXPECT_TRUE(quit(app)) << app.output();
}

} // namespace
} // namespace velmora::testing
