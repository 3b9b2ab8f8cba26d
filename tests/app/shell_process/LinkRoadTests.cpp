// The link road, end to end against the real executable on a display of the test's own with a
// window manager, on a desktop where no program opens web links (an `xdg-open` that says "no
// method available", as it does with no browser set up): About's "Release Notes" says the link
// could not be opened, and its "Copy Link" puts the whole link on the clipboard as the program's
// own copy, which the history does not keep.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora::testing {
namespace {

std::string linkRoadFileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The title of the window the window manager keeps on top of all others (the last mapped one of
// its stacking list), or empty.
std::string linkRoadTopWindowTitle(Display* display) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False),
                           0, 1024, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long index = count; index-- > 0;) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, windows[index], &attributes) == 0 || attributes.map_state != IsViewable)
                continue;
            title = windowTitle(display, windows[index]);
            break;
        }
        XFree(data);
    }
    return title;
}

class LinkRoadTest : public DesktopProcessTest {};

TEST_F(LinkRoadTest, ReleaseNotesWithNoBrowserSaysSoAndCopyLinkCopiesTheLink) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const VanishedWindowErrorsIgnored vanishedWindows;
    const auto tools = data.path() / "bin";
    const auto asked = data.path() / "xdg-open-asked";
    std::filesystem::create_directories(tools);
    std::ofstream(tools / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << asked.string()
                                      << "'\necho 'xdg-open: no method available for opening' >&2\nexit 3\n";
    std::filesystem::permissions(tools / "xdg-open", std::filesystem::perms::owner_all);
    extraEnvironment["PATH"] = tools.string() + ":" + std::getenv("PATH");

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_NO_FATAL_FAILURE(openSettingsBySearch("release notes", "About"));
    ASSERT_TRUE(focusOn("Release Notes")) << app->output();
    const auto savedBefore = app->count("saved(");
    pressChord(desktop->display(), {XK_space});
    ASSERT_TRUE(activeWindowIs("The link couldn't be opened")) << desktop->activeWindowTitle() << "\n" << app->output();
    EXPECT_EQ(linkRoadFileText(asked), "https://velmora.app/changelog/") << "the link is the opener's one argument";
    EXPECT_TRUE(app->waitForLine("xdg-open could not open the link (exit 3)", 5s)) << app->output();
    keepScreen("road-link-not-opened");

    // "Copy Link" is the alert's default button.
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(activeWindowIs("About")) << desktop->activeWindowTitle() << "\n" << app->output();
    const std::string read = "DISPLAY='" + desktop->name() + "' xclip -o -selection clipboard 2>/dev/null";
    std::string clipboard;
    ASSERT_TRUE(waitUntil([&] {
        clipboard.clear();
        if (FILE* pipe = ::popen(read.c_str(), "r")) {
            char buffer[512];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                clipboard.append(buffer, got);
            ::pclose(pipe);
        }
        return clipboard == "https://velmora.app/changelog/";
    })) << clipboard;
    // Another program's copy after it is kept: the link before it was not.
    const auto outcomes = app->count("Copy outcome:");
    std::ofstream(data.path() / "copy.txt") << "Tide tables for the weekend";
    copyWithXclip("text/plain", data.path() / "copy.txt", desktop->name());
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, outcomes + 1)) << app->output();
    EXPECT_EQ(app->count("saved("), savedBefore + 1) << "the copied link does not enter the history\n" << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

// A link copied in another program opens from the popup's action panel ("Open Link"): the
// desktop's opener is given the link as its one argument, and nothing says it failed.
TEST_F(LinkRoadTest, OpenLinkInThePopupHandsTheClipsLinkToTheDesktopsOpener) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const VanishedWindowErrorsIgnored vanishedWindows;
    const auto tools = data.path() / "bin";
    const auto asked = data.path() / "xdg-open-asked";
    std::filesystem::create_directories(tools);
    std::ofstream(tools / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << asked.string() << "'\nexit 0\n";
    std::filesystem::permissions(tools / "xdg-open", std::filesystem::perms::owner_all);
    extraEnvironment["PATH"] = tools.string() + ":" + std::getenv("PATH");

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    const std::string link = "https://example.org/tide-tables?harbour=north&week=52";
    std::ofstream(data.path() / "copy.txt") << link;
    copyWithXclip("text/plain", data.path() / "copy.txt", desktop->name());
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s)) << app->output();

    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Popup list shows 1 of 1 clips", 10s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; })) << app->output();
    const auto panels = app->count("Action panel shows");
    pressChord(desktop->display(), {XK_Control_L, XK_k});
    ASSERT_TRUE(app->waitForLine("Action panel shows", 10s, panels + 1)) << app->output();
    const std::string words = "open link";
    const std::string filtered = "for " + std::to_string(words.size()) + " typed character(s)";
    const auto before = app->count(filtered);
    typeText(desktop->display(), words);
    ASSERT_TRUE(app->waitForLine(filtered, 10s, before + 1)) << app->output();
    pressChord(desktop->display(), {XK_Return});

    ASSERT_TRUE(waitUntil([&] { return linkRoadFileText(asked) == link; })) << linkRoadFileText(asked) << "\n"
                                                                            << app->output();
    EXPECT_EQ(app->count("could not open the link"), 0u) << app->output();
    EXPECT_EQ(app->count("no browser opener is available"), 0u) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

// Open Link in the popup where no program opens links: the alert comes up in front of the popup,
// which stays on top of other windows, with the keyboard; Esc closes it and gives the keyboard
// back to the popup.
TEST_F(LinkRoadTest, OpenLinkInThePopupWithNoBrowserSaysSoInFrontOfThePopup) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const VanishedWindowErrorsIgnored vanishedWindows;
    const auto tools = data.path() / "bin";
    std::filesystem::create_directories(tools);
    std::ofstream(tools / "xdg-open") << "#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n";
    std::filesystem::permissions(tools / "xdg-open", std::filesystem::perms::owner_all);
    extraEnvironment["PATH"] = tools.string() + ":" + std::getenv("PATH");

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    std::ofstream(data.path() / "copy.txt") << "https://example.org/tide-tables?harbour=north";
    copyWithXclip("text/plain", data.path() / "copy.txt", desktop->name());
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s)) << app->output();
    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Popup list shows 1 of 1 clips", 10s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; })) << app->output();
    const unsigned long popup = desktop->activeWindow();
    const auto panels = app->count("Action panel shows");
    pressChord(desktop->display(), {XK_Control_L, XK_k});
    ASSERT_TRUE(app->waitForLine("Action panel shows", 10s, panels + 1)) << app->output();
    const std::string words = "open link";
    const std::string filtered = "for " + std::to_string(words.size()) + " typed character(s)";
    const auto before = app->count(filtered);
    typeText(desktop->display(), words);
    ASSERT_TRUE(app->waitForLine(filtered, 10s, before + 1)) << app->output();
    pressChord(desktop->display(), {XK_Return});

    ASSERT_TRUE(app->waitForLine("xdg-open could not open the link (exit 3)", 15s)) << app->output();
    EXPECT_TRUE(activeWindowIs("The link couldn't be opened")) << desktop->activeWindowTitle() << "\n" << app->output();
    EXPECT_TRUE(waitUntil([&] { return linkRoadTopWindowTitle(desktop->display()) == "The link couldn't be opened"; }))
        << "on top: '" << linkRoadTopWindowTitle(desktop->display()) << "'";
    keepScreen("road-link-alert-over-popup");
    pressChord(desktop->display(), {XK_Escape});
    EXPECT_TRUE(waitUntil([&] { return desktop->activeWindow() == popup; })) << desktop->activeWindowTitle();
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
