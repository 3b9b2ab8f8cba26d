// The desktop's check that a window has come to rest, which the road tests wait on before they
// read a window off the screen or take its picture. A focused field's caret blinks for as long as the window is up;
// on a loaded machine the looks come further apart than the caret stays on or off, and a check
// that took the blink for a change would never see the window at rest. Anything else that
// changes still keeps it from settling.

#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/VelmoraProcess.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// A 60×100 picture of one grey, four bytes a pixel, with the rectangles given painted white.
struct Stroke {
    int x, y, width, height;
};
PrivateDesktop::Picture greyPictureWith(const std::vector<Stroke>& strokes) {
    PrivateDesktop::Picture picture{std::vector<char>(60 * 100 * 4, static_cast<char>(0x80)), 60, 100, 60 * 4, 4};
    for (const auto& stroke : strokes) {
        for (int y = stroke.y; y < stroke.y + stroke.height; ++y) {
            for (int x = stroke.x; x < stroke.x + stroke.width; ++x) {
                for (int byte = 0; byte < 4; ++byte) picture.pixels[(y * 60 + x) * 4 + byte] = static_cast<char>(0xff);
            }
        }
    }
    return picture;
}

TEST(ScreenSettlesTest, OnlyACaretsBlinkCountsAsNoChange) {
    const auto plain = greyPictureWith({});
    struct Case {
        const char* what;
        PrivateDesktop::Picture later;
        bool same;
    };
    const std::vector<Case> cases = {
        {"the same picture", greyPictureWith({}), true},
        {"a caret, one pixel wide and a line tall, shown", greyPictureWith({{20, 10, 1, 16}}), true},
        {"a caret drawn two pixels wide (a scaled screen)", greyPictureWith({{20, 10, 2, 20}}), true},
        {"a letter drawn beside the caret", greyPictureWith({{20, 10, 7, 12}}), false},
        {"two thin strokes far apart", greyPictureWith({{5, 10, 1, 14}, {50, 10, 1, 14}}), false},
        {"an upright line taller than a line of text", greyPictureWith({{30, 0, 1, 100}}), false},
        {"a picture of another size", PrivateDesktop::Picture{std::vector<char>(30 * 100 * 4), 30, 100, 30 * 4, 4}, false},
        {"nothing could be read", PrivateDesktop::Picture{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrivateDesktop::sameButForACaret(plain, c.later), c.same) << c.what;
    }
}

// A window of another application with its field focused, its caret blinking: it settles with
// the looks 50 ms apart as on a quiet machine, and with them 300 ms apart, as a loaded machine
// takes for each picture of a window (over half a second for three looks, longer than the caret
// stays on or off).
TEST(ScreenSettlesTest, AWindowWithAFocusedFieldSettlesHoweverSlowTheLooks) {
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    PrivateDesktop desktop;
    VelmoraProcess window(VELMORA_PASTE_TARGET_WINDOW, {{"DISPLAY", desktop.name()}});
    ASSERT_TRUE(window.waitForLine("focused ", 20s)) << window.output();
    // The window says its id with the focus.
    const std::string focused = window.output().substr(window.output().find("focused ") + 8);
    const auto area = windowArea(desktop.display(), std::stoul(focused));
    ASSERT_TRUE(area.has_value()) << window.output();
    for (const auto every : {50ms, 300ms}) {
        EXPECT_TRUE(desktop.screenSettles(*area, 15s, every)) << "looks " << every.count() << " ms apart";
    }
}

// The window in front is looked for afresh at each look: asked for before the window is up (as
// when a window manager hands the focus on through none, or names a window that is going away),
// the wait settles on the window that comes.
TEST(ScreenSettlesTest, TheWindowInFrontIsLookedForAfreshAtEachLook) {
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    PrivateDesktop desktop;
    ASSERT_EQ(desktop.activeWindow(), 0u);
    VelmoraProcess window(VELMORA_PASTE_TARGET_WINDOW, {{"DISPLAY", desktop.name()}});
    EXPECT_TRUE(desktop.activeWindowSettles(20s));
    EXPECT_EQ(desktop.activeWindowTitle(), "Paste target") << window.output();
}

} // namespace
} // namespace velmora::testing
