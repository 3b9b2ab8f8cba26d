/*
 * Checks how a BiometricRevealGate turns a pending authentication into one callback, presented or
 * denied, or into none when the run is dropped. A test starts a run, lets main run until the
 * authenticator holds a pending request, then answers it, fails it or moves the clock to the
 * time-out. The in-flight count and the cleared hook are static and so shared by all gates in the
 * process, which is why the fixture sets the hook before a test and removes it afterwards.
 */
#include "SecurityAuthTestSupport.hpp"

#include "app/security/auth/BiometricRevealGate.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

class BiometricRevealGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The setting is switched on for each test, because with it off the gate presents without
        // asking anyone.
        defaults->set(BiometricGatePolicy::requireBiometricUnlockKey, DefaultsValue(true));
        BiometricRevealGate::setOnAllAuthenticationsCleared([this] { ++cleared; });
    }
    // The hook captures this fixture and is static, so it would outlive the fixture and write to a
    // destroyed counter if it were left in place.
    void TearDown() override { BiometricRevealGate::setOnAllAuthenticationsCleared({}); }
    // Returns no handle when no check was started, either because the setting is off or because
    // the gate is already busy. The denied callback is passed before the presented one; both have
    // the same shape, so swapping them would still compile.
    std::optional<JoinHandle<void>> run(BiometricRevealGate& gate) {
        return gate.run(
            AuthBoundary::openHistory, authenticator, [this] { ++denied; }, [this] { ++presented; });
    }

    ManualExecutor main;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<PendingAuthenticator> authenticator = std::make_shared<PendingAuthenticator>();
    // Built from the defaults and main declared above it, so it must stay below them.
    BiometricRevealGate gate{*defaults, main};
    int presented = 0;
    int denied = 0;
    int cleared = 0;
};

TEST_F(BiometricRevealGateTest, WithTheSettingOffPresentsAtOnceAndCountsNothing) {
    defaults->set(BiometricGatePolicy::requireBiometricUnlockKey, DefaultsValue(false));
    // main is not run in this test, so the presentation counted below happened inside the call to
    // run().
    EXPECT_FALSE(run(gate));
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(BiometricRevealGate::inFlightCount(), 0);
    EXPECT_TRUE(authenticator->boundaries.empty());
}

TEST_F(BiometricRevealGateTest, EachRunEndsInOneOfPresentDeniedOrNothing) {
    struct Case {
        const char* name;
        int answer; // 1 yes, 0 no, -1 throws
        int presented;
        int denied;
    };
    for (const Case c : {Case{"granted", 1, 1, 0}, Case{"refused", 0, 0, 1}, Case{"lock-out", -1, 0, 1}}) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all three cases, so its counters start again at zero for each
        // one.
        presented = denied = cleared = 0;
        auto task = run(gate);
        ASSERT_TRUE(task);
        // The request reaches the authenticator only when main runs. Without this step pending
        // would still be empty in the first case, and size() - 1 would wrap round to a huge index.
        main.runUntilIdle();
        EXPECT_EQ(BiometricRevealGate::inFlightCount(), 1);
        // Earlier requests stay in the list, so the current one is the last: index 0, 1 and 2 for
        // the three cases.
        const std::size_t index = authenticator->pending.size() - 1;
        if (c.answer < 0) {
            authenticator->fail(index);
        } else {
            authenticator->answer(index, c.answer == 1);
        }
        main.runUntilIdle();
        EXPECT_TRUE(task->isDone());
        EXPECT_EQ(presented, c.presented);
        EXPECT_EQ(denied, c.denied);
        EXPECT_EQ(cleared, 1);
        EXPECT_EQ(BiometricRevealGate::inFlightCount(), 0);
        // 200 s is well past the 120 s time-out, so a timer left running would have raised denied
        // by now.
        main.advance(200s);
        EXPECT_EQ(denied, c.denied) << "the cancelled time-out does not fire";
    }
}

TEST_F(BiometricRevealGateTest, ASecondRunWhileOneIsInFlightIsDropped) {
    auto first = run(gate);
    main.runUntilIdle();
    // The dropped run returns no handle and calls neither callback; the single pending request and
    // the counts below show that only the first run had an effect.
    EXPECT_FALSE(run(gate));
    main.runUntilIdle();
    EXPECT_EQ(authenticator->pending.size(), 1U);
    authenticator->answer(0, true);
    main.runUntilIdle();
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(denied, 0);
}

