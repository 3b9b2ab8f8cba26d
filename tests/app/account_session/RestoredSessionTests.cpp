// The restore of a session this computer already holds, against the test account service: the
// stored vault-key copy opens the vault; without one the unlock form shows, and an account without
// a master password moves on to the Emergency Kit form unless the user already began unlocking.
#include "tests/app/account_support/AccountModelFixture.hpp"

#include "app/account/AccountMessages.hpp"
#include "core/account/identity/SessionEndedNotice.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using RestoredSession = testing::AccountViewModelOverService;
using Phase = AccountViewModel::Phase;

TEST_F(RestoredSession, ASignedInAccountWithAStoredCopyOpensUnlocked) {
    const std::string accountID = passwordAccount("ada@velmora.test");
    keepStoredCopy(accountID);
    model->signIn().password.set("left over");
    run(model->checkForRestoredSession());
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_EQ(model->email.get(), "ada@velmora.test");
    EXPECT_EQ(model->signIn().password.get(), "");
    EXPECT_TRUE(syncWait(facade->isUnlocked()));
    // Biometry is never offered on this desktop.
    EXPECT_FALSE(model->biometricUnlock().biometryAvailable.get());
    EXPECT_FALSE(model->biometricUnlock().biometricUnlockOffered.get());

    // Once unlocked, a second check changes nothing.
    const std::uint64_t transitions = model->screen().phaseTransitions();
    run(model->checkForRestoredSession());
    EXPECT_EQ(model->screen().phaseTransitions(), transitions);
}

TEST_F(RestoredSession, APasswordAccountWithoutACopyShowsTheUnlockForm) {
    passwordAccount("ada@velmora.test");
    run(model->checkForRestoredSession());
    EXPECT_EQ(model->phase.get(), Phase::locked("ada@velmora.test"));
    EXPECT_EQ(model->email.get(), "ada@velmora.test");
    EXPECT_FALSE(syncWait(facade->isUnlocked()));
}

TEST_F(RestoredSession, APasswordlessAccountMovesOnFromLockedToTheEmergencyKitForm) {
    passwordlessAccount("kim@velmora.test");
    std::vector<Phase> seen;
    Subscription watching = model->phase.subscribe(main, [&](const Phase& p) { seen.push_back(p); });
    run(model->checkForRestoredSession());
    EXPECT_EQ(model->phase.get(), Phase::needsVaultKey());
    EXPECT_EQ(seen, (std::vector<Phase>{Phase::locked("kim@velmora.test"), Phase::needsVaultKey()}));
    EXPECT_EQ(model->email.get(), "kim@velmora.test");
}

TEST_F(RestoredSession, AnAccountWithoutAVaultYetShowsItsCreationStepNotTheUnlockForm) {
    // Signed up and confirmed, no master password made yet: the service holds no profile.
    service->createUser("new@velmora.test", hash, true);
    syncWait(manager->signIn("new@velmora.test", hash));
    run(model->checkForRestoredSession());
    EXPECT_EQ(model->phase.get(), Phase::needsMasterPassword("new@velmora.test"));
    EXPECT_EQ(model->email.get(), "new@velmora.test");

    // The same account reached through the address step.
    model = makeModel();
    model->email.set("New@velmora.test ");
    EXPECT_TRUE(run(model->signIn().continueWithEmail()));
    EXPECT_EQ(model->phase.get(), Phase::needsMasterPassword("new@velmora.test"));
}

TEST_F(RestoredSession, TheRefinementLeavesAnUnlockTheUserAlreadyBegan) {
    passwordlessAccount("kim@velmora.test");
    JoinHandle<void> restoring = spawn(main, model->checkForRestoredSession());
    // Step main one function at a time until the restore has adopted the locked phase.
    for (int i = 0; i < 4000 && !model->phase.get().is(Phase::Kind::locked); ++i) {
        if (!main.runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(model->phase.get().is(Phase::Kind::locked));
    model->signIn().password.set("typing");
    ASSERT_TRUE(runUntil([&] { return restoring.isDone(); }));
    EXPECT_EQ(model->phase.get(), Phase::locked("kim@velmora.test"));
    EXPECT_EQ(model->signIn().password.get(), "typing");
}

TEST_F(RestoredSession, WithoutASessionTheRecordedEndShowsAsTheSignedOutNotice) {
    run(model->checkForRestoredSession());
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    EXPECT_FALSE(model->signedOutNotice.get().has_value());

    notices->save(SessionEndedNotice{SessionEndedNotice::Kind::accountAPI, Date::now()});
    run(model->checkForRestoredSession());
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    EXPECT_EQ(model->signedOutNotice.get(), AccountMessages::sessionRevokedMessage());
}

} // namespace
} // namespace velmora
