// The main road, end to end against the real executable on a display of the
// test's own with a window manager: two copies made in another application,
// a window with a text field in front, the show-history shortcut, a search
// typed into the popup, Enter — and the chosen clip arrives in that field.
// Every step waits for what the step before it brought about (a log line of
// the application, the active window), so the road holds on a loaded machine.

// The collector's HTTP server and messages first: the X11 headers define names they use.
#include "tests/support/LoopbackLogsCollector.hpp"
#include "opentelemetry/proto/collector/logs/v1/logs_service.pb.h"

#include "app/diagnostics/TelemetryConsent.hpp"
#include "app/diagnostics/TelemetryServiceExporter.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/SeededTextHistory.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"
#include "tests/support/PollUntil.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fstream>
#include <map>
#include <memory>

namespace velmora::testing {
namespace {

const std::string pasteTargetWindow = VELMORA_PASTE_TARGET_WINDOW;

// Waits until the window manager reports `predicate` of the active window.
template <typename Predicate>
bool waitForActiveWindow(const PrivateDesktop& desktop, Predicate predicate, std::chrono::milliseconds timeout = 10s) {
    return pollUntil([&] { return predicate(desktop.activeWindow()); }, timeout, 20ms);
}

// The scene both roads start from: the application running on a desktop of the test's own,
// two copies made in another application (the second is the newest), and a window with a
// text field in front, which the popup must hand the keyboard back to.
class MainRoadTest : public DesktopProcessTest {
protected:
    void startScene(const std::string& first, const std::string& second) {
        if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
        if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
        ASSERT_NO_FATAL_FAILURE(startOnDesktop());
        std::ofstream(data.path() / "first.txt") << first;
        std::ofstream(data.path() / "second.txt") << second;
        copyWithXclip("text/plain", data.path() / "first.txt", desktop->name());
        ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, 1)) << app->output();
        copyWithXclip("text/plain", data.path() / "second.txt", desktop->name());
        ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, 2)) << app->output();

        target = std::make_unique<VelmoraProcess>(pasteTargetWindow,
                                                  std::map<std::string, std::string>{{"DISPLAY", desktop->name()}});
        ASSERT_TRUE(target->waitForLine("focused ", 20s)) << target->output();
        ASSERT_TRUE(waitForActiveWindow(*desktop, [](unsigned long active) { return active != 0; })) << target->output();
        targetActive = desktop->activeWindow();
    }

    // Presses a chord and waits for the application's next line that holds `text`.
    bool pressAndWaitForLine(std::initializer_list<KeySym> keys, const std::string& text) {
        const auto before = app->count(text);
        pressChord(desktop->display(), keys);
        return app->waitForLine(text, 10s, before + 1);
    }

    // The show-history shortcut, until the popup is the active window.
    bool showPopup() {
        pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
        return waitForActiveWindow(*desktop,
                                   [&](unsigned long active) { return active != 0 && active != targetActive; });
    }
    bool targetIsActive() const {
        return waitForActiveWindow(*desktop, [&](unsigned long active) { return active == targetActive; });
    }
    // The popup on screen with both clips listed and the second row (the older copy) chosen.
    void chooseTheOlderClip() {
        ASSERT_TRUE(showPopup()) << app->output();
        ASSERT_TRUE(app->waitForLine("Popup list shows 2 of 2 clips", 10s)) << app->output();
        ASSERT_TRUE(pressAndWaitForLine({XK_Down}, "Popup selection: clip 2 of 2, 1 chosen")) << app->output();
    }
    // The popup on screen with both clips listed and chosen together: Shift+Down takes the
    // older clip into the selection.
    void chooseBothClips() {
        ASSERT_TRUE(showPopup()) << app->output();
        ASSERT_TRUE(app->waitForLine("Popup list shows 2 of 2 clips", 10s)) << app->output();
        ASSERT_TRUE(pressAndWaitForLine({XK_Shift_L, XK_Down}, "2 chosen")) << app->output();
    }
    // Ctrl+K, the words that narrow the action panel, and Enter to run the action left.
    void runActionTyped(const std::string& words) {
        ASSERT_TRUE(pressAndWaitForLine({XK_Control_L, XK_k}, "Action panel shows")) << app->output();
        // The panel has taken every typed character before Enter runs what it shows first.
        const std::string filtered = "for " + std::to_string(words.size()) + " typed character(s)";
        const auto before = app->count(filtered);
        typeText(desktop->display(), words);
        ASSERT_TRUE(app->waitForLine(filtered, 10s, before + 1)) << app->output();
        pressChord(desktop->display(), {XK_Return});
    }
    // The popup again, a search whose list must read `listLine`, then Esc and a quit.
    void searchThenQuit(const std::string& words, const std::string& listLine) {
        ASSERT_TRUE(showPopup()) << app->output();
        typeText(desktop->display(), words);
        EXPECT_TRUE(app->waitForLine(listLine, 10s)) << app->output();
        pressChord(desktop->display(), {XK_Escape});
        EXPECT_TRUE(targetIsActive()) << app->output();
        EXPECT_TRUE(quit(*app)) << app->output();
    }

    // A history larger than what the list loads (2,000 clips), loaded and indexed; a window with a
    // text field in front; the popup, and a search that lists one old clip alone, one of the
    // stored rows only; `text` is that clip's (`textOf` gives each clip's text).
    void startOlderClipScene(std::string& text,
                             const std::function<std::string(std::int64_t)>& textOf = storedClipText) {
        if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
        if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
        text = seedTextHistory(data.path() / "Velmora", 2000, textOf)[123].second;
        ASSERT_NO_FATAL_FAILURE(startOnDesktop());
        ASSERT_TRUE(app->waitForLine("History ready", 180s)) << app->output();
        ASSERT_TRUE(app->waitForLine("keyword index of history.sqlite is ready", 180s)) << app->output();
        target = std::make_unique<VelmoraProcess>(pasteTargetWindow,
                                                  std::map<std::string, std::string>{{"DISPLAY", desktop->name()}});
        ASSERT_TRUE(target->waitForLine("focused ", 20s)) << target->output();
        ASSERT_TRUE(waitForActiveWindow(*desktop, [](unsigned long active) { return active != 0; }))
            << target->output();
        targetActive = desktop->activeWindow();
        ASSERT_TRUE(showPopup()) << app->output();
        typeText(desktop->display(), storedClipText(123));
        ASSERT_TRUE(app->waitForLine("Popup list shows 1 of", 30s)) << app->output();
    }

    std::unique_ptr<VelmoraProcess> target;
    unsigned long targetActive = 0;
};

