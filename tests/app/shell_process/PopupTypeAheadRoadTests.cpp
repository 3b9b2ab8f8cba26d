// Typing at once after the show-history shortcut, against the real executable on a display of the
// test's own with a window manager: the keys pressed before the window manager has given the
// popup the keyboard belong to the popup's search, not to the window the person came from.
// Every step waits for a line of the application or for the window in front.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora::testing {
namespace {

const std::string typeAheadFrontWindow = VELMORA_PASTE_TARGET_WINDOW;

class PopupTypeAheadRoadTest : public DesktopProcessTest {
protected:
    // The first "Popup list shows" line after the `nth` line holding `line`, once there is one.
    std::optional<std::string> listShownAfter(const std::string& line, std::size_t nth) {
        const std::string output = app->output();
        std::size_t at = 0;
        for (std::size_t seen = 0; seen < nth; ++seen) {
            at = output.find(line, at);
            if (at == std::string::npos) return std::nullopt;
            at += line.size();
        }
        const auto listed = output.find("Popup list shows", at);
        const auto end = listed == std::string::npos ? listed : output.find('\n', listed);
        if (end == std::string::npos) return std::nullopt;
        return output.substr(listed, end - listed);
    }

};

// Ten quick openings, each with a word typed straight after the shortcut, as fast as the server
// takes keys: the search holds the whole word every time (the list then shows the one clip that
// has it, not the one with its letters reversed), and the window behind gets none of it.
TEST_F(PopupTypeAheadRoadTest, AWordTypedRightAfterTheShortcutGoesWholeIntoTheSearch) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(copyText("Quartz clock receipt")) << app->output();
    ASSERT_TRUE(copyText("ztrauq mirror image")) << app->output();
    ASSERT_TRUE(copyText("Lantern festival tickets")) << app->output();

    VelmoraProcess front(typeAheadFrontWindow, {{"DISPLAY", desktop->name()}});
    ASSERT_TRUE(front.waitForLine("focused ", 20s)) << front.output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; })) << front.output();
    const unsigned long behind = desktop->activeWindow();

    const std::string wholeWord = "Popup search field holds 6 characters";
    const std::string oneClip = "Popup list shows 1 of 3 clips";
    for (int opening = 1; opening <= 10; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        const auto words = app->count(wholeWord);
        const auto hidden = app->count("Popup hidden");
        pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
        typeText(desktop->display(), "quartz");
        ASSERT_TRUE(app->waitForLine(wholeWord, 10s, words + 1))
            << "the search did not get the whole word\n" << app->output() << "\nbehind:\n" << front.output();
        // The first list after the search held all six letters is that word's: one clip when the
        // letters came in order (a letter that overtook another finds none).
        std::optional<std::string> listed;
        ASSERT_TRUE(waitUntil([&] { return (listed = listShownAfter(wholeWord, words + 1)).has_value(); }, 10s))
            << app->output();
        EXPECT_NE(listed->find(oneClip), std::string::npos) << *listed;
        EXPECT_EQ(front.count("text: "), 0u) << "keys went to the window behind\n" << front.output();
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != behind; }, 10s));
        pressChord(desktop->display(), {XK_Escape});
        ASSERT_TRUE(app->waitForLine("Popup hidden", 10s, hidden + 1)) << app->output();
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() == behind; }, 10s))
            << "the keyboard did not come back to the window behind";
    }
    // The keyboard is the window behind's again: what is typed now is its own.
    typeText(desktop->display(), "ok");
    EXPECT_TRUE(front.waitForLine("text: ok", 10s)) << front.output();
}

} // namespace
} // namespace velmora::testing
