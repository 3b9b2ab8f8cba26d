#include "KeyRotationTestSupport.hpp"

#include <chrono>
#include <future>
#include <optional>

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

// The tray and the popup ask from main whether the key is unavailable: the answer does not wait
// for a load that is in the keyring (another process), and is the last load's: none failed before
// a first load, the failed one before its retry.
TEST_F(KeyRetryTest, WhetherTheKeyIsUnavailableIsAnsweredWhileALoadIsInTheKeychain) {
    struct Case {
        const char* name;
        bool failedBefore;
        bool unavailableMeanwhile;
    };
    for (const Case& c : {Case{"first load", false, false}, Case{"retry after a failed load", true, true}}) {
        SCOPED_TRACE(c.name);
        // A keyring of its own, with nothing cached.
        manager.reset();
        items = std::make_shared<ScriptedItems>();
        front =
            std::make_unique<KeychainManager>(items, SecureEnclaveBackend::system(), false,
                                              std::string("com.velmora.app"), true, [this] { return clock.wallNow(); });
        manager = makeManager();
        if (c.failedBefore) failFirstLoad();
        items->failWith(std::nullopt);
        // Asked from another thread while the load is in the keychain; the question outlives the
        // keychain call, so a question that waits for the load cannot hold it up.
        std::future<bool> asked;
        std::optional<bool> answeredMeanwhile;
        items->onCopy = [&] {
            if (asked.valid()) return;
            asked = std::async(std::launch::async, [&] { return manager->isActiveKeyUnavailable(); });
            if (asked.wait_for(std::chrono::seconds(30)) == std::future_status::ready) answeredMeanwhile = asked.get();
        };
        const bool loaded = c.failedBefore ? manager->retryActiveKeyAfterUnlockIfNeeded() : manager->prepareActiveKey();
        items->onCopy = nullptr;
        if (asked.valid()) asked.wait();
        EXPECT_TRUE(loaded);
        ASSERT_TRUE(answeredMeanwhile.has_value()) << "the question waited for the load";
        EXPECT_EQ(*answeredMeanwhile, c.unavailableMeanwhile);
        EXPECT_FALSE(manager->isActiveKeyUnavailable());
    }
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