TEST_F(MainRoadTest, TheChosenClipIsPastedIntoTheWindowTheUserCameFrom) {
    startScene("Meeting notes from Tuesday", "Shipping address: 12 Harbour Lane");
    if (IsSkipped() || HasFatalFailure()) return;

    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Hotkey pressed - showing clipboard history popup", 10s)) << app->output();
    // The popup takes the keyboard: the window manager shows it as the active window.
    ASSERT_TRUE(waitForActiveWindow(*desktop,
                                    [&](unsigned long active) { return active != 0 && active != targetActive; }))
        << app->output();

    // The list follows the search after its short typing pause. The launch may have logged the same
    // count while the history loaded: only a line after the typing counts.
    const auto narrowed = app->count("Popup list shows 1 of 2 clips");
    typeText(desktop->display(), "meeting");
    ASSERT_TRUE(app->waitForLine("Popup list shows 1 of 2 clips", 10s, narrowed + 1)) << app->output();
    pressChord(desktop->display(), {XK_Return});

    EXPECT_TRUE(target->waitForLine("text: Meeting notes from Tuesday", 10s)) << target->output() << "\n" << app->output();
    ASSERT_TRUE(targetIsActive()) << target->output();

    // Esc puts the popup away and the keyboard goes back to the window.
    ASSERT_TRUE(showPopup()) << app->output();
    pressChord(desktop->display(), {XK_Escape});
    ASSERT_TRUE(targetIsActive()) << app->output();

    // A quit while the popup is on screen ends cleanly.
    ASSERT_TRUE(showPopup()) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

// Usage telemetry: with usage sharing on and a collector named in the settings, a test run's
// outside requests go to a loopback collector. The popup, a search and a paste are sent at quit
// as one OTLP export of the events' wire names and buckets, with nothing of the clips in it.
TEST_F(MainRoadTest, AQuitSendsTheRunsUsageToTheCollectorWithNothingOfTheClips) {
    LoopbackLogsCollector collector;
    {
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config.path() / "Velmora" / "defaults.json"));
        UsageTelemetryConsent::record(settings, true);
        settings.set(std::string(TelemetryServiceKeys::collectorEndpoint), std::string("https://localhost/v1/logs"));
    }
    extraArguments = {"--testing", "--testing-egress-port=" + std::to_string(collector.port())};
    startScene("Meeting notes from Tuesday", "Shipping address: 12 Harbour Lane");
    if (IsSkipped() || HasFatalFailure()) return;

    ASSERT_TRUE(showPopup()) << app->output();
    const auto narrowed = app->count("Popup list shows 1 of 2 clips");
    typeText(desktop->display(), "meeting");
    ASSERT_TRUE(app->waitForLine("Popup list shows 1 of 2 clips", 10s, narrowed + 1)) << app->output();
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(target->waitForLine("text: Meeting notes from Tuesday", 10s)) << target->output() << "\n" << app->output();
    EXPECT_TRUE(collector.bodies().empty()) << "nothing goes before the send interval or the quit";
    ASSERT_TRUE(quit(*app)) << app->output();

    const auto bodies = collector.bodies();
    ASSERT_EQ(bodies.size(), 1u) << app->output();
    opentelemetry::proto::collector::logs::v1::ExportLogsServiceRequest request;
    ASSERT_TRUE(request.ParseFromString(bodies[0]));
    std::vector<std::string> events;
    for (const auto& resourceLogs : request.resource_logs()) {
        for (const auto& scopeLogs : resourceLogs.scope_logs()) {
            for (const auto& record : scopeLogs.log_records()) {
                std::string text = record.body().string_value();
                for (const auto& attribute : record.attributes()) text += "=" + attribute.value().string_value();
                events.push_back(text);
            }
        }
    }
    using ::testing::Contains;
    using ::testing::StartsWith;
    EXPECT_THAT(events, Contains("active_day"));
    EXPECT_THAT(events, Contains("popup_opened"));
    EXPECT_THAT(events, Contains("search_used"));
    EXPECT_THAT(events, Contains("paste_performed"));
    EXPECT_THAT(events, Contains(StartsWith("popup_open_time=")));
    EXPECT_THAT(events, Contains(StartsWith("popup_search_time=")));
    EXPECT_THAT(events, Contains(StartsWith("launch_time=")));
    for (const char* clip : {"Meeting", "Tuesday", "Harbour", "meeting"}) {
        EXPECT_EQ(bodies[0].find(clip), std::string::npos) << clip;
    }
}

