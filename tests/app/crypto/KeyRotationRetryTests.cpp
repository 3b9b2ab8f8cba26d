#include "KeyRotationTestSupport.hpp"

#include <chrono>

namespace velmora::testing {
namespace {

using std::chrono::seconds;

class KeyRetryTest : public KeyRotationTest {
protected:
    // A first load that fails because the keyring does not answer (no prompt, no cooldown).
    void failFirstLoad(OSStatus status = errSec::interactionNotAllowed) {
        items->failWith(status);
        ASSERT_FALSE(manager->prepareActiveKey());
        ASSERT_TRUE(manager->isActiveKeyUnavailable());
    }
};

TEST_F(KeyRetryTest, AFailedFirstLoadAllowsOneAutomaticRetryAtOnce) {
    failFirstLoad();
    items->failWith(std::nullopt);
    EXPECT_TRUE(manager->retryActiveKeyAfterUnlockIfNeeded());
    EXPECT_FALSE(manager->isActiveKeyUnavailable());
    EXPECT_EQ(manager->currentKeyMaterial().keyId, "test-v1");
}

TEST_F(KeyRetryTest, AfterASpentRetryOnlyALockAndUnlockCycleGrantsAnother) {
    failFirstLoad();
    EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded()); // the granted retry, failing again
    items->failWith(std::nullopt);

    int calls = items->copyCalls;
    EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded()); // no budget: refused without the keychain
    manager->noteUnlockBoundary();                              // an unlock alone grants nothing
    EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded());
    EXPECT_EQ(items->copyCalls, calls);

    manager->noteLockBoundary();
    EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded()); // known locked
    EXPECT_EQ(items->copyCalls, calls);
    manager->noteUnlockBoundary();
    EXPECT_TRUE(manager->retryActiveKeyAfterUnlockIfNeeded());
}

TEST_F(KeyRetryTest, LockThenTwoUnlocksGrantOneRetry) {
    failFirstLoad();
    EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded());
    manager->noteLockBoundary();
    manager->noteUnlockBoundary();
    manager->noteUnlockBoundary();
    EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded()); // spent, still failing
    items->failWith(std::nullopt);
    EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded());
    EXPECT_TRUE(manager->isActiveKeyUnavailable());
}

TEST_F(KeyRetryTest, ALockBeforeTheRetryHoldsItBackEvenWithABudget) {
    failFirstLoad();
    items->failWith(std::nullopt);
    manager->noteLockBoundary();
    EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded());
    manager->noteUnlockBoundary();
    EXPECT_TRUE(manager->retryActiveKeyAfterUnlockIfNeeded());
}

TEST_F(KeyRetryTest, ACancelledPromptStopsAutomaticRetriesButNotTheUsersOwn) {
    putKey("test-v1", Bytes(32, 0xAA));
    failFirstLoad(errSec::userCanceled);
    items->failWith(std::nullopt);

    manager->noteLockBoundary();
    manager->noteUnlockBoundary();
    const int calls = items->copyCalls;
    EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded());
    EXPECT_EQ(items->copyCalls, calls);

    // The front's 30-second cooldown holds back reads that may not prompt, not the user's.
    EXPECT_TRUE(manager->retryActiveKeyLoadFromUserAction());
    EXPECT_EQ(keyBytes(manager->currentKeyMaterial().key), Bytes(32, 0xAA));
}

TEST_F(KeyRetryTest, AnAutomaticRetryInsideTheCooldownFailsAndTheNextCycleAfterItSucceeds) {
    failFirstLoad(errSec::authFailed); // starts the front's cooldown; the failure is no cancel
    items->failWith(std::nullopt);

    clock.advance(seconds(29));
    const int calls = items->copyCalls;
    EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded()); // refused by the front, budget spent
    EXPECT_EQ(items->copyCalls, calls);

    manager->noteLockBoundary();
    manager->noteUnlockBoundary();
    clock.advance(seconds(2));
    EXPECT_TRUE(manager->retryActiveKeyAfterUnlockIfNeeded());
}

TEST_F(KeyRetryTest, RetriesBeforeTheFirstLoad) {
    EXPECT_FALSE(manager->retryActiveKeyAfterUnlockIfNeeded()); // nothing has failed yet
    EXPECT_EQ(items->copyCalls, 0);

    EXPECT_TRUE(manager->retryActiveKeyLoadFromUserAction()); // takes the place of the first load
    const int calls = items->copyCalls;
    EXPECT_TRUE(manager->prepareActiveKey());
    EXPECT_EQ(items->copyCalls, calls);
}

TEST_F(KeyRetryTest, OnlyOneRetryRunsAtATime) {
    failFirstLoad();
    items->failWith(std::nullopt);
    // While the automatic retry is in the keychain, the user's retry answers at once.
    std::optional<bool> userAnswer;
    items->onCopy = [&] {
        if (!userAnswer) userAnswer = manager->retryActiveKeyLoadFromUserAction();
    };
    EXPECT_TRUE(manager->retryActiveKeyAfterUnlockIfNeeded());
    ASSERT_TRUE(userAnswer.has_value());
    EXPECT_FALSE(*userAnswer);
}

TEST_F(KeyRetryTest, BoundariesWhileLoadedChangeNothingVisible) {
    ASSERT_TRUE(manager->prepareActiveKey());
    const int calls = items->copyCalls;
    manager->noteLockBoundary();
    EXPECT_TRUE(manager->retryActiveKeyAfterUnlockIfNeeded());
    manager->noteUnlockBoundary();
    EXPECT_TRUE(manager->retryActiveKeyLoadFromUserAction());
    EXPECT_FALSE(manager->isActiveKeyUnavailable());
    EXPECT_EQ(items->copyCalls, calls);
}

} // namespace
} // namespace velmora::testing
