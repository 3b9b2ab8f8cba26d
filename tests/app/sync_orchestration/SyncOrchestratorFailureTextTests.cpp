#include "OrchestrationHarness.hpp"

#include "platform/net/NetworkEgress.hpp"
#include "support/LogCapture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using ::testing::ElementsAre;
using testing::LogCapture;
using testing::OrchestrationHarness;

// A pass that could not reach the other side is shown in plain words, for
// whom the pass talks to; the error's own name stays in the log line.
TEST(SyncOrchestratorFailureTextTest, AFailedPassIsShownInWordsAndLoggedByItsName) {
    struct Case {
        SyncFailureText::Counterpart counterpart;
        std::string shown;
    };
    const std::vector<Case> cases{
        {SyncFailureText::Counterpart::accountService, "Can't reach the account service. Velmora will try again."},
        {SyncFailureText::Counterpart::nearbyComputers, "Can't reach your other computers. Velmora will try again."},
    };
    for (const auto& c : cases) {
        OrchestrationHarness h;
        h.callbacks.failureCounterpart = c.counterpart;
        h.script->steps = {
            []() -> SyncOutcome { throw NetworkEgressError(NetworkEgressError::Kind::connectionFailed); }};
        h.build();
        LogCapture log("Sync");
        EXPECT_EQ(h.syncNow(), std::nullopt);
        EXPECT_THAT(h.eventTexts(), ElementsAre("syncing", "failed(" + c.shown + ")"));
        EXPECT_THAT(log.lines(),
                    ElementsAre("sync pass failed (retryable: true): NetworkEgressError.connectionFailed"));
        EXPECT_EQ(h.orchestrator->lastHaltReason(), c.shown);
    }
}

} // namespace
} // namespace velmora