TEST_F(MainRoadTest, TheActionPanelRunsTheActionTypedIntoItOnTheSelectedClip) {
    startScene("Quarterly figures draft", "Boarding pass for Friday");
    if (IsSkipped() || HasFatalFailure()) return;

    chooseTheOlderClip();
    if (HasFatalFailure()) return;
    // Ctrl+K: the typed words narrow the panel's actions, not the clip list (no clip
    // holds them), and Enter runs the one left on that clip.
    runActionTyped("as plain");

    EXPECT_TRUE(target->waitForLine("text: Quarterly figures draft", 10s)) << target->output() << "\n" << app->output();
    EXPECT_TRUE(targetIsActive());
    EXPECT_TRUE(quit(*app)) << app->output();
}

TEST_F(MainRoadTest, AClipEditedInTheDetailPaneIsSavedAndPastedIntoTheWindowTheUserCameFrom) {
    startScene("Quarterly figures draft", "Boarding pass for Friday");
    if (IsSkipped() || HasFatalFailure()) return;

    chooseTheOlderClip();
    if (HasFatalFailure()) return;
    // Ctrl+E: the pane opens with the clip's text in its editor, which takes the keyboard;
    // the words typed after Ctrl+End land at its end.
    ASSERT_TRUE(pressAndWaitForLine({XK_Control_L, XK_e}, "Popup keyboard holder: the pane's editor")) << app->output();
    pressChord(desktop->display(), {XK_Control_L, XK_End});
    typeText(desktop->display(), " v2");
    // Ctrl+Enter saves the edit and pastes the saved clip.
    pressChord(desktop->display(), {XK_Control_L, XK_Return});

    EXPECT_TRUE(target->waitForLine("text: Quarterly figures draft v2", 10s)) << target->output() << "\n"
                                                                             << app->output();
    ASSERT_TRUE(targetIsActive());

    // The history keeps the edited text: searching for it finds the clip.
    searchThenQuit("v2", "Popup list shows 1 of 2 clips");
}

