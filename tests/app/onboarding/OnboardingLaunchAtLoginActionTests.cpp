/*
 * Applies a wish for starting at login to an in-memory manager and compares the reported outcome
 * with the status that manager was scripted to reach. A table covers switching on and off, with
 * and without refusal, and also checks through the manager's call list whether a registration was
 * really changed. A separate test checks the text that a refusal carries.
 */
#include "app/onboarding/OnboardingLaunchAtLoginAction.hpp"

#include "OnboardingFakes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::MemoryLaunchAtLogin;
using Status = LaunchAtLoginManaging::Status;

TEST(OnboardingLaunchAtLoginActionTest, TheOutcomeIsWhatTheSystemSaysAfterTheChange) {
    struct Case {
        const char* what;
        bool desired;
        Status before;
        Status afterEnable;
        bool enableFails;
        bool disableFails;
        // The status the manager is left in when enabling fails, so a refusal can still end with
        // approval wanted.
        Status afterFailedEnable;
        bool isOn;
        bool needsApproval;
        bool failureShown;
        std::vector<std::string> calls;
    };
    // "enable" and "disable" record the request, "register" and "unregister" the actual change.
    // Switching on from enabled therefore expects only {"enable"}. Status requiresApproval counts
    // as on after a successful request, but as off with needsApproval still set after a refused
    // one. A refused switch-off expects off and no failure.
    const Case cases[] = {
        {"on from off", true, Status::notRegistered, Status::enabled, false, false, Status::notRegistered, true, false,
         false, {"enable", "register"}},
        {"on when already on registers nothing", true, Status::enabled, Status::enabled, false, false,
         Status::notRegistered, true, false, false, {"enable"}},
        {"on, waiting for approval", true, Status::notRegistered, Status::requiresApproval, false, false,
         Status::notRegistered, true, true, false, {"enable", "register"}},
        {"on refused", true, Status::notRegistered, Status::enabled, true, false, Status::notRegistered, false, false,
         true, {"enable"}},
        {"on refused while approval is wanted", true, Status::notRegistered, Status::enabled, true, false,
         Status::requiresApproval, false, true, true, {"enable"}},
        {"on where it cannot be registered", true, Status::notFound, Status::notFound, false, false,
         Status::notRegistered, false, false, false, {"enable", "register"}},
        {"off from on", false, Status::enabled, Status::enabled, false, false, Status::notRegistered, false, false,
         false, {"disable", "unregister"}},
        {"off when never registered", false, Status::notRegistered, Status::enabled, false, false,
         Status::notRegistered, false, false, false, {"disable"}},
        {"off refused still shows off", false, Status::enabled, Status::enabled, false, true, Status::notRegistered,
         false, false, false, {"disable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager for each row keeps the calls of one row out of the next.
        MemoryLaunchAtLogin manager;
        manager.current = c.before;
        manager.afterEnable = c.afterEnable;
        manager.enableFails = c.enableFails;
        manager.disableFails = c.disableFails;
        manager.afterFailedEnable = c.afterFailedEnable;
        const auto outcome = OnboardingLaunchAtLoginAction::apply(c.desired, manager);
        EXPECT_EQ(outcome.isOn, c.isOn);
        EXPECT_EQ(outcome.needsApproval, c.needsApproval);
        EXPECT_EQ(outcome.failure.has_value(), c.failureShown);
        EXPECT_EQ(manager.calls, c.calls);
    }
}

TEST(OnboardingLaunchAtLoginActionTest, ARefusalCarriesTheReasonForTheUser) {
    MemoryLaunchAtLogin manager;
    manager.enableFails = true;
    const auto outcome = OnboardingLaunchAtLoginAction::apply(true, manager);
    // Stops the test here when there is no failure, since the next check dereferences the
    // optional.
    ASSERT_TRUE(outcome.failure.has_value());
    // The expected text is built by the same error type, so rewording the message needs no change
    // here, but the path and reason must match what the fake reports.
    EXPECT_EQ(*outcome.failure,
              LaunchAtLoginError(LaunchAtLoginError::Code::entryNotWritten, "/autostart", "read-only").what());
}

} // namespace
} // namespace velmora
