// Return pressed straight after typing in the popup's search, against the real executable on a
// desktop of the test's own: the keys reach the popup in one burst, well inside the search's pause,
// and Return acts on what the field holds. It pastes the clip the typed word finds, not the newest
// clip the list showed before the search ran; a word no clip holds pastes nothing and the popup
// stays, showing that the search found nothing. The keys come in one burst and at a person's pace;
// past the keys, every step waits for a line of the application or for the clipboard.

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

// The clipboard's text on `display`, as xclip reads it; empty when there is none.
std::string returnRoadClipboardText(const std::string& display) {
    const std::string command = "DISPLAY='" + display + "' timeout 5 xclip -o -selection clipboard 2>/dev/null";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
        ::pclose(pipe);
    }
    return text;
}

class PopupReturnBeforeSearchRoadTest : public DesktopProcessTest {
protected:
    // Opens the popup and waits until it has the keyboard.
    void openPopup() {
        const auto lists = app->count("Popup list shows");
        pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
        ASSERT_TRUE(app->waitForLine("Popup list shows", 10s, lists + 1)) << app->output();
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; }, 10s))
            << "the popup did not take the keyboard\n" << app->output();
    }
};

TEST_F(PopupReturnBeforeSearchRoadTest, ReturnRightAfterTypingActsOnTheWordTyped) {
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
    ASSERT_EQ(returnRoadClipboardText(desktop->name()), "Ferry timetable winter");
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
        EXPECT_TRUE(waitUntil([&] { return returnRoadClipboardText(desktop->name()) == pace.found; }, 10s))
            << "Return left the clipboard at \"" << returnRoadClipboardText(desktop->name()) << "\"\n"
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
        EXPECT_EQ(returnRoadClipboardText(desktop->name()), pace.found)
            << "Return pasted a clip the word does not find\n" << app->output();
        EXPECT_EQ(front.count("text: "), texts) << "something was pasted\n" << front.output();
    }
}

} // namespace
} // namespace velmora::testing
