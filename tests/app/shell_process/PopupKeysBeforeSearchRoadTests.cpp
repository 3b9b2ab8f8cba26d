// Keys pressed straight after typing in the popup's search, against the real executable on a
// desktop of the test's own: the keys reach the popup in one burst or at a person's pace, well
// inside the search's pause, and Return and the numbered paste act on what the field holds. They
// paste the clip the typed word finds, not a clip the list showed before the search ran; a word no
// clip holds pastes nothing and the popup stays, showing that the search found nothing. Past the
// keys, every step waits for a line of the application or for the clipboard.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

const std::string returnRoadFrontWindow = VELMORA_PASTE_TARGET_WINDOW;

class PopupKeysBeforeSearchRoadTest : public DesktopProcessTest {
protected:
    // Copies each text, oldest first, and waits until the history took it.
    void copyAll(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            const auto copied = app->count("Copy outcome:");
            const auto file = data.path() / ("copy" + std::to_string(copied + 1) + ".txt");
            std::ofstream(file) << text;
            copyWithXclip("text/plain", file, desktop->name());
            ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, copied + 1)) << app->output();
        }
    }

    // Opens the popup and waits until it has the keyboard.
    void openPopup() {
        const auto lists = app->count("Popup list shows");
        pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
        ASSERT_TRUE(app->waitForLine("Popup list shows", 10s, lists + 1)) << app->output();
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; }, 10s))
            << "the popup did not take the keyboard\n" << app->output();
    }
};

TEST_F(PopupKeysBeforeSearchRoadTest, ReturnRightAfterTypingActsOnTheWordTyped) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    int copies = 0;
    // Newest first in the list: the clip the word finds is the oldest, at the bottom.
    for (const char* text : {"Orchard ladder inventory", "Quarry blasting permit", "Ferry timetable winter"}) {
        const auto file = data.path() / ("copy" + std::to_string(++copies) + ".txt");
        std::ofstream(file) << text;
        copyWithXclip("text/plain", file, desktop->name());
        ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, static_cast<std::size_t>(copies))) << app->output();
    }
    ASSERT_EQ(clipboardTextWithXclip(desktop->name()), "Ferry timetable winter");
    // The window the person pastes into.
    VelmoraProcess front(returnRoadFrontWindow, {{"DISPLAY", desktop->name()}});
    ASSERT_TRUE(front.waitForLine("focused ", 20s)) << front.output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; })) << front.output();

    struct Pace {
        const char* name;
        // Between the keys of the word, and from its last key to Return: a person's pace.
        std::chrono::milliseconds perKey;
        std::chrono::milliseconds beforeReturn;
        std::string word;
        std::string found;
    };
    const std::vector<Pace> paces = {
        {"all keys in one burst", 0ms, 0ms, "orchard", "Orchard ladder inventory"},
        {"90 ms a key, Return 0.15 s after", 90ms, 150ms, "quarry", "Quarry blasting permit"},
    };
    for (const Pace& pace : paces) {
        SCOPED_TRACE(pace.name);
        const auto typePaced = [&](const std::string& word) {
            for (const char c : word) {
                pressChord(desktop->display(), {static_cast<KeySym>(static_cast<unsigned char>(c))});
                std::this_thread::sleep_for(pace.perKey);
            }
            std::this_thread::sleep_for(pace.beforeReturn);
            pressChord(desktop->display(), {XK_Return});
        };
        auto hidden = app->count("Popup hidden");
        auto texts = front.count("text: ");
        ASSERT_NO_FATAL_FAILURE(openPopup());
        typePaced(pace.word);
        EXPECT_TRUE(waitUntil([&] { return clipboardTextWithXclip(desktop->name()) == pace.found; }, 10s))
            << "Return left the clipboard at \"" << clipboardTextWithXclip(desktop->name()) << "\"\n"
            << app->output();
        ASSERT_TRUE(app->waitForLine("Popup hidden", 10s, hidden + 1)) << app->output();
        // The clip reaches the window behind.
        ASSERT_TRUE(front.waitForLine("text: ", 10s, texts + 1)) << front.output() << app->output();
        EXPECT_TRUE(front.output().ends_with(pace.found + "\n")) << front.output();

        // A word no clip holds: nothing is pasted, the popup stays and shows no rows.
        hidden = app->count("Popup hidden");
        texts = front.count("text: ");
        ASSERT_NO_FATAL_FAILURE(openPopup());
        const auto noRows = app->count("Popup list shows 0 of");
        typePaced("zebra");
        ASSERT_TRUE(app->waitForLine("Popup list shows 0 of", 10s, noRows + 1))
            << "the search did not show that it found nothing\n" << app->output();
        EXPECT_EQ(app->count("Popup hidden"), hidden) << "Return closed the popup\n" << app->output();
        pressChord(desktop->display(), {XK_Escape});
        ASSERT_TRUE(app->waitForLine("Popup hidden", 10s, hidden + 1)) << app->output();
        EXPECT_EQ(clipboardTextWithXclip(desktop->name()), pace.found)
            << "Return pasted a clip the word does not find\n" << app->output();
        EXPECT_EQ(front.count("text: "), texts) << "something was pasted\n" << front.output();
    }
}

