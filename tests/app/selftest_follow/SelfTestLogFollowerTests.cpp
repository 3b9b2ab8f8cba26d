#include "app/selftest/SelfTestLogFollower.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

void append(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

// Where the test writes nothing more, the follower looks again at once: only its own deadline,
// or what it reads, ends the follow.
void pauseBetweenLooks() { std::this_thread::yield(); }

TEST(SelfTestLogFollower, ReadsOnlyTheNewRunsLinesAndEndsAtItsResult) {
    struct Case {
        const char* name;
        std::string appended;
        std::optional<int> status;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"a pass",
         "🧪 SELFTEST: Starting\n✅ SELFTEST: Clipboard monitoring started\n🧪 SELFTEST: RESULT PASS\n",
         0,
         {"🧪 SELFTEST: Starting", "✅ SELFTEST: Clipboard monitoring started", "🧪 SELFTEST: RESULT PASS"}},
        {"a failure",
         "❌ SELFTEST: Captured test clipboard item (waited 240ms)\n"
         "🧪 SELFTEST: RESULT FAIL (1 failure(s))\nlater\n",
         1,
         {"❌ SELFTEST: Captured test clipboard item (waited 240ms)", "🧪 SELFTEST: RESULT FAIL (1 failure(s))"}},
        {"no result yet",
         "🧪 SELFTEST: Starting\n🧪 SELFTEST: RESULT PA",
         std::nullopt,
         {"🧪 SELFTEST: Starting"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto log = folder.path() / "Velmora_selftest.log";
        // An earlier run's lines, its result among them, come before the offset.
        append(log, "🧪 SELFTEST: Starting\n🧪 SELFTEST: RESULT FAIL (3 failure(s))\n");
        const auto offset = SelfTestLogFollower::currentEnd(log);
        append(log, c.appended);
        std::vector<std::string> seen;
        const auto status = SelfTestLogFollower::follow(
            log, offset, 300ms, [&](const std::string& line) { seen.push_back(line); }, pauseBetweenLooks);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(seen, c.lines);
    }
}

TEST(SelfTestLogFollower, WaitsForLinesWrittenLaterEvenWhenTheFileDoesNotExistYet) {
    TemporaryFolder folder;
    const auto log = folder.path() / "Velmora_selftest.log";
    EXPECT_EQ(SelfTestLogFollower::currentEnd(log), 0u);
    // The run writes between the follower's looks: after a look that found no file, the start of a
    // line; after a look that found that much, the rest of it and the result.
    int looks = 0;
    std::vector<std::string> seen;
    std::vector<std::string> seenBeforeTheLineEnded;
    const auto write = [&] {
        ++looks;
        if (looks == 1) {
            EXPECT_FALSE(std::filesystem::exists(log));
            append(log, "🧪 SELFTEST: Start");
        } else if (looks == 2) {
            seenBeforeTheLineEnded = seen;
            append(log, "ing\n🧪 SELFTEST: RESULT PASS\n");
        } else {
            pauseBetweenLooks();
        }
    };
    const auto status = SelfTestLogFollower::follow(
        log, 0, 10s, [&](const std::string& line) { seen.push_back(line); }, write);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(looks, 2);
    EXPECT_TRUE(seenBeforeTheLineEnded.empty());
    EXPECT_EQ(seen, (std::vector<std::string>{"🧪 SELFTEST: Starting", "🧪 SELFTEST: RESULT PASS"}));
}

TEST(SelfTestLogFollower, AFileThatShrinksUnderItEndsTheFollowWithoutAStatus) {
    TemporaryFolder folder;
    const auto log = folder.path() / "Velmora_selftest.log";
    append(log, "🧪 SELFTEST: Starting\n🧪 SELFTEST: RESULT PASS\n");
    const auto offset = SelfTestLogFollower::currentEnd(log);
    std::ofstream(log, std::ios::trunc) << "x\n";
    EXPECT_EQ(SelfTestLogFollower::follow(
                  log, offset, 5s, [](const std::string&) {}, pauseBetweenLooks),
              std::nullopt);
}

} // namespace
} // namespace velmora::testing
