#include "app/desktop/DesktopLinkOpener.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// An opener over a scripted command, answering on a manual main executor, that records what it
// shows and copies.
struct LinkOpenerRig {
    ManualExecutor main;
    std::vector<DesktopLinkOpener::Failure> shown;
    std::vector<std::string> copied;
    bool clipboardPresent = true;
    // Answers handed to the main thread so far.
    std::atomic<int> posted{0};
    std::mutex postedMutex;
    std::condition_variable postedChanged;

    LinkOpenerRig() = default;
    LinkOpenerRig(const LinkOpenerRig&) = delete;
    LinkOpenerRig& operator=(const LinkOpenerRig&) = delete;
    ~LinkOpenerRig() { std::lock_guard lock(postedMutex); }

    // Until `count` answers have been handed to the main thread, or 10 s have passed.
    bool waitForPosts(int count) {
        std::unique_lock lock(postedMutex);
        return postedChanged.wait_for(lock, 10s, [&] { return posted >= count; });
    }

    std::shared_ptr<DesktopLinkOpener> make(std::vector<std::string> command, std::chrono::milliseconds settle = 2s) {
        DesktopLinkOpener::Environment environment;
        environment.toMain = [this](std::function<void()> work) {
            // Handed over and told under the lock: the main thread may run the answer at once and
            // finish the test, but the rig's end takes the lock, so it waits until this thread is
            // done with the rig.
            std::lock_guard lock(postedMutex);
            main.post(std::move(work));
            ++posted;
            postedChanged.notify_all();
        };
        environment.showFailure = [this](const DesktopLinkOpener::Failure& failure) { shown.push_back(failure); };
        environment.copyText = [this](const std::string& text) {
            if (!clipboardPresent) return false;
            copied.push_back(text);
            return true;
        };
        environment.command = std::move(command);
        environment.settle = settle;
        return std::make_shared<DesktopLinkOpener>(std::move(environment));
    }

    // Runs the main executor until `answer` is known (the opener's wait runs on a thread of its own
    // and hands its answer over to the main executor).
    void waitFor(const std::optional<bool>& answer) {
        main.runUntilIdle();
        for (int handed = posted + 1; !answer && waitForPosts(handed); ++handed) main.runUntilIdle();
    }
};

