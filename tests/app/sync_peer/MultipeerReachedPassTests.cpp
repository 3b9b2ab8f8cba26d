#include "app/sync/peer/MultipeerReachedPass.hpp"

#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace velmora {
namespace {

// An engine whose pass applies one clip from the inbox and, while it runs, may change whether a
// paired computer is connected.
class ReachTogglingEngine final : public SyncRunning {
public:
    ReachTogglingEngine(bool& connected, bool connectedAfter) : connected_(connected), after_(connectedAfter) {}
    Task<SyncOutcome> sync() override {
        ++passes;
        connected_ = after_;
        SyncOutcome outcome;
        outcome.appliedFromRemoteIDs = {"clip-from-earlier"};
        co_return outcome;
    }
    int passes{0};

private:
    bool& connected_;
    bool after_;
};

TEST(MultipeerReachedPassTest, APassIsASuccessOnlyWhenAPairedComputerWasConnected) {
    struct Case {
        const char* name;
        bool atStart;
        bool atEnd;
        bool succeeds;
    };
    const Case cases[] = {
        {"connected throughout", true, true, true},
        {"the peer left during the pass", true, false, true},
        {"the peer came during the pass", false, true, true},
        {"nobody reached (no discovery, or the only peer has sync off)", false, false, false},
    };
    for (const auto& c : cases) {
        bool connected = c.atStart;
        auto engine = std::make_unique<ReachTogglingEngine>(connected, c.atEnd);
        auto* inner = engine.get();
        MultipeerReachedPass pass(std::move(engine), [&connected] { return connected; });
        if (c.succeeds) {
            const SyncOutcome outcome = syncWait(pass.sync());
            EXPECT_EQ(outcome.appliedFromRemoteIDs, std::vector<std::string>{"clip-from-earlier"}) << c.name;
        } else {
            try {
                syncWait(pass.sync());
                ADD_FAILURE() << c.name << ": reported as a success";
            } catch (const MultipeerNoPeerReachedError& error) {
                EXPECT_STREQ(error.what(), MultipeerNoPeerReachedError::text) << c.name;
            }
        }
        // What had arrived earlier is applied either way.
        EXPECT_EQ(inner->passes, 1) << c.name;
    }
}

TEST(MultipeerReachedPassTest, MakingOneWithoutItsEngineOrLinkIsRefused) {
    bool connected = true;
    EXPECT_THROW(MultipeerReachedPass(nullptr, [] { return true; }), std::invalid_argument);
    EXPECT_THROW(MultipeerReachedPass(std::make_unique<ReachTogglingEngine>(connected, true), {}),
                 std::invalid_argument);
}

} // namespace
} // namespace velmora
