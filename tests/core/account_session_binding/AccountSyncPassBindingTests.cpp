// The sync pass binding over the session manager: the pass owner and key are one snapshot, tokens
// are asked for the owner, the witness comes from the snapshot key, and a vault lock (a lock, a
// sign-out, a session the service ended or replaced) ends the pass at once.
#include "core/sync/AccountSyncPassBinding.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/sync/SyncDeletionWitness.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "tests/core/account_session_binding/AccountSessionBindingFixture.hpp"

#include <chrono>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using testing::SignedInSessionTest;
using Code = AccountAuthError::Code;

class SyncPassBindingTest : public SignedInSessionTest {
public:
    void SetUp() override {
        buildSignedIn();
        binding = AccountSyncPassBinding::over(manager, center.get(), &executor);
    }

    std::optional<Code> tokenFailure() {
        JoinHandle<std::string> token = start(binding->accessToken(false));
        try {
            token.result();
        } catch (const AccountAuthError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    bool passIsGone() {
        return !run(binding->currentPassOwner()) && !run(binding->currentDeletionWitness()) &&
               tokenFailure() == Code::notSignedIn;
    }

    SymmetricKey key = SymmetricKey::random();
    std::shared_ptr<AccountSyncPassBinding> binding;
};

TEST_F(SyncPassBindingTest, APassTakesTheHeldKeyAndTheTokensOfItsAccount) {
    EXPECT_EQ(tokenFailure(), Code::notSignedIn) << "a token before any pass";

    ASSERT_TRUE(run(manager->holdVaultKey(key, firstAccount)));
    const std::optional<SymmetricKey> passKey = run(binding->beginPass());
    ASSERT_TRUE(passKey);
    EXPECT_EQ(*passKey, key);
    EXPECT_EQ(run(binding->currentPassOwner()), std::string(firstAccount));
    EXPECT_EQ(run(binding->accessToken(false)), store->stored->accessToken);

    // The witness is the one every holder of the key mints, derived anew for each call.
    const SyncDeletionWitness expected(key);
    const auto one = run(binding->currentDeletionWitness());
    const auto two = run(binding->currentDeletionWitness());
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->mint("item-1", 7), expected.mint("item-1", 7));
    EXPECT_EQ(two->mint("item-1", 7), one->mint("item-1", 7));
    EXPECT_TRUE(expected.verify(one->mint("item-1", 7), "item-1", 7));

    // A pass begun while the vault is locked clears the last one.
    ASSERT_TRUE(run(manager->dropVaultKey(true)));
    EXPECT_FALSE(run(binding->beginPass()));
    EXPECT_TRUE(passIsGone());
}

TEST_F(SyncPassBindingTest, TokensAreAskedForThePassOwnerWhateverTheSessionBecame) {
    std::vector<std::pair<bool, std::string>> asked;
    std::optional<AccountVaultKeyBinding> held = AccountVaultKeyBinding{key, firstAccount};
    AccountSyncPassBinding::Dependencies d;
    d.keySource = [&]() -> Task<std::optional<AccountVaultKeyBinding>> { co_return held; };
    d.tokenSource = [&](bool force, std::string expected) -> Task<std::string> {
        asked.emplace_back(force, expected);
        if (expected != held->userID) throw AccountAuthError::notSignedIn();
        co_return "token-of-" + expected;
    };
    d.notificationCenter = center.get();
    d.executor = &executor;
    auto scripted = AccountSyncPassBinding::make(std::move(d));

    ASSERT_TRUE(run(scripted->beginPass()));
    EXPECT_EQ(run(scripted->accessToken(true)), std::string("token-of-") + firstAccount);
    held = AccountVaultKeyBinding{SymmetricKey::random(), otherAccount};
    JoinHandle<std::string> refused = start(scripted->accessToken(false));
    EXPECT_THROW(refused.result(), AccountAuthError);
    const std::vector<std::pair<bool, std::string>> expected{{true, firstAccount}, {false, firstAccount}};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(run(scripted->currentPassOwner()), std::string(firstAccount)) << "the snapshot stays until the next pass";
}

// Each way the vault locks during a pass ends the pass there and then, so a pass cannot go on
// minting deletions or asking tokens with a key the user locked away.
TEST_F(SyncPassBindingTest, EveryVaultLockEndsThePass) {
    struct Case {
        const char* name;
        std::function<void(SyncPassBindingTest&)> lock;
    };
    const std::vector<Case> cases{
        {"the user locks the vault",
         [](SyncPassBindingTest& t) {
             t.run(t.manager->dropVaultKey(true));
             t.center->post(AccountSessionManager::vaultDidLock);
         }},
        {"the user signs out",
         [](SyncPassBindingTest& t) {
             t.run(t.manager->dropVaultKey(false));
             t.center->post(AccountSessionManager::vaultDidLock);
             t.run(t.manager->signOut());
         }},
        {"the service ended the session",
         [](SyncPassBindingTest& t) {
             EXPECT_TRUE(t.run(t.manager->endSessionTheServerEnded(t.store->stored->accessToken)));
         }},
        {"another account signed in",
         [](SyncPassBindingTest& t) {
             t.auth->signIns.push_back(testing::makeSession(otherAccount, "jti-2", otherAccount, t.in(3600)));
             t.run(t.manager->signIn("lee@velmora.test", std::string(64, 'b')));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildSignedIn();
        binding = AccountSyncPassBinding::over(manager, center.get(), &executor);
        ASSERT_TRUE(run(manager->holdVaultKey(key, firstAccount)));
        ASSERT_TRUE(run(binding->beginPass()));
        c.lock(*this);
        EXPECT_TRUE(passIsGone());
    }
}

// A lock that lands while the pass waits for its key: the key it then gets is already locked away.
TEST_F(SyncPassBindingTest, ALockWhileThePassWaitsForItsKeyLeavesNoPass) {
    AccountSyncPassBinding::Dependencies d;
    d.keySource = [this]() -> Task<std::optional<AccountVaultKeyBinding>> {
        co_await sleepFor(executor, std::chrono::seconds(1));
        co_return AccountVaultKeyBinding{key, firstAccount};
    };
    d.tokenSource = [](bool, std::string) -> Task<std::string> { co_return "token"; };
    d.notificationCenter = center.get();
    d.executor = &executor;
    binding = AccountSyncPassBinding::make(std::move(d));

    JoinHandle<std::optional<SymmetricKey>> pass = start(binding->beginPass());
    ASSERT_FALSE(pass.isDone());
    center->post(AccountSessionManager::vaultDidLock);
    executor.advance(std::chrono::seconds(1));
    executor.runUntilIdle();
    ASSERT_TRUE(pass.isDone());
    EXPECT_FALSE(pass.result());
    EXPECT_TRUE(passIsGone());

    // The next pass binds again.
    JoinHandle<std::optional<SymmetricKey>> next = start(binding->beginPass());
    executor.advance(std::chrono::seconds(1));
    executor.runUntilIdle();
    ASSERT_TRUE(next.isDone());
    EXPECT_TRUE(next.result());
    EXPECT_EQ(run(binding->currentPassOwner()), std::string(firstAccount));
}

TEST(SyncPassBindingMake, RefusesAMissingSource) {
    EXPECT_THROW(AccountSyncPassBinding::make({}), std::invalid_argument);
    EXPECT_THROW(AccountSyncPassBinding::over(nullptr), std::invalid_argument);
}

} // namespace
} // namespace velmora