std::string linkOpenerFileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DesktopLinkOpenerTest, TheOpenersAnswerDecidesAndOnlyAFailureIsShownWithTheWholeLink) {
    struct Case {
        const char* what;
        std::vector<std::string> command;
        bool opened;
    };
    const Case cases[] = {
        {"the opener handed the link on", {"true"}, true},
        {"no browser set up (xdg-open's exit 3)", {"sh", "-c", "exit 3", "sh"}, false},
        {"the opener failed", {"false"}, false},
        {"no opener installed", {"/nonexistent/xdg-open"}, false},
        {"a browser kept in the foreground", {"sh", "-c", "sleep 5", "sh"}, true},
    };
    const std::string link = "https://velmora.app/release-notes";
    for (const Case& c : cases) {
        LinkOpenerRig rig;
        auto opener = rig.make(c.command, 300ms);
        std::optional<bool> answer;
        opener->open(link, [&answer](bool opened) { answer = opened; });
        rig.waitFor(answer);
        ASSERT_TRUE(answer.has_value()) << c.what;
        EXPECT_EQ(*answer, c.opened) << c.what;
        if (c.opened) {
            EXPECT_TRUE(rig.shown.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(rig.shown.size(), 1u) << c.what;
        EXPECT_EQ(rig.shown[0].title, "The link couldn't be opened") << c.what;
        EXPECT_EQ(rig.shown[0].message, "No program on this computer could open https://velmora.app/release-notes. "
                                        "Copy the link to open it another way.")
            << c.what;
        EXPECT_EQ(rig.shown[0].link, link) << c.what;
        EXPECT_TRUE(opener->copyLink(rig.shown[0].link)) << c.what;
        EXPECT_EQ(rig.copied, std::vector<std::string>{link}) << c.what;
    }
}

TEST(DesktopLinkOpenerTest, TheLinkIsTheOpenersOneArgumentAndNoShellReadsIt) {
    testing::TemporaryFolder folder;
    const auto received = folder.path() / "received";
    const auto marker = folder.path() / "ran";
    LinkOpenerRig rig;
    auto opener = rig.make({"sh", "-c", "printf %s \"$1\" > \"$0\"", received.string()});
    const std::string link = "https://example.org/?q=a;touch${IFS}" + marker.string() + "&b='c'`touch${IFS}" +
                             marker.string() + "`$(touch${IFS}" + marker.string() + ")";
    std::optional<bool> answer;
    opener->open(link, [&answer](bool opened) { answer = opened; });
    rig.waitFor(answer);
    ASSERT_EQ(answer, std::optional<bool>(true));
    EXPECT_EQ(linkOpenerFileText(received), link);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(DesktopLinkOpenerTest, WhatIsNoAbsoluteLinkIsRefusedWithoutStartingTheOpener) {
    testing::TemporaryFolder folder;
    const auto marker = folder.path() / "ran";
    const std::vector<std::string> refused{"",
                                           "-h",
                                           "--manual",
                                           "/etc/passwd",
                                           "velmora.app/terms",
                                           "1http://example.org",
                                           "https:",
                                           "https://example.org/a b",
                                           "https://example.org/\nsecond",
                                           "https://example.org/\x7F"};
    for (const auto& link : refused) {
        LinkOpenerRig rig;
        auto opener = rig.make({"sh", "-c", "touch \"$0\"", marker.string()});
        std::optional<bool> answer;
        opener->open(link, [&answer](bool opened) { answer = opened; });
        EXPECT_EQ(answer, std::optional<bool>(false)) << "refused at once: " << link;
        EXPECT_EQ(rig.shown.size(), 1u) << "and said: " << link;
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    for (const char* link :
         {"https://velmora.app/privacy", "mailto:support@velmora.app", "file:///tmp/x", "x-scheme+handler.1:thing"}) {
        EXPECT_TRUE(DesktopLinkOpener::isOpenableLink(link)) << link;
    }
}

TEST(DesktopLinkOpenerTest, ALongLinkIsShortenedInTheMessageButCopiedWhole) {
    const std::string link = "https://example.org/" + std::string(300, 'a') + "\xC3\xA9" + "tail";
    const std::string message = DesktopLinkOpener::failureMessage(link);
    const std::string shown = link.substr(0, DesktopLinkOpener::shownLinkLength) + "…";
    EXPECT_EQ(message, "No program on this computer could open " + shown + ". Copy the link to open it another way.");
    // A cut inside a character drops the whole character.
    const std::string accented = std::string(199, 'x') + "\xC3\xA9" + "y";
    EXPECT_EQ(DesktopLinkOpener::failureMessage(accented), "No program on this computer could open " +
                                                               std::string(199, 'x') +
                                                               "…. Copy the link to open it another way.");

    LinkOpenerRig rig;
    auto opener = rig.make({"false"});
    std::optional<bool> answer;
    opener->open(link, [&answer](bool opened) { answer = opened; });
    rig.waitFor(answer);
    ASSERT_EQ(rig.shown.size(), 1u);
    EXPECT_EQ(rig.shown[0].link, link);
    rig.clipboardPresent = false;
    EXPECT_FALSE(opener->copyLink(link)) << "a copy with no clipboard is not reported as made";
}

TEST(DesktopLinkOpenerTest, ACallerThatSaysTheFailureItselfGetsTheAnswerAndNoAlert) {
    LinkOpenerRig rig;
    auto opener = rig.make({"sh", "-c", "exit 4", "sh"});
    std::optional<bool> answer;
    opener->open(
        "file:///home/me/Audit%20exports", [&answer](bool opened) { answer = opened; }, false);
    rig.waitFor(answer);
    EXPECT_EQ(answer, std::optional<bool>(false));
    EXPECT_TRUE(rig.shown.empty());
}

TEST(DesktopLinkOpenerTest, AnAnswerAfterTheOpenerWentIsDropped) {
    LinkOpenerRig rig;
    auto opener = rig.make({"sh", "-c", "sleep 0.2; exit 3", "sh"});
    bool answered = false;
    opener->open("https://velmora.app/terms", [&answered](bool) { answered = true; });
    opener.reset();
    ASSERT_TRUE(rig.waitForPosts(1)) << "the opener's answer came";
    rig.main.runUntilIdle();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(rig.shown.empty());
}

} // namespace
} // namespace velmora
