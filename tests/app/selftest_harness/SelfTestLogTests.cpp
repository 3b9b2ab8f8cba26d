/*
 * Checks where self-test lines end up: the log file, standard output and the app log. The fixture
 * builds a harness whose output callback appends to a vector, so a test can compare that vector
 * with the text read back from the log in a temporary folder. Most tests call the harness's
 * assertion and marker methods directly. One instead drives a whole run by advancing a manual
 * executor until the harness reports that it has finished.
 */
#include "app/selftest/SelfTestHarness.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// A missing path, a folder and an empty file all read as an empty string, so an empty result alone
// does not show that the file exists. The error_code overload keeps a failed lookup from throwing.
std::string fileText(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {};
    const Bytes bytes = Files::readFile(path, 1 << 20);
    return std::string(bytes.begin(), bytes.end());
}

class SelfTestLogTest : public ::testing::Test {
protected:
    std::shared_ptr<SelfTestHarness> harness() {
        SelfTestHarness::Environment env;
        env.main = &main;
        env.logPath = logPath;
        // The callback holds the fixture's this pointer, so it must not be called after the
        // fixture is gone.
        env.standardOutput = [this](const std::string& line) { output.push_back(line); };
        return std::make_shared<SelfTestHarness>(std::move(env));
    }

    // Must stay declared before logPath, whose initializer uses it: members are initialized in
    // declaration order.
    TemporaryFolder folder;
    std::filesystem::path logPath = folder / "Velmora_selftest.log";
    ManualExecutor main;
    std::vector<std::string> output;
};

TEST_F(SelfTestLogTest, AssertionsAreCountedAndWrittenWithTheirPrefix) {
    auto h = harness();
    EXPECT_TRUE(h->assertThat(true, "Clipboard monitoring started"));
    EXPECT_EQ(h->failureCount(), 0);
    EXPECT_FALSE(h->assertThat(false, "Clipboard monitoring started"));
    EXPECT_EQ(h->failureCount(), 1);
    // A marker is passed as the whole line, symbol and prefix included, whereas assertThat is
    // given only the message and the prefix is added for it.
    h->recordMarker("⏭️ SELFTEST: Skipped something (a reason)");

    EXPECT_EQ(fileText(logPath), "✅ SELFTEST: Clipboard monitoring started\n"
                                 "❌ SELFTEST: Clipboard monitoring started\n"
                                 "⏭️ SELFTEST: Skipped something (a reason)\n");
    EXPECT_THAT(output, ::testing::ElementsAre("✅ SELFTEST: Clipboard monitoring started",
                                               "❌ SELFTEST: Clipboard monitoring started",
                                               "⏭️ SELFTEST: Skipped something (a reason)"));
}

TEST_F(SelfTestLogTest, AssertionsReachTheAppLogUnderTheSelfTestCategory) {
    std::vector<std::string> logged;
    const auto previous = Logger::setSink([&logged](LogLevel level, const std::string& subsystem,
                                                    const std::string& category, const std::string& message) {
        logged.push_back(std::string(logLevelName(level)) + " " + subsystem + "/" + category + " " + message);
    });
    auto h = harness();
    h->assertThat(true, "passed one");
    h->assertThat(false, "failed one");
    h->recordMarker("🧪 SELFTEST: a note");
    // The sink refers to the local vector, so the previous one has to go back before this test
    // returns.
    Logger::setSink(previous);
    // Two entries for three calls: the marker does not reach the app log. Passes arrive at info
    // and failures at error, with the symbol but without "SELFTEST:".
    EXPECT_THAT(logged, ::testing::ElementsAre(
                            std::string(logLevelName(LogLevel::info)) + " com.velmora.app/SelfTest ✅ passed one",
                            std::string(logLevelName(LogLevel::error)) + " com.velmora.app/SelfTest ❌ failed one"));
}

TEST_F(SelfTestLogTest, LinesFollowWhatEarlierRunsLeft) {
    Files::atomicWrite(logPath, std::string_view("🧪 SELFTEST: RESULT PASS\n"), 0644);
    auto h = harness();
    h->recordMarker("🧪 SELFTEST: Starting");
    EXPECT_EQ(fileText(logPath), "🧪 SELFTEST: RESULT PASS\n🧪 SELFTEST: Starting\n");
}

TEST_F(SelfTestLogTest, MessagesAreWrittenExactlyAsGiven) {
    auto h = harness();
    h->assertThat(true, "");
    h->assertThat(false, "first line\nsecond line");
    // An empty message still leaves the space after the colon, and an embedded newline is kept, so
    // "second line" stands without a prefix.
    EXPECT_EQ(fileText(logPath), "✅ SELFTEST: \n❌ SELFTEST: first line\nsecond line\n");
}

TEST_F(SelfTestLogTest, AnUnwritableLogLosesTheLinesButNotTheFailures) {
    // A folder where the file should be: nothing can open it for writing, not even root.
    std::filesystem::create_directories(logPath);
    SelfTestHarness::Environment env;
    env.main = &main;
    env.logPath = logPath;
    env.arguments = {"velmora", "--selftest"};
    env.standardOutput = [this](const std::string& line) { output.push_back(line); };
    std::vector<int> statuses;
    env.exit = [&statuses](int status) { statuses.push_back(status); };
    env.flushPendingHistoryWrites = []() -> Task<void> { co_return; };
    auto h = std::make_shared<SelfTestHarness>(std::move(env));
    h->runIfEnabled();
    // At most 4000 steps of 5 ms, or 20 seconds of executor time, so a run that never finishes
    // fails the checks below instead of looping forever.
    for (int i = 0; i < 4000 && !h->isFinished(); ++i) main.advance(std::chrono::milliseconds(5));

    EXPECT_TRUE(std::filesystem::is_directory(logPath));
    EXPECT_GT(h->failureCount(), 0);
    EXPECT_THAT(statuses, ::testing::ElementsAre(1));
    // The person at the terminal still reads the run.
    EXPECT_EQ(output.front(), "🧪 SELFTEST: Starting");
    EXPECT_THAT(output.back(), ::testing::StartsWith("🧪 SELFTEST: RESULT FAIL ("));
}

TEST_F(SelfTestLogTest, WithNoLogFileTheLinesStillGoToStandardOutput) {
    SelfTestHarness::Environment env;
    env.main = &main;
    env.standardOutput = [this](const std::string& line) { output.push_back(line); };
    auto h = std::make_shared<SelfTestHarness>(std::move(env));
    h->assertThat(true, "still shown");
    EXPECT_THAT(output, ::testing::ElementsAre("✅ SELFTEST: still shown"));
    // The environment above was never given this path.
    EXPECT_FALSE(std::filesystem::exists(logPath));
}

} // namespace
} // namespace velmora::testing
