#include "app/account/AuthCallbackInbox.hpp"
#include "app/account/DesktopBrowserOpener.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/PollUntil.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;

std::optional<std::string> readWhole(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits in real time for `done`, running the executor's work meanwhile.
template <typename Predicate>
bool runUntil(ManualExecutor& main, Predicate done, std::chrono::seconds limit = 10s) {
    return testing::pollUntil(
        [&] {
            main.runUntilIdle();
            return done();
        },
        limit, 10ms);
}

// Until this process has no child left: every opener started has ended and been waited for.
bool noChildProcessLeft(std::chrono::seconds limit = 10s) {
    return testing::pollUntil(
        [] {
            for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
                std::ifstream stat(entry.path() / "stat");
                std::string text;
                if (!stat || !std::getline(stat, text)) continue;
                // The parent's id is the second field after the name, which ends the last ')'.
                std::istringstream fields(text.substr(text.rfind(')') + 1));
                std::string state;
                pid_t parent = 0;
                if (fields >> state >> parent && parent == ::getpid()) return false;
            }
            return true;
        },
        limit, 5ms);
}

// A stand-in for xdg-open that adds its arguments, one per line, to a file and exits with a status.
std::vector<std::string> recordingOpener(const std::filesystem::path& record, int exitStatus) {
    return {"/bin/sh", "-c", "printf '%s\\n' \"$@\" >> \"$0\"; exit " + std::to_string(exitStatus), record.string()};
}

TEST(DesktopBrowserOpenerTest, HandsTheAddressOverAsOneArgumentWithoutAShell) {
    TemporaryFolder folder;
    const auto record = folder.path() / "arguments";
    ManualExecutor main;
    AuthCallbackInbox inbox;
    const auto open = DesktopBrowserOpener::make(main, inbox, recordingOpener(record, 0));
    // Shell syntax in the address stays text: it is one argument, never a command line.
    const auto planted = folder.path() / "pwned";
    const std::string address =
        "https://auth.example.com/oauth2/authorize?state=a;b&x=$(touch${IFS}" + planted.string() + ")'q' r";
    ASSERT_TRUE(open(address));
    ASSERT_TRUE(runUntil(main, [&] { return readWhole(record).has_value() && !readWhole(record)->empty(); }));
    EXPECT_EQ(readWhole(record), address + "\n");
    EXPECT_FALSE(std::filesystem::exists(planted));
}

TEST(DesktopBrowserOpenerTest, OpensOnlyHttpsAddresses) {
    TemporaryFolder folder;
    const auto record = folder.path() / "arguments";
    ManualExecutor main;
    AuthCallbackInbox inbox;
    const auto open = DesktopBrowserOpener::make(main, inbox, recordingOpener(record, 0));
    for (const char* address : {"http://auth.example.com/", "file:///etc/passwd", "--help", "velmora://auth/callback"}) {
        EXPECT_FALSE(open(address)) << address;
    }
    // An address it takes, opened after them, is the only one the record holds once the opener
    // has ended: nothing was started for a refused address.
    ASSERT_TRUE(open("https://auth.example.com/after"));
    ASSERT_TRUE(noChildProcessLeft());
    EXPECT_EQ(readWhole(record), "https://auth.example.com/after\n") << "nothing may be started for a refused address";
}

TEST(DesktopBrowserOpenerTest, AnOpenerThatCannotStartAnswersFalse) {
    ManualExecutor main;
    AuthCallbackInbox inbox;
    EXPECT_FALSE(DesktopBrowserOpener::make(main, inbox, {"/nonexistent/velmora-no-such-opener"})("https://a.example/"));
    EXPECT_FALSE(DesktopBrowserOpener::make(main, inbox, {})("https://a.example/"));
}

// xdg-open exits with a failure when the desktop has no browser: the waiting sign-in then ends
// with its reason at once, instead of waiting ten minutes for a callback that cannot come.
TEST(DesktopBrowserOpenerTest, AnOpenerThatFailsLaterEndsTheSignInThatWaited) {
    TemporaryFolder folder;
    ManualExecutor main;
    AuthCallbackInbox inbox;
    std::optional<OAuthSignInError> ended;
    inbox.wait({[](const std::string&) {}, [&ended](const OAuthSignInError& error) { ended = error; }});
    const auto open = DesktopBrowserOpener::make(main, inbox, recordingOpener(folder.path() / "arguments", 3));
    ASSERT_TRUE(open("https://auth.example.com/oauth2/authorize?state=s"));
    ASSERT_TRUE(runUntil(main, [&] { return ended.has_value(); }));
    EXPECT_EQ(*ended, OAuthSignInError::provider("could not open the browser"));
    EXPECT_FALSE(inbox.waitingTicket());
}

TEST(DesktopBrowserOpenerTest, AnOpenerThatSucceedsLeavesTheSignInWaiting) {
    TemporaryFolder folder;
    const auto record = folder.path() / "arguments";
    ManualExecutor main;
    AuthCallbackInbox inbox;
    bool ended = false;
    inbox.wait({[](const std::string&) {}, [&ended](const OAuthSignInError&) { ended = true; }});
    const auto open = DesktopBrowserOpener::make(main, inbox, recordingOpener(record, 0));
    ASSERT_TRUE(open("https://auth.example.com/oauth2/authorize?state=s"));
    ASSERT_TRUE(runUntil(main, [&] { return readWhole(record).has_value() && !readWhole(record)->empty(); }));
    // The opener has ended and its watcher has seen it go (a failed exit is posted as it is seen).
    ASSERT_TRUE(noChildProcessLeft());
    main.runUntilIdle();
    EXPECT_FALSE(ended);
    EXPECT_TRUE(inbox.waitingTicket());
}

} // namespace
} // namespace velmora
