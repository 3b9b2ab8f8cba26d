// The launch on a desktop without a tray whose notification service takes notices and never
// answers them (a desktop's placeholder service): the notice that there is no tray icon reaches
// the service, and the application goes on at once, while that notice is still unanswered.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace velmora::testing {
namespace {

class NotificationServiceRoadTest : public DesktopProcessTest {
protected:
    // A session bus of this test's own, so that the silent service answers for no other test.
    void startPrivateBus() {
        bus = std::make_unique<VelmoraProcess>("/usr/bin/dbus-daemon", std::map<std::string, std::string>{},
                                               std::vector<std::string>{"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus->waitForLine("unix:", 10s)) << bus->output();
        std::istringstream lines(bus->output());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("unix:", 0) == 0) address = line;
        }
        ASSERT_FALSE(address.empty()) << bus->output();
    }

    std::unique_ptr<VelmoraProcess> bus;
    std::string address;
};

TEST_F(NotificationServiceRoadTest, ALaunchBesideANotificationServiceThatNeverAnswersGoesOnAtOnce) {
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(startPrivateBus());
    VelmoraProcess service(VELMORA_SILENT_NOTIFICATIONS, {{"DBUS_SESSION_BUS_ADDRESS", address}});
    ASSERT_TRUE(service.waitForLine("serving", 20s)) << service.output();

    extraEnvironment["DBUS_SESSION_BUS_ADDRESS"] = address;
    extraArguments = {"--testing"};
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(service.waitForLine("Notify: Velmora has no tray icon here", 20s)) << service.output() << app->output();

    // A copy made while the notice waits for its answer is saved: nothing waited for it.
    std::ofstream(data.path() / "copy.txt") << "Ferry times for Saturday";
    copyWithXclip("text/plain", data.path() / "copy.txt", desktop->name());
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s)) << app->output();
    EXPECT_EQ(app->count("No desktop notification service answered"), 0u)
        << "the notice was waited for before the copy was taken\n"
        << app->output();
    EXPECT_EQ(service.count("Notify: "), 1u) << service.output();
    EXPECT_TRUE(quit(*app)) << app->output();
    service.signal(SIGTERM);
    bus->signal(SIGTERM);
}

} // namespace
} // namespace velmora::testing
