// The intent subcommands end to end: the real executable running with a data
// folder and keyring of the test's own, copies made in another application,
// and `velmora intent …` asking it over its automation socket.

#include "tests/app/shell_process/VelmoraProcessFixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::testing {
namespace {

class AutomationIntentTest : public VelmoraProcessTest {
protected:
    void SetUp() override {
        VelmoraProcessTest::SetUp();
        if (IsSkipped()) return;
        // The user's private runtime folder, where the automation socket lives.
        std::filesystem::create_directory(data.path() / "run");
        std::filesystem::permissions(data.path() / "run", std::filesystem::perms::owner_all);
    }

    std::map<std::string, std::string> intentEnvironment() const {
        auto environment = this->environment();
        environment["XDG_RUNTIME_DIR"] = (data.path() / "run").string();
        return environment;
    }

    void allowAutomation(bool allowed) {
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config.path() / "Velmora" / "defaults.json"));
        settings.set("velmora.agents.allowed", DefaultsValue(allowed));
    }

    std::unique_ptr<VelmoraProcess> start() {
        auto app = std::make_unique<VelmoraProcess>(executable, intentEnvironment());
        EXPECT_TRUE(app->waitForLine("Started event-driven clipboard monitoring")) << app->output();
        EXPECT_TRUE(app->waitForLine("Automation socket ready", 10s)) << app->output();
        return app;
    }

    void copy(const std::string& text) {
        const auto file = data.path() / ("copy" + std::to_string(++copies) + ".txt");
        std::ofstream(file) << text;
        copyWithXclip("text/plain", file);
    }

    struct Answer {
        std::optional<int> status;
        std::string output;
    };
    Answer intent(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"intent"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        VelmoraProcess client(executable, intentEnvironment(), command);
        Answer answer;
        answer.status = client.waitForExit(30s);
        answer.output = client.output();
        return answer;
    }

    int copies = 0;
};

TEST_F(AutomationIntentTest, EveryIntentAgainstTheRunningInstance) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";

    {
        // Automation stays off until the user turns it on.
        auto app = start();
        const auto refused = intent({"security-status"});
        EXPECT_EQ(refused.status, 1) << refused.output;
        // It names the switch that allows them, which takes effect without a restart.
        EXPECT_NE(refused.output.find("Scripts and AI agents are turned off in Velmora. Turn on Allow scripts and AI "
                                      "agents in Settings › Privacy to use them."),
                  std::string::npos)
            << refused.output;
        ASSERT_TRUE(quit(*app)) << app->output();
    }
    // Nobody listens once it has quit.
    const auto nobody = intent({"security-status"});
    EXPECT_EQ(nobody.status, 1);
    EXPECT_NE(nobody.output.find("Velmora is not running"), std::string::npos) << nobody.output;

    allowAutomation(true);
    auto app = start();
    copy("meeting notes for friday");
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, 1)) << app->output();
    copy("deploy key AKIAZ7Q2M4R8T1VX6WYB");
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, 2)) << app->output();

    const auto status = intent({"security-status"});
    EXPECT_EQ(status.status, 0) << status.output;
    EXPECT_NE(status.output.find("Velmora Security Status:\n\u2022 Total items: 2\n"), std::string::npos)
        << status.output;
    EXPECT_NE(status.output.find("\u2022 Encryption: AES-256-GCM active"), std::string::npos) << status.output;

    const auto found = intent({"search", "meeting"});
    EXPECT_EQ(found.status, 0) << found.output;
    EXPECT_NE(found.output.find("Found 1 items:\n1. meeting notes for friday"), std::string::npos) << found.output;
    // The key is never served, so a search for it finds nothing.
    const auto secret = intent({"search", "AKIAZ7"});
    EXPECT_NE(secret.output.find("No clipboard items found matching \"AKIAZ7\"."), std::string::npos) << secret.output;

    // The newest clip holds a key: it is not pasted.
    const auto refusedPaste = intent({"paste"});
    EXPECT_EQ(refusedPaste.status, 0) << refusedPaste.output;
    EXPECT_NE(refusedPaste.output.find("contains a detected secret, so it wasn't pasted."), std::string::npos)
        << refusedPaste.output;
    EXPECT_EQ(refusedPaste.output.find("AKIAZ7Q2M4R8T1VX6WYB"), std::string::npos);

    copy("hello from automation");
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, 3)) << app->output();
    const auto pasted = intent({"paste"});
    EXPECT_EQ(pasted.status, 0) << pasted.output;
    EXPECT_NE(pasted.output.find("hello from automation"), std::string::npos) << pasted.output;

    // No model server is named here: the summary is refused with a sentence, not an error.
    const auto summary = intent({"summarize"});
    EXPECT_EQ(summary.status, 0) << summary.output;
    EXPECT_FALSE(summary.output.empty());

    const auto shown = intent({"show"});
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_TRUE(app->waitForLine("Hotkey pressed - showing clipboard history popup", 10s)) << app->output();

    const auto cleared = intent({"clear"});
    EXPECT_EQ(cleared.status, 0) << cleared.output;
    EXPECT_NE(cleared.output.find("Cleared 3 items. 0 pinned items and snippets kept."), std::string::npos)
        << cleared.output;
    EXPECT_NE(intent({"security-status"}).output.find("Total items: 0"), std::string::npos);

    const auto unknown = intent({"launch"});
    EXPECT_EQ(unknown.status, 1) << unknown.output;
    // Clip text never reaches the log.
    EXPECT_EQ(app->output().find("meeting notes"), std::string::npos) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