// Ctrl and a digit pressed right after the word: the clip at that place among those the word finds
// is pasted, byte for byte, never the clip at that place in the list from before the word.
TEST_F(PopupKeysBeforeSearchRoadTest, QuickPasteRightAfterTypingPastesAClipTheWordFinds) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    // Newest first in the list: each clip a word finds is further down than the first.
    ASSERT_NO_FATAL_FAILURE(copyAll({"Quokka sighting notes, Rottnest", "Lantern festival route",
                                     "PIN 0042 for the side door", "Quarterly budget review"}));
    ASSERT_EQ(clipboardTextWithXclip(desktop->name()), "Quarterly budget review");
    VelmoraProcess front(returnRoadFrontWindow, {{"DISPLAY", desktop->name()}});
    ASSERT_TRUE(front.waitForLine("focused ", 20s)) << front.output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; })) << front.output();

    struct Press {
        const char* name;
        std::chrono::milliseconds perKey;
        std::chrono::milliseconds beforeDigit;
        std::string word;
        std::string found;
    };
    const std::vector<Press> presses = {
        {"all keys in one burst", 0ms, 0ms, "quokka", "Quokka sighting notes, Rottnest"},
        {"90 ms a key, Ctrl+1 0.1 s after", 90ms, 100ms, "lantern", "Lantern festival route"},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.name);
        const auto hidden = app->count("Popup hidden");
        const auto texts = front.count("text: ");
        ASSERT_NO_FATAL_FAILURE(openPopup());
        for (const char c : press.word) {
            pressChord(desktop->display(), {static_cast<KeySym>(static_cast<unsigned char>(c))});
            std::this_thread::sleep_for(press.perKey);
        }
        std::this_thread::sleep_for(press.beforeDigit);
        pressChord(desktop->display(), {XK_Control_L, XK_1});
        EXPECT_TRUE(waitUntil([&] { return clipboardTextWithXclip(desktop->name()) == press.found; }, 10s))
            << "Ctrl+1 left the clipboard at \"" << clipboardTextWithXclip(desktop->name()) << "\"\n"
            << app->output();
        ASSERT_TRUE(app->waitForLine("Popup hidden", 10s, hidden + 1)) << app->output();
        ASSERT_TRUE(front.waitForLine("text: ", 10s, texts + 1)) << front.output() << app->output();
        EXPECT_TRUE(front.output().ends_with(press.found + "\n")) << front.output();
    }

    // A word no clip holds: Ctrl+1 pastes nothing and the popup stays, showing no rows.
    const auto hidden = app->count("Popup hidden");
    const auto texts = front.count("text: ");
    ASSERT_NO_FATAL_FAILURE(openPopup());
    const auto noRows = app->count("Popup list shows 0 of");
    typeText(desktop->display(), "zebra");
    pressChord(desktop->display(), {XK_Control_L, XK_1});
    ASSERT_TRUE(app->waitForLine("Popup list shows 0 of", 10s, noRows + 1))
        << "the search did not show that it found nothing\n" << app->output();
    EXPECT_EQ(app->count("Popup hidden"), hidden) << "Ctrl+1 closed the popup\n" << app->output();
    pressChord(desktop->display(), {XK_Escape});
    ASSERT_TRUE(app->waitForLine("Popup hidden", 10s, hidden + 1)) << app->output();
    EXPECT_EQ(clipboardTextWithXclip(desktop->name()), "Lantern festival route")
        << "Ctrl+1 pasted a clip the word does not find\n" << app->output();
    EXPECT_EQ(front.count("text: "), texts) << "something was pasted\n" << front.output();
}

} // namespace
} // namespace velmora::testing
