// Copies refused by a full disk, against the real executable on a display of the test's own:
// the application keeps its data on a small file system of the test's own, which the test
// fills. Every step waits for a line of the application.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

const std::string refusalFrontWindow = VELMORA_PASTE_TARGET_WINDOW;

class CopyRefusalRoadTest : public DesktopProcessTest {
protected:
    void TearDown() override {
        if (app) {
            EXPECT_TRUE(quit(*app)) << app->output();
        }
        app.reset();
        if (mounted) {
            [[maybe_unused]] const int status = std::system(("umount '" + disk.string() + "'").c_str());
        }
        DesktopProcessTest::TearDown();
    }

    // A 12 MB file system for the application's data; false where this test may not mount one.
    bool mountSmallDisk() {
        disk = data.path() / "disk";
        std::filesystem::create_directories(disk);
        const std::string command = "mount -t tmpfs -o size=12m tmpfs '" + disk.string() + "' >/dev/null 2>&1";
        mounted = std::system(command.c_str()) == 0;
        return mounted;
    }

    // Writes to the small disk until it takes no more.
    void fillDisk() {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::vector<char> block(64 * 1024, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }

    // Copies `text` and waits for the application's outcome of that copy.
    bool copy(const std::string& name, const std::string& text) {
        std::ofstream(data.path() / name) << text;
        const auto before = app->count("Copy outcome:");
        copyWithXclip("text/plain", data.path() / name, desktop->name());
        return app->waitForLine("Copy outcome:", 20s, before + 1);
    }

    // A window with a text field in front, as where the user works; the popup comes over it.
    void openAWindowInFront() {
        front = std::make_unique<VelmoraProcess>(refusalFrontWindow,
                                                 std::map<std::string, std::string>{{"DISPLAY", desktop->name()}});
        ASSERT_TRUE(front->waitForLine("focused ", 20s)) << front->output();
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; })) << front->output();
        frontWindow = desktop->activeWindow();
    }

    // The show-history shortcut, then the banner the popup shows at its top, then Esc.
    std::string bannerOfAShowing() {
        const std::string marker = "Popup banner: ";
        const auto before = app->count(marker);
        const unsigned long behind = frontWindow;
        pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
        if (!app->waitForLine(marker, 10s, before + 1)) return "(no popup)";
        // Esc is the popup's once it has the keyboard.
        if (!waitUntil([&] { return desktop->activeWindow() != 0 && desktop->activeWindow() != behind; }, 10s)) {
            return "(popup not in front)";
        }
        const std::string all = app->output();
        const auto at = all.rfind(marker);
        const std::string shown = all.substr(at + marker.size(), all.find('\n', at) - at - marker.size());
        const auto hidden = app->count("Popup hidden");
        pressChord(desktop->display(), {XK_Escape});
        if (!app->waitForLine("Popup hidden", 10s, hidden + 1)) return "(popup stayed)";
        if (!waitUntil([&] { return desktop->activeWindow() == frontWindow; }, 10s)) return "(no way back)";
        return shown;
    }

    std::filesystem::path disk;
    bool mounted = false;
    std::unique_ptr<VelmoraProcess> front;
    unsigned long frontWindow = 0;
};

// The full disk refuses every copy: the popup names the reason at each showing, also once the
// user has seen it, and the desktop is told once; the first copy saved after space was made
// takes the banner away.
TEST_F(CopyRefusalRoadTest, CopiesRefusedByAFullDiskAreToldInThePopupUntilACopyIsSavedAgain) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    if (!mountSmallDisk()) GTEST_SKIP() << "needs to mount a small file system (root)";
    extraEnvironment["VELMORA_DATA_DIR"] = (disk / "Velmora").string();
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_NO_FATAL_FAILURE(openAWindowInFront());

    ASSERT_TRUE(copy("first.txt", "Invoice number 4471 for December")) << app->output();
    ASSERT_EQ(app->count("Copy outcome: not saved"), 0u) << app->output();
    fillDisk();
    ASSERT_TRUE(copy("second.txt", "Flight booking reference KX29QL")) << app->output();
    ASSERT_TRUE(copy("third.txt", "Meeting moved to Thursday at 10")) << app->output();
    ASSERT_EQ(app->count("Copy outcome: not saved"), 2u) << app->output();
    EXPECT_EQ(app->count("Told the user: Copy not saved"), 1u) << "one notice for the run of refusals\n"
                                                               << app->output();

    const std::string notSaved = "velmora-popup.copy-not-saved-banner";
    EXPECT_EQ(bannerOfAShowing(), notSaved) << app->output();
    EXPECT_EQ(bannerOfAShowing(), notSaved) << "still refused, though already seen\n" << app->output();

    std::filesystem::remove(disk / "filler");
    ASSERT_TRUE(copy("fourth.txt", "Parcel tracking 9RT44")) << app->output();
    EXPECT_EQ(app->count("Copy outcome: not saved"), 2u) << app->output();
    EXPECT_EQ(bannerOfAShowing(), "none") << app->output();
}

} // namespace
} // namespace velmora::testing
