// The copy and delete limits against the real executable on a desktop of the
// test's own: copies another application makes at a person's pace are all
// kept; a script flooding the clipboard is held back, the copies before it
// stay and the user is told once, and into a limited history it pushes out
// none of the user's clips; thirty clips deleted one after another with
// Ctrl+Delete in the popup are all deleted; two copies a moment apart after a
// quiet spell, when the capture looks at the clipboard least often, are both
// kept; the last copy of a burst is kept once its hold ends. The copies of a person are paced
// (the test is the person); every result is waited for on the log, and a search's rows are
// read from the list the popup shows once that search has started, never from a line the list
// logged before (it logs each rebuild, hidden or shown, as the copies come).

#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

const std::string savedLine = "Copy outcome: saved(promoted: false)";
const std::string refusedLine = "Copy outcome: not saved (rateLimited)";
const std::string outcomeLine = "Copy outcome:";

// The line holding the last of `marks` in `output`, each mark found after the one before it: the
// first at its `nth` occurrence, the others at their first. Empty while one is missing.
std::string lineAfterMarks(const std::string& output, std::size_t nth, const std::vector<std::string>& marks) {
    std::size_t at = 0;
    std::size_t found = std::string::npos;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        for (std::size_t seen = 0; seen < (i == 0 ? nth : 1); ++seen) {
            found = output.find(marks[i], at);
            if (found == std::string::npos) return {};
            at = found + marks[i].size();
        }
    }
    if (found == std::string::npos) return {};
    const std::size_t end = output.find('\n', found);
    if (end == std::string::npos) return {};
    const std::size_t start = output.rfind('\n', found);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return output.substr(from, end - from);
}

class CopyPaceRoadTest : public DesktopProcessTest {
protected:
    void start() {
        if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
        if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
        ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    }

    // `count` copies of different texts, one every `interval`, as a person
    // makes them; each is waited for until its outcome is logged.
    void copyAtAPersonsPace(const std::string& prefix, int count, std::chrono::milliseconds interval) {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_until(next);
            // A person who was held up goes on at the same pace; they do not catch up in a burst.
            next = std::chrono::steady_clock::now() + interval;
            const auto file = data.path() / (prefix + std::to_string(i) + ".txt");
            std::ofstream(file) << prefix << " note number " << i;
            const auto outcomes = app->count(outcomeLine);
            ASSERT_NO_FATAL_FAILURE(copyWithXclip("text/plain", file, desktop->name()));
            ASSERT_TRUE(app->waitForLine(outcomeLine, 20s, outcomes + 1)) << "copy " << i + 1 << "\n" << app->output();
        }
    }

    // Opens the popup, types `query` into its search and sets `listed` to the list it shows for
    // it: the first list after the search of the whole query started (the field's text is not
    // logged, only its length).
    void searchInThePopup(const std::string& query, std::string& listed) {
        Display* display = desktop->display();
        const auto lists = app->count("Popup list shows");
        pressChord(display, {XK_Control_L, XK_Alt_L, XK_v});
        ASSERT_TRUE(app->waitForLine("Popup list shows", 10s, lists + 1)) << app->output();
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; }, 10s)) << app->output();
        const std::string whole = "Popup search field holds " + std::to_string(query.size()) + " characters";
        const auto typed = app->count(whole);
        typeText(display, query);
        ASSERT_TRUE(waitUntil(
            [&] {
                listed = lineAfterMarks(app->output(), typed + 1, {whole, "Starting search", "Popup list shows"});
                return !listed.empty();
            },
            10s))
            << "no list was shown for the search \"" << query << "\"\n"
            << app->output();
    }

    // Until the capture says it caught up with the newest clipboard change its watch logged: once
    // a script has stopped copying, its last copy was read (at once, or when the hold on the copies
    // it made too fast ended) and no copy is held back. Whether the last copy comes inside a hold
    // depends on how the script's pace fell against the holds, which the machine's load moves.
    bool caughtUpWithTheClipboard(std::chrono::milliseconds limit) const {
        static const std::string changed = "Clipboard changed (count: ";
        static const std::string caughtUp = "Capture caught up with the clipboard at change ";
        auto numberAfter = [](const std::string& line, const std::string& mark) {
            const auto at = line.find(mark);
            return at == std::string::npos ? -1L : std::atol(line.c_str() + at + mark.size());
        };
        return waitUntil(
            [&] {
                const long newest = numberAfter(app->lastLineContaining(changed), changed);
                return newest >= 0 && numberAfter(app->lastLineContaining(caughtUp), caughtUp) == newest;
            },
            limit);
    }
};

