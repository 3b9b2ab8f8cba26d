// A large history with a search standing in the popup, against the real executable on a desktop of
// the test's own: copies another application makes at a person's pace while the popup shows the
// search's results are all kept. Work done for the whole history after each copy while a search
// stood (a set of every id made on the main thread at each change of the list, keyword index builds
// left running for searches nobody waited for) once held the application long enough for the
// capture to miss the copy after it. The copies are paced (the test is the person); every result
// is waited for on the log. Copies made while such a history loads are kept too, and none is
// taken for a row the store lost: the launch once told of a repair for a copy that settled while it
// compared the payload folder with the rows it had read.

#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/SeededTextHistory.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace velmora::testing {
namespace {

// Large enough for the work over the whole history to show; the sanitized build spends about half a
// second of its main thread on each copy into a history of 100,000, more than a person's pace leaves.
constexpr std::int64_t storedClips = 20000;

class PopupSearchCopiesRoadTest : public DesktopProcessTest {
protected:
    // The stored clips, sealed with the master key the application will find in the session's keyring.
    void seedHistory(std::int64_t clips = storedClips) { (void)seedTextHistory(data.path() / "Velmora", clips); }

    // `copies` texts ("<words>0", "<words>1", …) copied by another application, one every `gap`:
    // a person who was held up goes on at the same pace, they do not catch up in a burst.
    void copyAtPace(int copies, std::chrono::milliseconds gap, const std::string& words) {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < copies; ++i) {
            std::this_thread::sleep_until(next);
            next = std::chrono::steady_clock::now() + gap;
            const auto file = data.path() / ("paced" + std::to_string(++pacedCopies_) + ".txt");
            std::ofstream(file) << words << i;
            ASSERT_NO_FATAL_FAILURE(copyWithXclip("text/plain", file, desktop->name()));
        }
    }

private:
    int pacedCopies_ = 0;
};

TEST_F(PopupSearchCopiesRoadTest, CopiesMadeWhileASearchStandsInALargeHistoryAreAllKept) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(seedHistory());
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready", 180s)) << app->output();
    // The launch's follow-up work over the whole history is done before the person starts.
    ASSERT_TRUE(app->waitForLine("Backfill labelled", 180s)) << app->output();
    ASSERT_TRUE(app->waitForLine("keyword index of history.sqlite is ready", 180s)) << app->output();

    Display* display = desktop->display();
    const auto lists = app->count("Popup list shows");
    pressChord(display, {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Popup list shows", 30s, lists + 1)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; }, 15s)) << app->output();
    // Words of many stored clips and of none of the copies to come.
    typeText(display, "topic 5"); // seven keys, taken back below
    ASSERT_TRUE(app->waitForLine("Popup list shows", 30s, app->count("Popup list shows") + 1)) << app->output();

    const std::string outcome = "Copy outcome:";
    const auto outcomesBefore = app->count(outcome);
    constexpr int copies = 20;
    ASSERT_NO_FATAL_FAILURE(copyAtPace(copies, 1s, "harbour note number "));
    EXPECT_TRUE(app->waitForLine(outcome, 90s, outcomesBefore + copies)) << app->output();
    EXPECT_EQ(app->count("Copy outcome: saved"), static_cast<std::size_t>(copies)) << app->output();

    // Each copy is in the history: the popup's search finds every one of them.
    for (int typed = 0; typed < 7; ++typed) pressChord(display, {XK_BackSpace});
    typeText(display, "harbour note number");
    EXPECT_TRUE(app->waitForLine("Popup list shows " + std::to_string(copies) + " of", 30s)) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

// The copies come from the moment the capture starts, one every 30 ms, while the launch still
// reads the history (a long one, so that the read lasts). So quick a series is a flood, and the
// rate limit refuses some of it: what matters is that every copy told saved is kept, once, and
// that none is taken for a row the store lost.
TEST_F(PopupSearchCopiesRoadTest, CopiesMadeWhileALargeHistoryLoadsAreKeptAndNoRepairIsTold) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    constexpr std::int64_t longHistory = 60000;
    ASSERT_NO_FATAL_FAILURE(seedHistory(longHistory));
    // The capture logs each change it sees at this level.
    extraEnvironment["VELMORA_LOG_LEVEL"] = "debug";
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("Started event-driven clipboard monitoring", 180s)) << app->output();
    const std::string outcome = "Copy outcome:";
    const std::string seen = "Clipboard changed (count: ";
    constexpr int copies = 40;
    ASSERT_NO_FATAL_FAILURE(copyAtPace(copies, 30ms, "quay note number "));
    ASSERT_TRUE(app->waitForLine("History ready", 180s)) << app->output();
    // The last change seen. Copies the rate limit refused are held back: once the hold ends, what
    // the clipboard holds then is read again and told.
    ASSERT_TRUE(app->waitForLine(seen + std::to_string(copies) + ")", 60s)) << app->output();
    const std::string readAgain = "reading what the clipboard holds now";
    ASSERT_TRUE(waitUntil(
                    [&] {
                        const std::string log = app->output();
                        const auto refused = log.rfind("Rate limit exceeded for copy operation");
                        if (refused == std::string::npos) return log.find(outcome) != std::string::npos;
                        const auto read = log.rfind(readAgain);
                        return read != std::string::npos && read > refused && log.find(outcome, read) != std::string::npos;
                    },
                    60s))
        << app->output();
    ASSERT_TRUE(quit(*app)) << app->output();
    const std::size_t saved = app->count("Copy outcome: saved");
    EXPECT_GE(saved, 1u) << app->output();
    EXPECT_EQ(app->count("History notice:"), 0u) << app->output();
    EXPECT_EQ(app->count("lacked rows"), 0u) << app->output();

    // The next launch holds every stored clip and every copy, each once.
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready", 180s)) << app->output();
    const std::string output = app->output();
    const auto ready = output.find("History ready: ");
    ASSERT_NE(ready, std::string::npos);
    long loaded = 0;
    long more = 0;
    ASSERT_EQ(std::sscanf(output.c_str() + ready, "History ready: %ld clips loaded, %ld more in the store", &loaded, &more),
              2)
        << output.substr(ready, 120);
    // Every copy told saved, and none twice (a pass still under way at the quit may have kept one more).
    EXPECT_GE(loaded + more, longHistory + static_cast<long>(saved)) << output.substr(ready, 120);
    EXPECT_LE(loaded + more, longHistory + copies) << output.substr(ready, 120);
    EXPECT_EQ(app->count("History notice:"), 0u) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
