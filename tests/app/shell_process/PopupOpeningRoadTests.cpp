// Copies that land while the popup is open, against the real executable on a display of the
// test's own: the highlight stays on the newest clip at the list's top. Every step waits for a
// line of the application.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <fstream>
#include <string>

namespace velmora::testing {
namespace {

class PopupOpeningRoadTest : public DesktopProcessTest {
protected:
    // The popup's last "Popup selection:" line.
    std::string lastSelection() const {
        static const std::string marker = "Popup selection: ";
        const std::string all = app->output();
        const auto at = all.rfind(marker);
        if (at == std::string::npos) return {};
        return all.substr(at + marker.size(), all.find('\n', at) - at - marker.size());
    }

};

// The popup opened while copies are still coming in (a burst still being saved): each lands at
// the top, and the highlight goes with the newest instead of staying on the clip first
// highlighted, which the list then scrolled to, pushing the newest out of view.
TEST_F(PopupOpeningRoadTest, CopiesLandingWhileThePopupIsOpenKeepTheHighlightOnTheNewestClip) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(copyText("Quarterly figures draft")) << app->output();
    ASSERT_TRUE(copyText("Boarding pass for Friday")) << app->output();

    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Popup list shows 2 of 2 clips", 10s)) << app->output();
    ASSERT_TRUE(app->waitForLine("Popup selection: clip 1 of 2", 10s)) << app->output();

    for (int landed = 3; landed <= 8; ++landed) {
        SCOPED_TRACE("clip " + std::to_string(landed));
        ASSERT_TRUE(copyText("Burst copy number " + std::to_string(landed))) << app->output();
        const std::string all = std::to_string(landed) + " of " + std::to_string(landed);
        ASSERT_TRUE(app->waitForLine("Popup list shows " + all + " clips", 10s)) << app->output();
        ASSERT_TRUE(app->waitForLine("Popup selection: clip 1 of " + std::to_string(landed), 10s)) << app->output();
        EXPECT_TRUE(lastSelection().starts_with("clip 1 of ")) << app->output();
    }
    pressChord(desktop->display(), {XK_Escape});
    EXPECT_TRUE(app->waitForLine("Popup hidden", 10s)) << app->output();
}

} // namespace
} // namespace velmora::testing