TEST_F(BiometricRevealGateTest, AnUnansweredCheckTimesOutAndItsLateAnswerChangesNothing) {
    auto task = run(gate);
    main.runUntilIdle();
    main.advance(119s);
    EXPECT_EQ(denied, 0);
    // The time-out falls due at exactly 120 s: at 119 s nothing has been denied yet.
    main.advance(1s);
    EXPECT_EQ(denied, 1);
    // The gate stops counting the run at the time-out, although the authenticator still holds the
    // unanswered request.
    EXPECT_EQ(BiometricRevealGate::inFlightCount(), 0);
    authenticator->answer(0, true);
    main.runUntilIdle();
    EXPECT_EQ(presented, 0);
    EXPECT_EQ(denied, 1);
    EXPECT_EQ(cleared, 1);
}

TEST_F(BiometricRevealGateTest, TheClearedHookRunsOnceWhenTheLastOfTwoGatesEnds) {
    // Being busy is a matter of one gate, so a second gate may start while the first waits; only
    // the count and the hook are shared.
    BiometricRevealGate other{*defaults, main};
    auto first = run(gate);
    auto second = run(other);
    main.runUntilIdle();
    EXPECT_EQ(BiometricRevealGate::inFlightCount(), 2);
    // Requests are numbered in the order the runs began, so 0 belongs to gate and 1 to other.
    // After the first answer one check is still in flight, which holds the hook back.
    authenticator->answer(0, true);
    main.runUntilIdle();
    EXPECT_EQ(cleared, 0);
    authenticator->answer(1, false);
    main.runUntilIdle();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(denied, 1);
}

TEST_F(BiometricRevealGateTest, WithoutAnAuthenticatorTheRunIsDenied) {
    // A missing authenticator ends as a refusal, not as a presentation, and the run leaves nothing
    // in the in-flight count.
    auto task = gate.run(
        AuthBoundary::revealSecret, nullptr, [this] { ++denied; }, [this] { ++presented; });
    main.runUntilIdle();
    EXPECT_EQ(presented, 0);
    EXPECT_EQ(denied, 1);
    EXPECT_EQ(BiometricRevealGate::inFlightCount(), 0);
}

TEST(BiometricGatePolicy, MigratesTheLegacyKeyOnceAndKeepsTheOwnersChoice) {
    auto defaults = UserDefaults::makeInMemory();
    for (const char* key : {"RequireAuthentication", "requireBiometricUnlock", "lockAfterInactivityEnabled",
                            "idleRelockMinutes", "sessionTimeoutMinutes"}) {
        defaults->set(key, DefaultsValue(true));
    }
    // An empty store has no version yet, so the versioned step runs, removes RequireAuthentication
    // and stores version 2.
    EXPECT_TRUE(BiometricGatePolicy::migrateLegacyKeys(*defaults));
    EXPECT_EQ(defaults->integerForKey("biometricGateMigrationVersion"), 2);
    for (const char* gone :
         {"RequireAuthentication", "lockAfterInactivityEnabled", "idleRelockMinutes", "sessionTimeoutMinutes"}) {
        EXPECT_FALSE(defaults->objectForKey(gone)) << gone;
    }
    EXPECT_TRUE(defaults->boolForKey("requireBiometricUnlock")) << "the owner's own choice survives every launch";

    defaults->set("RequireAuthentication", DefaultsValue(true));
    defaults->set("idleRelockMinutes", DefaultsValue(5));
    // With version 2 stored the call reports false, yet it still removes idleRelockMinutes. The
    // result therefore tells whether the versioned step ran, not whether anything changed.
    EXPECT_FALSE(BiometricGatePolicy::migrateLegacyKeys(*defaults));
    EXPECT_TRUE(defaults->objectForKey("RequireAuthentication")) << "the versioned step runs once";
    EXPECT_FALSE(defaults->objectForKey("idleRelockMinutes")) << "retired keys go at every launch";
    EXPECT_TRUE(defaults->boolForKey("requireBiometricUnlock"));

    // From version 1 the call still reports true but leaves RequireAuthentication alone, so
    // removing that key belongs to the step taken before version 1.
    auto fromVersionOne = UserDefaults::makeInMemory();
    fromVersionOne->set("biometricGateMigrationVersion", DefaultsValue(1));
    fromVersionOne->set("RequireAuthentication", DefaultsValue(true));
    EXPECT_TRUE(BiometricGatePolicy::migrateLegacyKeys(*fromVersionOne));
    EXPECT_TRUE(fromVersionOne->objectForKey("RequireAuthentication"));
}

} // namespace
} // namespace velmora::testing
