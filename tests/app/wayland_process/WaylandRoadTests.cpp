// The real executable on a Wayland desktop with no X display: on sway, which offers the
// clipboard manager's protocol, every copy a Wayland application makes at a person's pace is
// kept, and a clip chosen in the popup by keys reaches Wayland applications byte for byte; on
// weston, which offers no such protocol, it starts, says it cannot watch the clipboard and opens
// its popup; with no display at all it says why and exits instead of aborting.

#include "tests/app/wayland_process/WaylandProcessFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

const std::string outcomeLine = "Copy outcome:";
const std::string savedLine = "Copy outcome: saved(promoted: false)";

class WaylandRoadTest : public WaylandProcessTest {
protected:
    // Another Wayland application copies `bytes` as `type`; waits until the copy's outcome is logged.
    void copy(const std::string& name, const std::string& type, const std::string& bytes) {
        const auto file = data.path() / name;
        std::ofstream(file, std::ios::binary) << bytes;
        copyFile(type, file);
    }

    void copyFile(const std::string& type, const std::filesystem::path& file) {
        const auto outcomes = app->count(outcomeLine);
        ASSERT_EQ(inSession("wl-copy -t " + shellQuoted(type) + " < " + shellQuoted(file.string())), 0)
            << failureContext();
        ASSERT_TRUE(app->waitForLine(outcomeLine, 20s, outcomes + 1)) << "copy of " << file.filename() << "\n"
                                                                      << app->output() << failureContext();
    }

    // Keys typed into the window that has the keyboard, as wtype's arguments.
    void type(const std::string& arguments) { ASSERT_EQ(inSession("wtype " + arguments), 0) << failureContext(); }
};

TEST_F(WaylandRoadTest, OnSwayEveryCopyMadeAtAPersonsPaceIsKept) {
    if (std::getenv("VELMORA_KEYRING_AVAILABLE") == nullptr) GTEST_SKIP() << "needs the test session's keyring";
    ASSERT_NO_FATAL_FAILURE(startCompositor(CompositorKind::sway));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(app->waitForLine("Clipboard: Wayland (", 1s)) << app->output();
    ASSERT_TRUE(app->waitForLine("Started event-driven clipboard monitoring")) << app->output();

    // A person copies a little more often than once a second at most; a quarter of a second
    // between copies is a quick one. The time between copies passes while the test watches for a
    // second outcome of the same copy, which must not come.
    constexpr int copies = 100;
    const auto interval = 250ms;
    for (int i = 0; i < copies; ++i) {
        const auto copied = std::chrono::steady_clock::now();
        ASSERT_NO_FATAL_FAILURE(copy("note" + std::to_string(i) + ".txt", "text/plain;charset=utf-8",
                                     "wayland note number " + std::to_string(i) + " of the day"));
        const auto outcomes = app->count(outcomeLine);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(copied + interval - std::chrono::steady_clock::now());
        if (left.count() > 0) {
            EXPECT_FALSE(app->waitForLine(outcomeLine, left, outcomes + 1)) << "copy " << i + 1 << " was taken twice\n"
                                                                            << app->output();
        }
    }
    EXPECT_EQ(app->count(savedLine), static_cast<std::size_t>(copies)) << app->output();

    // All of them are in the history.
    const auto found = intent({"search", "wayland note number"});
    EXPECT_NE(found.find("exit 0\n"), std::string::npos) << found;
    EXPECT_NE(found.find("Found " + std::to_string(copies) + " items:"), std::string::npos) << found;
    EXPECT_TRUE(quit(*app)) << app->output();
}