TEST_F(CopyPaceRoadTest, CopiesMadeAtAPersonsPaceAreAllKept) {
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    // More than the old limit let through in a minute, at a steady pace.
    ASSERT_NO_FATAL_FAILURE(copyAtAPersonsPace("steady", 31, 600ms));
    EXPECT_EQ(app->count(savedLine), 31u) << app->output();
    EXPECT_EQ(app->count(refusedLine), 0u) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

TEST_F(CopyPaceRoadTest, TwoCopiesAMomentApartAfterAQuietSpellAreBothKept) {
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string slower = "Switched to slow polling due to inactivity";
    for (int pair = 0; pair < 3; ++pair) {
        // Quiet until the capture looks only every half second (its log says when).
        ASSERT_TRUE(app->waitForLine(slower, 30s, app->count(slower) + 1)) << app->output();
        const auto outcomes = app->count(outcomeLine);
        const auto first = data.path() / ("quick-first-" + std::to_string(pair) + ".txt");
        const auto second = data.path() / ("quick-second-" + std::to_string(pair) + ".txt");
        std::ofstream(first) << "quick pair " << pair << " first";
        std::ofstream(second) << "quick pair " << pair << " second";
        // A person's quick second copy: well inside the capture's interval.
        const auto then = std::chrono::steady_clock::now() + 150ms;
        ASSERT_NO_FATAL_FAILURE(copyWithXclip("text/plain", first, desktop->name()));
        std::this_thread::sleep_until(then);
        ASSERT_NO_FATAL_FAILURE(copyWithXclip("text/plain", second, desktop->name()));
        ASSERT_TRUE(app->waitForLine(outcomeLine, 20s, outcomes + 2)) << "pair " << pair << "\n" << app->output();
    }
    EXPECT_EQ(app->count(savedLine), 6u) << app->output();

    // And the popup's search finds all six.
    std::string listed;
    ASSERT_NO_FATAL_FAILURE(searchInThePopup("quick pair", listed));
    EXPECT_TRUE(listed.find("Popup list shows 6 of") != std::string::npos) << "the search listed: " << listed << "\n"
                                                                           << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

TEST_F(CopyPaceRoadTest, AFloodFromAScriptIsHeldBackAndToldOnceWithTheCopiesBeforeItKept) {
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(copyAtAPersonsPace("before", 5, 600ms));
    ASSERT_EQ(app->count(savedLine), 5u) << app->output();

    // A script sets the clipboard 300 times as fast as xclip can.
    const auto script = data.path() / "flood.sh";
    std::ofstream(script) << "for i in $(seq 1 300); do printf 'flood %s' \"$i\" | DISPLAY='" << desktop->name()
                          << "' xclip -selection clipboard -t text/plain >/dev/null 2>&1; done\n";
    ASSERT_EQ(testProcessGroups().run("sh '" + script.string() + "'"), 0);
    const std::string told = "Told the user: Copy not saved: too many copies in a short time";
    ASSERT_TRUE(app->waitForLine(told, 20s)) << app->output();
    ASSERT_TRUE(app->waitForLine(refusedLine, 20s)) << app->output();

    // The copies before it are all still in the history: the popup's search finds the five.
    std::string listed;
    ASSERT_NO_FATAL_FAILURE(searchInThePopup("before note", listed));
    EXPECT_TRUE(listed.find("Popup list shows 5 of") != std::string::npos) << "the search listed: " << listed << "\n"
                                                                           << app->output();

    // The flood kept only a few clips, and the user was told once.
    ASSERT_TRUE(quit(*app)) << app->output();
    EXPECT_EQ(app->count(told), 1u) << "told once for the whole flood\n" << app->output();
    EXPECT_LE(app->count(savedLine), 5u + 40u) << app->output();
}

// A history limited to 40 clips, 35 of them the user's, then a script's 800 copies as fast as
// xclip goes: the flood takes the five free places and then its own, and none of the user's
// clips is pushed out, during the flood or once its hold ends.
TEST_F(CopyPaceRoadTest, AFloodIntoALimitedHistoryPushesOutNoneOfTheUsersClips) {
    {
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config.path() / "Velmora" / "defaults.json"));
        settings.set("maxHistoryItems", DefaultsValue(40));
    }
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(copyAtAPersonsPace("before", 35, 600ms));
    ASSERT_EQ(app->count(savedLine), 35u) << app->output();

    const auto script = data.path() / "flood.sh";
    std::ofstream(script) << "for i in $(seq 1 800); do printf 'flood %s' \"$i\" | DISPLAY='" << desktop->name()
                          << "' xclip -selection clipboard -t text/plain >/dev/null 2>&1; done\n";
    ASSERT_EQ(testProcessGroups().run("sh '" + script.string() + "'"), 0);
    ASSERT_TRUE(app->waitForLine(refusedLine, 20s)) << app->output();
    ASSERT_TRUE(caughtUpWithTheClipboard(60s)) << app->timedOutput();

    std::string listed;
    ASSERT_NO_FATAL_FAILURE(searchInThePopup("before note", listed));
    EXPECT_TRUE(listed.find("Popup list shows 35 of") != std::string::npos)
        << "a clip of the user's was pushed out: the search listed " << listed << "\n"
        << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

// The same flood into a history the user has filled: 100 copies at a person's pace into a limit
// of 40, then 800 from a script. Once the flood is recognised its copies take only each other's
// places, and the user's clips its first copies pushed out before then come back: the user's last
// 40 are all there once its hold ends.
TEST_F(CopyPaceRoadTest, AFloodIntoAFullHistoryLeavesTheUsersLastClipsInIt) {
    {
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config.path() / "Velmora" / "defaults.json"));
        settings.set("maxHistoryItems", DefaultsValue(40));
    }
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(copyAtAPersonsPace("before", 100, 600ms));
    ASSERT_EQ(app->count(savedLine), 100u) << app->output();

    const auto script = data.path() / "flood.sh";
    std::ofstream(script) << "for i in $(seq 1 800); do printf 'flood %s' \"$i\" | DISPLAY='" << desktop->name()
                          << "' xclip -selection clipboard -t text/plain >/dev/null 2>&1; done\n";
    ASSERT_EQ(testProcessGroups().run("sh '" + script.string() + "'"), 0);
    ASSERT_TRUE(app->waitForLine(refusedLine, 20s)) << app->output();
    ASSERT_TRUE(caughtUpWithTheClipboard(60s)) << app->timedOutput();

    EXPECT_GE(app->count("The clipboard changes faster than a person copies: a flood from change"), 1u)
        << app->output();

    std::string listed;
    ASSERT_NO_FATAL_FAILURE(searchInThePopup("before note", listed));
    EXPECT_TRUE(listed.find("Popup list shows 40 of") != std::string::npos)
        << "a clip of the user's was pushed out: the search listed " << listed << "\n"
        << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