TEST_F(MainRoadTest, AClipRenamedInPlaceIsFoundByItsNewName) {
    startScene("Quarterly figures draft", "Boarding pass for Friday");
    if (IsSkipped() || HasFatalFailure()) return;

    chooseTheOlderClip();
    if (HasFatalFailure()) return;
    // Ctrl+R turns the row's title into a name field that takes the keyboard; Enter keeps the name.
    ASSERT_TRUE(pressAndWaitForLine({XK_Control_L, XK_r}, "Popup keyboard holder: a name field")) << app->output();
    typeText(desktop->display(), "budget memo");
    // Enter keeps the name and the keyboard moves on from the name field.
    ASSERT_TRUE(pressAndWaitForLine({XK_Return}, "Popup keyboard holder: ")) << app->output();
    pressChord(desktop->display(), {XK_Escape});
    ASSERT_TRUE(targetIsActive()) << app->output();

    searchThenQuit("budget", "Popup list shows 1 of 2 clips");
}

TEST_F(MainRoadTest, ANewCategoryNamedFromTheActionPanelFilesTheClip) {
    startScene("Quarterly figures draft", "Boarding pass for Friday");
    if (IsSkipped() || HasFatalFailure()) return;

    chooseTheOlderClip();
    if (HasFatalFailure()) return;
    const unsigned long popup = desktop->activeWindow();
    // "New Category…" hides the popup and asks for the name in a window that has the keyboard.
    runActionTyped("new cat");
    ASSERT_TRUE(waitForActiveWindow(*desktop, [&](unsigned long active) {
        return active != 0 && active != popup && active != targetActive;
    })) << app->output();
    typeText(desktop->display(), "Receipts");
    pressChord(desktop->display(), {XK_Return});
    EXPECT_TRUE(app->waitForLine("Created a category", 10s)) << app->output();
    EXPECT_TRUE(app->waitForLine("Filed the clip under the new category", 10s)) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

TEST_F(MainRoadTest, ATransformChosenInTheActionPanelPastesTheTransformedTextAndKeepsTheClip) {
    startScene("Quarterly figures draft", "Boarding pass for Friday");
    if (IsSkipped() || HasFatalFailure()) return;

    chooseTheOlderClip();
    if (HasFatalFailure()) return;
    // The transform's name narrows the action panel to it.
    runActionTyped("uppercase");

    EXPECT_TRUE(target->waitForLine("text: QUARTERLY FIGURES DRAFT", 10s)) << target->output() << "\n"
                                                                          << app->output();
    ASSERT_TRUE(targetIsActive());

    // The clip itself is unchanged: its own words still find it, and nothing new was kept.
    searchThenQuit("figures", "Popup list shows 1 of 2 clips");
}

TEST_F(MainRoadTest, TwoClipsChosenTogetherArePastedAsOneTextInTheListsOrder) {
    startScene("Quarterly figures draft", "Boarding pass for Friday");
    if (IsSkipped() || HasFatalFailure()) return;

    chooseBothClips();
    if (HasFatalFailure()) return;
    // Shift+Enter pastes both, joined by a line feed.
    pressChord(desktop->display(), {XK_Shift_L, XK_Return});

    EXPECT_TRUE(target->waitForLine("text: Boarding pass for Friday\\nQuarterly figures draft", 10s))
        << target->output() << "\n"
        << app->output();
    EXPECT_TRUE(targetIsActive());
    EXPECT_TRUE(quit(*app)) << app->output();
}

TEST_F(MainRoadTest, ClipsQueuedOnThePasteStackArePastedOneByOneInTheirOrder) {
    startScene("Quarterly figures draft", "Boarding pass for Friday");
    if (IsSkipped() || HasFatalFailure()) return;

    chooseBothClips();
    if (HasFatalFailure()) return;
    // Ctrl+Shift+S queues both in the list's order; Esc goes back to the window.
    ASSERT_TRUE(pressAndWaitForLine({XK_Control_L, XK_Shift_L, XK_s}, "Paste stack holds 2 clip(s)")) << app->output();
    pressChord(desktop->display(), {XK_Escape});
    ASSERT_TRUE(targetIsActive()) << app->output();

    // The paste-from-stack shortcut hands out one queued clip per press, oldest first.
    ASSERT_TRUE(pressAndWaitForLine({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_v}, "Paste stack holds 1 clip(s)"))
        << app->output();
    EXPECT_TRUE(target->waitForLine("text: Boarding pass for Friday", 10s)) << target->output() << "\n"
                                                                           << app->output();
    ASSERT_TRUE(pressAndWaitForLine({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_v}, "Paste stack holds 0 clip(s)"))
        << app->output();
    EXPECT_TRUE(target->waitForLine("text: Boarding pass for FridayQuarterly figures draft", 10s))
        << target->output() << "\n"
        << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

// Queued on the paste stack, an older clip found by the search is pasted from its row, not
// skipped as deleted.
TEST_F(MainRoadTest, AnOlderClipFoundBySearchAndQueuedOnThePasteStackIsPasted) {
    std::string old;
    startOlderClipScene(old);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(pressAndWaitForLine({XK_Control_L, XK_Shift_L, XK_s}, "Paste stack holds 1 clip(s)")) << app->output();
    keepScreen("older-clip-queued");
    pressChord(desktop->display(), {XK_Escape});
    ASSERT_TRUE(targetIsActive()) << app->output();

    ASSERT_TRUE(pressAndWaitForLine({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_v}, "Paste stack holds 0 clip(s)"))
        << app->output();
    EXPECT_TRUE(target->waitForLine("text: " + old, 20s)) << target->output() << "\n" << app->output();
    EXPECT_EQ(app->count("missing from history"), 0) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

// An older clip's row holds the start of its text only (its overview keeps 5,000 characters).
// Pasted as plain text, it is the clip's whole text that reaches the window.
TEST_F(MainRoadTest, AnOlderLongClipFoundBySearchIsPastedAsPlainTextWhole) {
    std::string longText;
    startOlderClipScene(longText, [](std::int64_t i) {
        if (i != 123) return storedClipText(i);
        std::string text = storedClipText(i) + " ";
        while (text.size() < 7000) text += "lorem ipsum dolor sit amet ";
        return text + "and the end of the long clip";
    });
    if (IsSkipped() || HasFatalFailure()) return;
    runActionTyped("as plain");
    EXPECT_TRUE(target->waitForLine("text: " + longText, 20s)) << target->output().substr(0, 400) << "\n"
                                                              << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

// A pin or a note asked of an older clip found by the search is told as not made, not "Pinned", nor an edit ended as if the clip
// had been deleted; the clip is left as it was.
TEST_F(MainRoadTest, AnOlderClipFoundBySearchIsToldAsNotPinnedNorEdited) {
    std::string old;
    startOlderClipScene(old);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string told = "this older clip is only in history.sqlite, where it can't be changed";
    ASSERT_TRUE(pressAndWaitForLine({XK_Control_L, XK_p}, "Announcement: Not pinned: " + told)) << app->output();
    keepScreen("older-clip-not-pinned");
    runActionTyped("add note");
    ASSERT_TRUE(app->waitForLine("Announcement: Can't edit: " + told, 10s)) << app->output();
    keepScreen("older-clip-not-edited");
    EXPECT_EQ(app->count("pinned: true"), 0) << app->output();
    EXPECT_EQ(app->count("Announcement: Pinned"), 0) << app->output();
    EXPECT_EQ(app->count("you were editing was deleted"), 0) << app->output();
    pressChord(desktop->display(), {XK_Escape});
    EXPECT_TRUE(quit(*app)) << app->output();
}

TEST_F(MainRoadTest, TheTextInACopiedPictureFindsThePicture) {
    startScene("Quarterly figures draft", "Boarding pass for Friday");
    if (IsSkipped() || HasFatalFailure()) return;

    copyWithXclip("image/png", std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/recognizable-text.png",
                  desktop->name());
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, 3)) << app->output();
    // Recognition runs after the copy is kept, off the main thread.
    ASSERT_TRUE(app->waitForLine("Text recognition completed", 60s)) << app->output();
    ASSERT_TRUE(app->waitForLine("Updated clipboard item with OCR", 20s)) << app->output();

    searchThenQuit("invoice", "Popup list shows 1 of 3 clips");
    if (HasFatalFailure()) return;

    // After a restart the picture is still found by its text: what was recognised is kept with it.
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready:", 60s)) << app->output();
    searchThenQuit("invoice", "Popup list shows 1 of 3 clips");
}
} // namespace
} // namespace velmora::testing
