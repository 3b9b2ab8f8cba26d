// The launch after a quit, or after a crash once the history had settled: the
// popup's first page is shown before the whole history is open, and the history
// that comes after holds every clip.

#include "tests/app/shell_process/VelmoraProcessFixture.hpp"

#include "core/history/HistoryStore.hpp"
#include "tests/support/PollUntil.hpp"

#include <fstream>

namespace velmora::testing {
namespace {

TEST_F(VelmoraProcessTest, AfterAQuitTheNextLaunchShowsTheFirstPageBeforeTheWholeHistory) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    const std::vector<std::string> texts = {"The first copy", "The second copy", "The third copy"};
    {
        VelmoraProcess app(executable, environment());
        ASSERT_TRUE(app.waitForLine("Started event-driven clipboard monitoring")) << app.output();
        // A launch with nothing recorded shows the history only once it is whole.
        EXPECT_EQ(app.count("History first page"), 0u) << app.output();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto file = data.path() / ("copy" + std::to_string(i) + ".txt");
            std::ofstream(file) << texts[i];
            copyWithXclip("text/plain", file);
            ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s, i + 1)) << app.output();
        }
        EXPECT_EQ(app.count("not saved"), 0u) << app.output();
        ASSERT_TRUE(quit(app)) << app.output();
    }
    VelmoraProcess app(executable, environment());
    ASSERT_TRUE(app.waitForLine("History first page: 3 clips shown")) << app.output();
    ASSERT_TRUE(app.waitForLine("History ready: 3 clips loaded")) << app.output();
    const std::string output = app.output();
    EXPECT_LT(output.find("History first page"), output.find("History ready")) << output;
    ASSERT_TRUE(quit(app)) << app.output();
}

// Killed a while after its last copy, with no quit: the store already names the
// first page again, so the next launch shows it early, the last copy on top.
TEST_F(VelmoraProcessTest, AKilledRunsNextLaunchShowsTheFirstPageOnceTheHistoryHadSettled) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    const auto store = data.path() / "Velmora" / "history.sqlite";
    const std::vector<std::string> texts = {"Copied first", "Copied second", "Copied last"};
    {
        VelmoraProcess app(executable, environment());
        ASSERT_TRUE(app.waitForLine("Started event-driven clipboard monitoring")) << app.output();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto file = data.path() / ("copy" + std::to_string(i) + ".txt");
            std::ofstream(file) << texts[i];
            copyWithXclip("text/plain", file);
            ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s, i + 1)) << app.output();
        }
        ASSERT_TRUE(app.waitForLine("History ready")) << app.output();
        // The record comes once the history has been unchanged a while: one there after the
        // three rows landed was written after them (each row's write removed the one before).
        ASSERT_TRUE(pollUntil(
            [&] {
                return HistoryStore::readClipIDs(store).size() == texts.size() &&
                       HistoryStore::readStoreInfo(store, HistoryStore::launchPageKey).has_value();
            },
            30s, 50ms))
            << app.output();
        app.signal(SIGKILL);
        ASSERT_EQ(app.waitForExit(20s), -SIGKILL);
    }
    VelmoraProcess app(executable, environment());
    ASSERT_TRUE(app.waitForLine("History first page: 3 clips shown")) << app.output();
    ASSERT_TRUE(app.waitForLine("History ready: 3 clips loaded")) << app.output();
    const std::string output = app.output();
    EXPECT_LT(output.find("History first page"), output.find("History ready")) << output;
    ASSERT_TRUE(quit(app)) << app.output();
}

} // namespace
} // namespace velmora::testing
