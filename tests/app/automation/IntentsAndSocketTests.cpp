#include "tests/app/automation/AutomationTestSupport.hpp"

#include "app/automation/AgentToolCatalog.hpp"
#include "app/automation/AutomationSocket.hpp"
#include "app/automation/PDFReader.hpp"
#include "app/automation/VelmoraIntents.hpp"
#include "platform/foundation/Files.hpp"
#include "tests/support/NestedJSONFixture.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>

namespace velmora::testing {
namespace {

TEST(VelmoraIntentsTest, TheProviderListsSixShortcutsInOrder) {
    const auto shortcuts = VelmoraIntents::appShortcuts();
    ASSERT_EQ(shortcuts.size(), 6u);
    std::vector<std::string_view> titles;
    std::vector<std::size_t> phraseCounts;
    for (const auto& shortcut : shortcuts) {
        titles.push_back(shortcut.shortTitle);
        phraseCounts.push_back(shortcut.phrases.size());
        for (const auto phrase : shortcut.phrases) {
            EXPECT_NE(phrase.find(VelmoraIntents::applicationNameToken), std::string_view::npos) << phrase;
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string_view>{"Show Clipboard", "Paste Last Clip", "Clear History",
                                                     "Search Clipboard", "Summarize Last Clip", "Security Status"}));
    EXPECT_EQ(phraseCounts, (std::vector<std::size_t>{3, 2, 2, 2, 2, 2}));
}

TEST(VelmoraIntentsTest, SearchAndClearTexts) {
    using Result = AgentToolService::SearchResult;
    EXPECT_EQ(VelmoraIntentRunner::searchText(Result{1, {"one"}}, "o"), "Found 1 items:\n1. one");
    EXPECT_EQ(VelmoraIntentRunner::searchText(Result{}, "needle"), "No clipboard items found matching \"needle\".");
    EXPECT_EQ(VelmoraIntentRunner::searchText(Result{}, ""), "No clipboard items found matching \"\".");
    const auto twelve = VelmoraIntentRunner::searchText(Result{12, {"a", "b", "c", "d", "e"}}, "x");
    EXPECT_EQ(twelve, "Found 12 items:\n1. a\n2. b\n3. c\n4. d\n5. e");
    EXPECT_EQ(VelmoraIntentRunner::clearText({7, 5}), "Cleared 7 items. 5 pinned items and snippets kept.");
    // The clips that do not open are kept: whether they are pinned cannot be read.
    EXPECT_EQ(VelmoraIntentRunner::clearText({7, 5, 1}),
              "Cleared 7 items. 5 pinned items and snippets kept. Velmora can't open 1 of its clips, so it can't tell "
              "whether it is pinned: it is kept.");
    EXPECT_EQ(VelmoraIntentRunner::clearText({0, 0, 300}),
              "Cleared 0 items. 0 pinned items and snippets kept. Velmora can't open 300 of its clips, so it can't "
              "tell whether they are pinned: they are kept.");
}

TEST(VelmoraIntentsTest, PrintedAnswersCarryNoTerminalControls) {
    EXPECT_EQ(VelmoraIntents::printable("Found 1 items:\n1. a\tb"), "Found 1 items:\n1. a\tb");
    EXPECT_EQ(VelmoraIntents::printable("\x1b]0;owned\x07x\r\xC2\x9B"
                                        "2J caf\xC3\xA9"),
              "\xEF\xBF\xBD]0;owned\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD"
              "2J caf\xC3\xA9");
}

class IntentRunnerTest : public ::testing::Test {
protected:
    ManualExecutor main;
    GuardRig rig;
    FakeAgentHistory history;
    PDFReader reader{main, std::chrono::seconds(5),
                     [](const Bytes&, const std::function<bool()>&) { return PDFReader::PDFReading::unreadable(); }};
    AgentToolService tools{AgentToolService::Services{history, rig.guard, reader}};
    std::vector<std::string> events;
    int shown = 0;
    VelmoraIntentRunner runner{VelmoraIntentRunner::Services{
        tools, rig.guard, [this] { ++shown; }, [this](std::string_view event) { events.emplace_back(event); }}};
};

TEST_F(IntentRunnerTest, ShowIsRefusedWhileAutomationIsOff) {
    rig.defaults->set(AgentAccessSetting::key, DefaultsValue(false));
    const auto reply = runToEnd(main, runner.perform({"show"}));
    EXPECT_FALSE(reply.succeeded);
    EXPECT_EQ(reply.text, AgentAccessError::description(AgentAccessGuard::DenialReason::userSetting));
    EXPECT_EQ(events, std::vector<std::string>{"shortcut_show_history"});
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(rig.audits.values("decision"), std::vector<std::string>{"denied"});

    rig.defaults->set(AgentAccessSetting::key, DefaultsValue(true));
    EXPECT_EQ(runToEnd(main, runner.perform({"show"})), (VelmoraIntentRunner::Reply{true, ""}));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(rig.audits.entries.back().at("result"), "requested");
}

TEST_F(IntentRunnerTest, ErrorsAndBadRequestsBecomeFailedReplies) {
    EXPECT_EQ(runToEnd(main, runner.perform({"paste"})),
              (VelmoraIntentRunner::Reply{false, "No clipboard items available. Copy something to get started."}));
    EXPECT_FALSE(runToEnd(main, runner.perform({"search"})).succeeded); // the query is missing
    EXPECT_FALSE(runToEnd(main, runner.perform({"launch-rockets"})).succeeded);
    EXPECT_FALSE(runToEnd(main, runner.perform({})).succeeded);
    EXPECT_EQ(runToEnd(main, runner.perform({"search", "x"})).text, "No clipboard items found matching \"x\".");
    EXPECT_EQ(events, (std::vector<std::string>{"shortcut_paste_last_clip", "shortcut_search"}));
}

// The user's private runtime folder; each test names its own data folder, so
// their sockets do not meet, and a socket's file goes with it.
struct RuntimeFolder {
    std::filesystem::path path = Files::usableRuntimeDirectory().value_or(std::filesystem::path());
};

TEST(AutomationSocketTest, AnswersOnlyThisUserAndIsPrivate) {
    RuntimeFolder runtime;
    if (runtime.path.empty()) GTEST_SKIP() << "needs a private $XDG_RUNTIME_DIR";
    const auto path =
        AutomationSocket::socketPath("/velmora-tests/" + std::to_string(::getpid()) + "/one", runtime.path);
    ASSERT_TRUE(path);
    EXPECT_NE(path,
              AutomationSocket::socketPath("/velmora-tests/" + std::to_string(::getpid()) + "/two", runtime.path));
    EXPECT_FALSE(AutomationSocket::socketPath("/velmora-tests/" + std::to_string(::getpid()) + "/one", std::nullopt));
    AutomationSocket socket(*path, [](std::vector<std::string> arguments, AutomationSocket::Respond respond) {
        std::string joined;
        for (const auto& argument : arguments) joined += "[" + argument + "]";
        std::thread([respond, joined] { respond({true, joined}); }).detach();
    });
    struct stat status {};
    ASSERT_EQ(::stat(path->c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const auto reply = AutomationSocket::send(*path, {"search", "a b"}, std::chrono::seconds(5));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->succeeded);
    EXPECT_EQ(reply->text, "[search][a b]");
    EXPECT_FALSE(AutomationSocket::send(runtime.path / ("velmora-nobody-" + std::to_string(::getpid()) + ".sock"),
                                        {"show"}, std::chrono::seconds(1)));
}

TEST(AutomationSocketTest, ASilentClientDoesNotHoldTheOthersUp) {
    RuntimeFolder runtime;
    if (runtime.path.empty()) GTEST_SKIP() << "needs a private $XDG_RUNTIME_DIR";
    const auto path =
        *AutomationSocket::socketPath("/velmora-tests/" + std::to_string(::getpid()) + "/silent", runtime.path);
    AutomationSocket socket(path, [](std::vector<std::string>, AutomationSocket::Respond respond) {
        respond({true, "ok"});
    });
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto reply = AutomationSocket::send(path, {"security-status"}, std::chrono::seconds(10));
    ::close(silent);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, "ok");
    EXPECT_LT(std::chrono::steady_clock::now() - started, AutomationSocket::requestTimeout + std::chrono::seconds(2));
}

// Connects as another user and asks; 0: an answer came, 1: the connection closed without one,
// 2: no connection. Only system calls after the fork.
int askAsAnotherUser(const std::filesystem::path& path, uid_t uid) {
    const std::string request = AutomationSocket::encodeRequest({"security-status"});
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        const int connection = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (connection < 0 ||
            ::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::_exit(2);
        }
        if (::send(connection, request.data(), request.size(), MSG_NOSIGNAL) < 0) ::_exit(1);
        ::shutdown(connection, SHUT_WR);
        char answer[16];
        ::_exit(::read(connection, answer, sizeof(answer)) > 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AutomationSocketTest, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.path().c_str(), 0711);
    const auto path = folder.path() / "intent.sock";
    std::atomic<int> asked{0};
    AutomationSocket socket(path, [&asked](std::vector<std::string>, AutomationSocket::Respond respond) {
        ++asked;
        respond({true, "status"});
    });
    // The socket is closed to others; opened here, so that only the peer check stands in the way.
    EXPECT_EQ(askAsAnotherUser(path, 65534), 2);
    ::chmod(path.c_str(), 0666);
    EXPECT_EQ(askAsAnotherUser(path, 65534), 1);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(AutomationSocket::send(path, {"security-status"}, std::chrono::seconds(5)));
    EXPECT_EQ(asked, 1);
}

TEST(AutomationSocketTest, TheWireFormsRejectMalformedMessages) {
    EXPECT_EQ(AutomationSocket::decodeRequest(AutomationSocket::encodeRequest({"a", ""})),
              (std::vector<std::string>{"a", ""}));
    EXPECT_FALSE(AutomationSocket::decodeRequest("VELMORA-INTENT-1\nunterminated"));
    EXPECT_FALSE(AutomationSocket::decodeRequest("HELLO\n"));
    EXPECT_FALSE(AutomationSocket::decodeReply("maybe"));
    EXPECT_EQ(AutomationSocket::decodeReply("ERR\nno")->text, "no");
}

TEST(AgentToolCatalogTest, NamesAndReplies) {
    EXPECT_EQ(AgentToolCatalog::id("get_last_clip"), AgentToolID::pasteLastClip);
    for (const auto* name : {"pasteLastClip", "GET_LAST_CLIP", " get_last_clip"}) {
        EXPECT_FALSE(AgentToolCatalog::id(name)) << name;
    }
    const auto summarize = AgentToolCatalog::descriptor(AgentToolID::summarizeClip);
    ASSERT_TRUE(summarize);
    EXPECT_EQ(summarize->mcpName, "summarize_clip");
    EXPECT_EQ(summarize->description,
              "Summarize the most recent clip on-device. Refused if the clip contains a detected secret.");
    EXPECT_FALSE(AgentToolIDs::fromRawValue("summarize_clip"));
    EXPECT_EQ(AgentToolIDs::fromRawValue("summarizeClip"), AgentToolID::summarizeClip);
    EXPECT_EQ(VelmoraAgentXPC::SearchReply{}.encode(), R"({"totalMatches":0,"redactedResults":[]})");
    EXPECT_FALSE(VelmoraAgentXPC::SearchReply::decode(R"({"totalMatches":0})"));
    EXPECT_FALSE(VelmoraAgentXPC::SearchReply::decode(R"({"redactedResults":[]})"));
    EXPECT_EQ(VelmoraAgentXPC::SearchReply::decode(R"({"redactedResults":["a"],"totalMatches":3})"),
              (VelmoraAgentXPC::SearchReply{3, {"a"}}));
    // A reply from another process nesting past the bound is refused before it is built.
    EXPECT_FALSE(VelmoraAgentXPC::SearchReply::decode(
        withNestedTooDeepMember(R"({"redactedResults":["a"],"totalMatches":3})")));
}

} // namespace
} // namespace velmora::testing