// Twenty copies a tenth of a second apart: the rate limit holds the burst back, and the copy
// the clipboard holds when the hold ends, the burst's last, is read and kept. Only the last holds
// the word the search looks for (the search lists every clip that holds one word of those typed,
// or a near spelling of them, so the numbers alone would find the whole burst).
TEST_F(CopyPaceRoadTest, TheLastCopyOfABurstIsKeptOnceTheHoldEnds) {
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    auto next = std::chrono::steady_clock::now();
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_until(next);
        next += 100ms;
        const auto file = data.path() / ("burst" + std::to_string(i) + ".txt");
        std::ofstream(file) << "burst copy number " << i << " of twenty" << (i == 20 ? ", the final one" : "");
        ASSERT_NO_FATAL_FAILURE(copyWithXclip("text/plain", file, desktop->name()));
    }
    ASSERT_TRUE(app->waitForLine(refusedLine, 20s)) << app->output();
    ASSERT_TRUE(caughtUpWithTheClipboard(60s)) << app->timedOutput();

    std::string listed;
    ASSERT_NO_FATAL_FAILURE(searchInThePopup("final", listed));
    EXPECT_TRUE(listed.find("Popup list shows 1 of") != std::string::npos) << "the search listed: " << listed << "\n"
                                                                           << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

TEST_F(CopyPaceRoadTest, ThirtyClipsDeletedOneAfterAnotherWithTheKeyAreAllDeleted) {
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(copyAtAPersonsPace("keep", 32, 300ms));
    ASSERT_EQ(app->count(savedLine), 32u) << app->output();

    Display* display = desktop->display();
    const std::string all = "Popup list shows 32 of 32 clips";
    const auto listed = app->count(all);
    pressChord(display, {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine(all, 10s, listed + 1)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; }, 10s))
        << "the popup did not take the keyboard\n" << app->output();

    for (int left = 31; left >= 2; --left) {
        const std::string line = "Popup list shows " + std::to_string(left) + " of " + std::to_string(left) + " clips";
        const auto before = app->count(line);
        pressChord(display, {XK_Control_L, XK_Delete});
        ASSERT_TRUE(app->waitForLine(line, 10s, before + 1)) << "deletion " << 32 - left << "\n" << app->output();
    }
    EXPECT_EQ(app->count("Delete operation blocked"), 0u) << app->output();
    EXPECT_EQ(app->count("Deleted clipboard item"), 30u) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
