/*
 * Runs small shell scripts through HelperProcess and checks its three steps: start launches the
 * script, exchange sends input while collecting the answer up to a bound, and finish ends the run
 * and tells whether it ended well. Both ways of limiting an exchange are covered, a deadline and a
 * callback that asks whether to give up. Scripts write their process id to a file where a test
 * must prove that the process is gone.
 */
#include "platform/foundation/HelperProcess.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <optional>

namespace velmora {
namespace helper_process_tests {

// The temporary stream closes at the end of its statement, before the script can be started; Linux
// refuses to execute a file that is still open for writing.
std::filesystem::path script(const testing::TemporaryFolder& folder, const std::string& name, const std::string& body) {
    const std::filesystem::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Each exchange runs once with each way of stopping early, neither of which comes into play.
TEST(HelperProcessTest, TheAnswerIsReadToItsEndWithinItsBoundAndTheExitStatusCounts) {
    testing::TemporaryFolder folder;
    // Far more than a socket pair buffers: the helper answers while the input is still being written.
    const std::string large(4 << 20, 'x');
    struct Case {
        const char* name;
        std::string body;
        std::string input;
        std::size_t bound;
        std::optional<std::string> answer; // nothing when the exchange is to fail
        // Compared only when an answer is expected. "cat; exit 3" shows why it is separate: the
        // answer arrives whole, but the exit status makes finish return false.
        bool clean = false;
    };
    const std::vector<Case> cases = {
        {"echoes its input", "exec cat", "hello", 5, "hello", true},
        {"answers one byte past the bound", "exec cat", "hello", 4, std::nullopt},
        {"echoes a large input as it comes", "exec cat", large, large.size(), large, true},
        {"answers nothing", "cat >/dev/null", "hello", 5, "", true},
        {"answers, then fails", "cat; exit 3", "hello", 5, "hello", false},
    };
    for (const Case& c : cases) {
        for (const bool byDeadline : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byDeadline ? ", stopping at a deadline" : ", stopping when abandoned"));
            const auto deadline = HelperProcess::Clock::now() + std::chrono::seconds(30);
            HelperProcess helper;
            ASSERT_TRUE(helper.start(script(folder, "helper", c.body)));
            std::string answer;
            const bool exchanged = byDeadline
                                       ? helper.exchange(bytesOf(c.input), answer, c.bound, deadline)
                                       : helper.exchange(bytesOf(c.input), answer, c.bound, [] { return false; });
            EXPECT_EQ(exchanged, c.answer.has_value());
            // After a failed exchange the helper may still be running, so finish is told to
            // abandon it.
            const bool clean = byDeadline ? helper.finish(!exchanged, deadline) : helper.finish(!exchanged);
            if (!c.answer) continue;
            // Compared inside EXPECT_TRUE so that a mismatch reports sizes instead of printing two
            // strings of up to 4 MiB.
            EXPECT_TRUE(answer == *c.answer) << answer.size() << " bytes, not " << c.answer->size();
            EXPECT_EQ(clean, c.clean);
        }
    }
}

TEST(HelperProcessTest, AnExchangeThatStopsEarlyLeavesNoHelperRunning) {
    testing::TemporaryFolder folder;
    const std::filesystem::path pidFile = folder / "pid";
    // exec keeps the shell's process id, so the id in the file is also that of the sleep. It is
    // written before the N, which means that once the N has been read the file is ready. The
    // script never reads its input.
    const std::filesystem::path stuck =
        script(folder, "stuck", "echo $$ > '" + pidFile.string() + "'\nprintf N; exec sleep 30");
    // Gives 0 when the file is absent or empty. The checks for an id above 0 matter because kill
    // with 0 addresses the caller's own process group.
    const auto helperPid = [&] {
        pid_t pid = 0;
        std::ifstream(pidFile) >> pid;
        return pid;
    };
    const Bytes input = bytesOf("hello");

    {
        HelperProcess helper;
        ASSERT_TRUE(helper.start(stuck));
        // Abandoned once it has answered (and so has written its id).
        std::string answer;
        // The callback watches the same string that exchange fills, so it gives up as soon as the
        // first byte is in.
        EXPECT_FALSE(helper.exchange(input, answer, 100, [&] { return !answer.empty(); }));
        EXPECT_EQ(answer, "N");
        EXPECT_FALSE(helper.finish(true));
        ASSERT_GT(helperPid(), 0);
        // Signal 0 sends nothing and only tests whether the process exists. A killed child that
        // was not waited for would still exist, so failure here shows it was reaped as well.
        EXPECT_NE(::kill(helperPid(), 0), 0) << "killed and reaped";
    }
    // Removed so that the next block can't pass by reading the id of the process already gone.
    std::filesystem::remove(pidFile);
    {
        HelperProcess helper;
        ASSERT_TRUE(helper.start(stuck));
        std::string answer;
        const auto start = HelperProcess::Clock::now();
        const auto deadline = start + std::chrono::seconds(1);
        EXPECT_FALSE(helper.exchange(input, answer, 100, deadline));
        EXPECT_GE(HelperProcess::Clock::now(), deadline - std::chrono::milliseconds(1)) << "waited to the millisecond";
        EXPECT_EQ(answer, "N") << "what came before the deadline was read";
        // Past its deadline, the helper is not waited for.
        EXPECT_FALSE(helper.finish(false, deadline));
        ASSERT_GT(helperPid(), 0);
        EXPECT_NE(::kill(helperPid(), 0), 0) << "killed and reaped";
    }
    std::filesystem::remove(pidFile);
    {
        // Going out of scope mid-run kills it too.
        HelperProcess helper;
        ASSERT_TRUE(helper.start(stuck));
        std::string answer;
        EXPECT_FALSE(helper.exchange(input, answer, 0, [] { return false; })) << "its one byte is past a bound of 0";
    }
    // Checked after the block on purpose: finish was not called there, so only the destructor can
    // have ended the process.
    ASSERT_GT(helperPid(), 0);
    EXPECT_NE(::kill(helperPid(), 0), 0);

    HelperProcess missing;
    // A failed start leaves an object whose later calls can still be made and simply return false.
    EXPECT_FALSE(missing.start(folder / "absent"));
    std::string answer;
    EXPECT_FALSE(missing.exchange(input, answer, 100, [] { return false; }));
    EXPECT_FALSE(missing.finish(false));
}

} // namespace helper_process_tests
} // namespace velmora
