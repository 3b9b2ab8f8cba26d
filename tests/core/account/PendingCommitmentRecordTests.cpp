#include "core/account/PendingCommitmentRecord.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(PendingCommitmentRecordTest, ANewerWriteSupersedesOneThatHasNotWrittenYet) {
    ManualExecutor executor;
    std::vector<std::string> written;
    const auto work = [&written](std::string name) {
        return [&written, name](CancellationToken cancelled) -> Task<void> {
            // The check before the write.
            if (!cancelled.isCancelled()) written.push_back(name);
            co_return;
        };
    };
    PendingCommitmentRecord record(executor);
    record.start(work("first"));
    record.start(work("second"));
    executor.runUntilIdle();
    EXPECT_EQ(written, std::vector<std::string>{"second"});

    // A write that already ran is not undone, and dropping the record cancels nothing.
    {
        PendingCommitmentRecord dropped(executor);
        dropped.start(work("third"));
    }
    executor.runUntilIdle();
    EXPECT_EQ(written, (std::vector<std::string>{"second", "third"}));
}

} // namespace
} // namespace velmora
