// Copies whose owner is slow to say what it offers, against the real executable on a desktop of
// the test's own. Every step waits for a line of the application or for the owner's own record.

#include "tests/app/shell_process/BusyX11Owner.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velmora::testing {
namespace {

class BusyOwnerCopyRoadTest : public DesktopProcessTest {};

// An owner that stands still for seconds before it says what it offers (it encodes a picture for
// another reader meanwhile) has its copy kept and told saved; one that never says has its copy
// told as not saved. Neither copy goes by without a word.
TEST_F(BusyOwnerCopyRoadTest, ACopyOfAnOwnerSlowToSayWhatItOffersIsKeptOrToldAsNotSaved) {
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    const std::string text = "Tide tables for the north harbour, spring";
    // Longer than a read's wait for an answer, within a picture's.
    auto busy = std::make_unique<BusyX11Owner>(desktop->name(), text, 4s);
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 40s)) << app->timedOutput();
    EXPECT_EQ(busy->targetsAsked(), 1) << app->timedOutput();
    const std::string output = app->output();
    EXPECT_NE(output.find("Copy outcome: saved"), std::string::npos) << app->timedOutput();
    EXPECT_NE(output.find("Found text: " + std::to_string(text.size()) + " bytes"), std::string::npos)
        << app->timedOutput();

    // The next copy's owner takes the clipboard from the first, and never says what it offers.
    BusyX11Owner hung(desktop->name(), "never offered", std::nullopt);
    busy.reset();
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 60s, 2)) << app->timedOutput();
    const std::string after = app->output().substr(output.size());
    EXPECT_NE(after.find("Copy outcome: not saved (unreadable)"), std::string::npos) << app->timedOutput();
    EXPECT_NE(after.find("did not say what it offers in time"), std::string::npos) << app->timedOutput();
    EXPECT_TRUE(quit(*app)) << app->timedOutput();
}

} // namespace
} // namespace velmora::testing