// A clip chosen in the popup with the keys is put back on the clipboard with its own type and
// bytes: a Wayland application pastes exactly what was copied.
TEST_F(WaylandRoadTest, OnSwayAClipChosenInThePopupIsPastedByteForByte) {
    if (std::getenv("VELMORA_KEYRING_AVAILABLE") == nullptr) GTEST_SKIP() << "needs the test session's keyring";
    ASSERT_NO_FATAL_FAILURE(startCompositor(CompositorKind::sway));
    if (IsSkipped()) return;
    // The person's keyboard, there before the application starts (wtype's own keyboard lasts only
    // for the keys it types, which would go before the application has taken the new keyboard).
    VelmoraProcess keyboard("/usr/bin/wtype", compositor->environment(), {"-s", "3600000"});
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(app->waitForLine("Clipboard: Wayland (", 1s)) << app->output();
    ASSERT_TRUE(app->waitForLine("Started event-driven clipboard monitoring")) << app->output();

    struct Case {
        std::string name;
        std::string type;
        std::string bytes; // or, when empty, the file `fixture`
        std::string fixture;
        std::string search; // typed in the popup; when empty the clip is reached with Down
    };
    const std::vector<Case> cases = {
        {"text", "text/plain;charset=utf-8", "fennec tally\tcolumn two \xF0\x9F\xA6\x8A\r\nsecond line\r\n", "",
         "fennec tally"},
        {"html", "text/html", "<p>Heron <b>ledger</b> &amp; notes</p>", "", "heron ledger"},
        {"png", "image/png", "", std::string(VELMORA_SOURCE_DIR) + "/tests/data/four-pixels.png", ""},
    };
    for (const auto& clip : cases) {
        SCOPED_TRACE(clip.name);
        const auto copied = data.path() / ("copied-" + clip.name);
        if (clip.bytes.empty()) {
            std::filesystem::copy_file(clip.fixture, copied);
        } else {
            std::ofstream(copied, std::ios::binary) << clip.bytes;
        }
        ASSERT_NO_FATAL_FAILURE(copyFile(clip.type, copied));
        // Something else is copied after it, so that choosing it has to put it back.
        ASSERT_NO_FATAL_FAILURE(copy("after-" + clip.name + ".txt", "text/plain", "copied after the " + clip.name));

        // Keys typed before the popup has the keyboard would go nowhere: it says when it has it.
        const std::string holder = "Popup keyboard holder: the search field";
        const auto holders = app->count(holder);
        ASSERT_TRUE(secondLaunch("--show"));
        ASSERT_TRUE(app->waitForLine(holder, 15s, holders + 1)) << app->output() << failureContext();
        // Once the compositor tells the application that the clipboard holds its own write.
        const std::string written = "Skipped the app's own pasteboard write";
        const auto writes = app->count(written);
        if (!clip.search.empty()) {
            const std::string one = "Popup list shows 1 of";
            const auto ones = app->count(one);
            ASSERT_NO_FATAL_FAILURE(type(shellQuoted(clip.search)));
            ASSERT_TRUE(app->waitForLine(one, 15s, ones + 1)) << app->output();
            ASSERT_NO_FATAL_FAILURE(type("-k Return"));
        } else {
            ASSERT_NO_FATAL_FAILURE(type("-k Down -k Return"));
        }
        ASSERT_TRUE(app->waitForLine(written, 15s, writes + 1)) << app->output();

        const auto pasted = data.path() / ("pasted-" + clip.name);
        ASSERT_EQ(inSession("wl-paste -n -t " + shellQuoted(clip.type) + " > " + shellQuoted(pasted.string())), 0)
            << failureContext();
        EXPECT_EQ(fileTextOf(pasted), fileTextOf(copied)) << app->output();
    }
    EXPECT_TRUE(quit(*app)) << app->output();
}

// weston offers no clipboard manager's protocol, and there is no X display to fall back on.
TEST_F(WaylandRoadTest, OnWestonItStartsSaysTheClipboardCannotBeWatchedAndOpensThePopup) {
    ASSERT_NO_FATAL_FAILURE(startCompositor(CompositorKind::weston));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(app->waitForLine("Clipboard: none (", 1s)) << app->output();

    const auto lists = app->count("Popup list shows");
    ASSERT_TRUE(secondLaunch("--show"));
    EXPECT_TRUE(app->waitForLine("Popup list shows", 15s, lists + 1)) << app->output() << failureContext();
    // Its banner says why nothing is captured.
    EXPECT_TRUE(app->waitForLine("Popup banner: velmora-popup.clipboard-unwatched-banner", 15s)) << app->output();
    EXPECT_EQ(app->waitForExit(0ms), std::nullopt) << "it stopped\n" << app->output();
    EXPECT_EQ(app->output().find("terminate called"), std::string::npos) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

TEST_F(WaylandRoadTest, WithNoDisplayAtAllItSaysWhyAndExits) {
    ScopedEnvironment noWayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnvironment noSessionType("XDG_SESSION_TYPE", std::nullopt);
    std::string command = "env";
    for (const auto& [name, value] : environment()) command += " " + name + "=" + shellQuoted(value);
    const auto errors = data.path() / "stderr.txt";
    command += " " + shellQuoted(waylandExecutable) + " >/dev/null 2>" + shellQuoted(errors.string());
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    // sh gives 128 + the signal's number for a program a signal ended (134: an abort).
    EXPECT_EQ(WEXITSTATUS(status), 1) << fileTextOf(errors);
    const auto message = fileTextOf(errors);
    // It names both ways to a display: WAYLAND_DISPLAY, and DISPLAY on its own.
    const auto count = [&](const std::string& word) {
        std::size_t n = 0;
        for (auto at = message.find(word); at != std::string::npos; at = message.find(word, at + 1)) ++n;
        return n;
    };
    EXPECT_GT(count("WAYLAND_DISPLAY"), 0u) << message;
    EXPECT_GT(count("DISPLAY"), count("WAYLAND_DISPLAY")) << message;
    EXPECT_EQ(message.find("terminate called"), std::string::npos) << message;
}

} // namespace
} // namespace velmora::testing
