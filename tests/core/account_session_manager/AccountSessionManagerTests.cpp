// The session manager over scripted collaborators on a manual executor: which token a caller
// gets, what one refresh does for many callers, and what happens when sign-in, sign-out and the
// server's end of a session land while a refresh is on the network.
#include "core/account/identity/AccountSessionManager.hpp"

#include "core/account/identity/AccountSessionEndGuard.hpp"
#include "core/account/identity/SessionEndedNotice.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/profile/PendingDeletionObservation.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "tests/core/account_session_manager/AccountSessionFakes.hpp"
#include "tests/support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::LogCapture;
using testing::makeSession;
using testing::RecordingVaultKeyStore;
using testing::ScriptedAuth;
using testing::ScriptedSessionStore;
using Code = AccountAuthError::Code;

// The clock and executor live in a base class, so they exist before the members below are
// initialised (auth takes the executor) and are destroyed after them.
class SessionManagerTest : public ::testing::Test, public velmora::testing::ManualSessionTime {
public:
    // Both counters follow what is posted to center, so a manager call that posts nothing leaves
    // them as they are. They belong to the fixture and keep counting across managers built within
    // one test.
    void SetUp() override {
        lockWatch = center->addObserver(AccountSessionManager::vaultDidLock, [this](const Notification&) { ++locks; });
        unlockWatch =
            center->addObserver(AccountSessionManager::vaultDidUnlock, [this](const Notification&) { ++unlocks; });
    }

    // Hands over the collaborators as they are at this moment. A test that replaces auth, store,
    // vaultKeys or notices has to build again before the manager sees the new one, and anything
    // the manager should load must already be in the store.
    void build() {
        AccountSessionManager::Dependencies d;
        d.auth = auth;
        d.store = store;
        d.vaultKeyStore = vaultKeys;
        d.onSessionRevoked = [this](const std::string& userID) { revokedAccounts.push_back(userID); };
        d.sessionEndedNotices = notices;
        d.clock = clock;
        d.notificationCenter = center;
        d.executor = &executor;
        manager = AccountSessionManager::make(std::move(d));
    }

    // Builds the manager over a stored session of account "u1", sign-in "jti-1", token "t1".
    void buildSignedIn(double expiresIn, std::optional<bool> registered = true) {
        store->stored = makeSession("u1", "jti-1", "t1", in(expiresIn), "kim@velmora.test", registered);
        build();
    }

    Date now() const { return Date::fromTimePoint(clock->wallNow()); }

    // Moves the clock by exactly the refresh latency, which wakes a pending refresh. With none
    // pending it just makes ten seconds pass, so a session built with 10 seconds left has reached
    // its expiry afterwards.
    void letRefreshAnswer() { executor.advance(ScriptedAuth::refreshLatency); }

    template <typename T>
    static std::optional<Code> failure(JoinHandle<T>& handle) {
        // A result that arrives normally gives nullopt and its value is dropped. Errors of another
        // type, such as KeychainSeamError, are not caught here, so tests that expect those use
        // EXPECT_THROW on the handle.
        try {
            handle.result();
        } catch (const AccountAuthError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    std::shared_ptr<ScriptedAuth> auth = std::make_shared<ScriptedAuth>(executor);
    std::shared_ptr<ScriptedSessionStore> store = std::make_shared<ScriptedSessionStore>();
    std::shared_ptr<RecordingVaultKeyStore> vaultKeys = std::make_shared<RecordingVaultKeyStore>();
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    // Built from *defaults, so it must be declared after defaults, and rebuilt whenever defaults
    // is replaced.
    std::shared_ptr<UserDefaultsSessionEndedNoticeStore> notices =
        std::make_shared<UserDefaultsSessionEndedNoticeStore>(*defaults);
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    ObservationToken lockWatch;
    ObservationToken unlockWatch;
    int locks = 0;
    int unlocks = 0;
    std::vector<std::string> revokedAccounts;
    std::shared_ptr<AccountSessionManager> manager;
};

// The limit itself counts as too late: with 61 seconds left the held "t1" is returned, with 60 a
// refresh brings "t2", and a token that expired 5 seconds ago takes the same path as the one at
// 60.
TEST_F(SessionManagerTest, ATokenIsReusedUntilSixtySecondsBeforeItsExpiry) {
    struct Case {
        double expiresIn;
        bool refreshes;
    };
    for (const Case& c : {Case{61, false}, Case{60, true}, Case{-5, true}}) {
        SCOPED_TRACE(c.expiresIn);
        // The cases share one client. The count starts again, and the answer that the 61-second
        // case leaves unused is replaced.
        auth->refreshCalls = 0;
        auth->refreshes = {makeSession("u1", "jti-1", "t2", in(3600))};
        buildSignedIn(c.expiresIn);
        auto token = start(manager->currentAccessToken(false));
        // Needed by the refreshing cases. In the 61-second case the token was already handed out
        // during start, so the later clock does not affect it.
        letRefreshAnswer();
        const std::string expected = c.refreshes ? testing::sessionToken("jti-1", "t2") : testing::sessionToken("jti-1", "t1");
        EXPECT_EQ(token.result(), expected);
        EXPECT_EQ(auth->refreshCalls, c.refreshes ? 1 : 0);
        if (c.refreshes) {
            // The new token has to reach the store as well, or the next launch would load the old
            // one.
            EXPECT_EQ(store->stored->accessToken, expected);
        }
    }
}

TEST_F(SessionManagerTest, ConcurrentCallersShareOneRefreshAndAForcedCallJoinsIt) {
    // The answer says registered is false while the held session says true, so the last check can
    // tell a kept flag from one copied out of the answer.
    auth->refreshes = {makeSession("u1", "jti-1", "t2", in(3600), "kim@velmora.test", false)};
    buildSignedIn(30);
    std::vector<JoinHandle<std::string>> callers;
    // With 30 seconds left the session is inside the 60-second margin. The first caller starts the
    // refresh, and the other 99 find it under way and wait for it.
    for (int i = 0; i < 100; ++i) callers.push_back(start(manager->currentAccessToken(false)));
    // Forcing asks for a new token, and the refresh already under way will bring one, so this call
    // waits too. A second refresh would find no session queued.
    callers.push_back(start(manager->currentAccessToken(true)));
    EXPECT_EQ(auth->refreshCalls, 1);
    letRefreshAnswer();
    for (auto& caller : callers) EXPECT_EQ(caller.result(), testing::sessionToken("jti-1", "t2"));
    EXPECT_EQ(auth->refreshCalls, 1);
    // One refresh means one write, although 101 callers receive its token.
    EXPECT_EQ(store->saves, 1);
    // The held session had been registered: the refreshed one keeps that.
    EXPECT_EQ(store->stored->registered, true);
}

// Orders of events around one refresh on the network, each with what the waiting caller gets
// and what stays held afterwards.
TEST_F(SessionManagerTest, WhatLandsWhileARefreshIsOnTheNetworkDecidesItsOutcome) {
    // A null refreshFailure lets the refresh succeed with "t2"; callerGets is then none if the
    // waiting caller receives that token. noticeKind is the stored text of the notice's kind, or
    // none when no notice may be left.
    struct Case {
        const char* name;
        std::function<void(SessionManagerTest&)> meanwhile;
        std::exception_ptr refreshFailure;
        std::optional<Code> callerGets;
        std::optional<std::string> heldAfter; // the user id, none when signed out
        std::optional<std::string> noticeKind;
    };
    // A refresh may change only the session it was started for. After a sign-out or a change of
    // account, a successful answer is discarded and the caller gets notSignedIn. A late refusal of
    // u1's refresh must not end u2's session or leave a notice. A network failure proves nothing
    // about the session, so u1 stays held, whereas a refusal as revoked ends it.
    const std::vector<Case> cases = {
        {"nothing", [](SessionManagerTest&) {}, nullptr, std::nullopt, "u1", std::nullopt},
        {"the user signs out",
         [](SessionManagerTest& t) { t.run(t.manager->signOut()); }, nullptr, Code::notSignedIn, std::nullopt,
         std::nullopt},
        {"the user signs in to another account",
         [](SessionManagerTest& t) {
             t.auth->signIns = {makeSession("u2", "jti-9", "b1", t.in(3600))};
             t.run(t.manager->signIn("lee@velmora.test", "hash"));
         },
         nullptr, Code::notSignedIn, "u2", std::nullopt},
        {"another sign-in, and the old refresh is refused as revoked",
         [](SessionManagerTest& t) {
             t.auth->signIns = {makeSession("u2", "jti-9", "b1", t.in(3600))};
             t.run(t.manager->signIn("lee@velmora.test", "hash"));
         },
         std::make_exception_ptr(AccountAuthError::make(Code::sessionRevoked)), Code::sessionRevoked, "u2",
         std::nullopt},
        {"the account API says the session ended",
         [](SessionManagerTest& t) {
             // The signal carries the held token "t1", so it ends the session while the refresh is
             // still waiting. The notice names the account API as its source, not the refresh that
             // answers later.
             EXPECT_TRUE(t.run(t.manager->endSessionTheServerEnded(testing::sessionToken("jti-1", "t1"))));
         },
         nullptr, Code::notSignedIn, std::nullopt, "account-api"},
        {"nothing, and the refresh is refused as revoked", [](SessionManagerTest&) {},
         std::make_exception_ptr(AccountAuthError::make(Code::sessionRevoked)), Code::sessionRevoked, std::nullopt,
         "refresh-refused"},
        {"nothing, and the network fails", [](SessionManagerTest&) {},
         std::make_exception_ptr(AccountAuthError::server(0, "offline")), Code::server, "u1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New collaborators for each case, so that no stored session, notice or refresh count
        // carries over from the one before.
        auth = std::make_shared<ScriptedAuth>(executor);
        store = std::make_shared<ScriptedSessionStore>();
        defaults = UserDefaults::makeInMemory();
        notices = std::make_shared<UserDefaultsSessionEndedNoticeStore>(*defaults);
        auth->refreshes = {makeSession("u1", "jti-1", "t2", in(3600))};
        // The refresh takes this entry even when it is null, and then goes on to the queued
        // session. With a real error the queued session stays unused.
        auth->refreshFailures = {c.refreshFailure};
        buildSignedIn(10);

        // Ten seconds left forces a refresh, and start returns with it asleep on the clock. What
        // meanwhile does therefore falls between the request and its answer.
        auto caller = start(manager->currentAccessToken(false));
        c.meanwhile(*this);
        letRefreshAnswer();

        EXPECT_EQ(failure(caller), c.callerGets);
        EXPECT_EQ(run(manager->currentUserID()), c.heldAfter);
        // Memory and store must tell the same story; a late answer written to the store alone
        // would bring the old account back at the next launch.
        EXPECT_EQ(store->stored ? std::optional<std::string>(store->stored->userID) : std::nullopt, c.heldAfter);
        const auto notice = run(manager->sessionEndedNotice());
        EXPECT_EQ(notice ? std::optional<std::string>(SessionEndedNotice::rawValue(notice->kind)) : std::nullopt,
                  c.noticeKind);
        // Neither the events in between nor the outcome may start a second refresh.
        EXPECT_EQ(auth->refreshCalls, 1);
    }
}

// The dependencies are put together here instead of in build() because this test also passes a
// pending deletion store. It follows one refusal through all that has to go with the session: key,
// stored copy, scheduled deletion date, and the reports to observers.
TEST_F(SessionManagerTest, ARefusedRefreshEndsTheSessionLikeTheServerDid) {
    auth->refreshFailures = {std::make_exception_ptr(AccountAuthError::make(Code::sessionRevoked))};
    auto pendingDeletions = std::make_shared<PendingAccountDeletionStore>(*defaults, *center);
    pendingDeletions->record(PendingDeletionObservation::scheduled(in(86400)), "u1");
    // Checked beforehand, so that the missing date at the end means it was cleared and not that it
    // was never recorded.
    ASSERT_TRUE(pendingDeletions->scheduledDeletionDate("u1"));
    store->stored = makeSession("u1", "jti-1", "t1", in(10));
    AccountSessionManager::Dependencies d;
    d.auth = auth;
    d.store = store;
    d.vaultKeyStore = vaultKeys;
    d.onSessionRevoked = [this](const std::string& userID) { revokedAccounts.push_back(userID); };
    d.sessionEndedNotices = notices;
    d.pendingDeletionStore = pendingDeletions;
    d.clock = clock;
    d.notificationCenter = center;
    d.executor = &executor;
    manager = AccountSessionManager::make(std::move(d));
    // Holding the key also writes a copy for "u1" to vaultKeys, which gives the later check
    // something to find removed.
    ASSERT_TRUE(run(manager->holdVaultKey(SymmetricKey::random(), "u1")));
    int ends = 0;
    // A channel of its own beside vaultDidLock and onSessionRevoked; one ended session must reach
    // all three exactly once.
    ObservationToken endWatch = manager->observeSessionEnds([&] { ++ends; });

    auto caller = start(manager->currentAccessToken(false));
    letRefreshAnswer();

    EXPECT_EQ(failure(caller), Code::sessionRevoked);
    EXPECT_FALSE(run(manager->isSignedIn()));
    EXPECT_EQ(run(manager->vaultKey()), std::nullopt);
    EXPECT_EQ(vaultKeys->copies.count("u1"), 0U);
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(revokedAccounts, std::vector<std::string>{"u1"});
    const auto notice = run(manager->sessionEndedNotice());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, SessionEndedNotice::Kind::refreshRefused);
    // The times can be compared exactly because the manual clock has not moved since the refresh
    // answered.
    EXPECT_EQ(notice->at.timeIntervalSinceReferenceDate(), now().timeIntervalSinceReferenceDate());
    EXPECT_FALSE(pendingDeletions->scheduledDeletionDate("u1"));
}

// A session that cannot be saved never becomes current: memory and the stored item agree, and a
// new sign-in's session is ended on the service too rather than left open there.
TEST_F(SessionManagerTest, ASessionThatCannotBeSavedIsNotKept) {
    LogCapture logs("AccountSession");
    build();
    store->refuseSaves = true;
    auth->signIns = {makeSession("u1", "jti-1", "t1", in(3600))};
    auto signIn = start(manager->signIn("kim@velmora.test", "hash"));
    // The caller gets the store's own error, not an AccountAuthError.
    EXPECT_THROW(signIn.result(), KeychainSeamError);
    EXPECT_FALSE(run(manager->isSignedIn()));
    EXPECT_FALSE(store->stored);
    EXPECT_EQ(auth->signedOutTokens, std::vector<std::string>{testing::sessionToken("jti-1", "t1")});
    EXPECT_EQ(auth->revokedRefreshTokens, std::vector<std::string>{"refresh-jti-1"});
    // Comparing the whole list shows that the failure is logged once, with the keychain status and
    // no token or address.
    EXPECT_EQ(logs.lines(), std::vector<std::string>{"Account session not saved: keychain -25308"});
}

TEST_F(SessionManagerTest, ARefreshThatCannotBeSavedFailsEveryWaiterAndKeepsTheHeldSession) {
    auth->refreshes = {makeSession("u1", "jti-1", "t2", in(3600))};
    buildSignedIn(10);
    // Set after the manager is built. The held session was put into the store directly, so the
    // first save to be refused is that of the refreshed session.
    store->refuseSaves = true;
    auto first = start(manager->currentAccessToken(false));
    auto second = start(manager->currentAccessToken(false));
    letRefreshAnswer();
    EXPECT_THROW(first.result(), KeychainSeamError);
    // Both callers waited for the same refresh, so both must receive its failure; neither may be
    // given the "t2" that was not saved.
    EXPECT_THROW(second.result(), KeychainSeamError);
    EXPECT_EQ(store->stored->accessToken, testing::sessionToken("jti-1", "t1"));
    // The refresh token is the held session's own: it is not revoked.
    EXPECT_TRUE(auth->revokedRefreshTokens.empty());
    // The failed refresh must not linger as one still under way. Ten seconds have passed, so "t1"
    // has expired, and the retry can succeed only through a new refresh that brings "t3".
    store->refuseSaves = false;
    auth->refreshes = {makeSession("u1", "jti-1", "t3", in(3600))};
    auto retry = start(manager->currentAccessToken(false));
    letRefreshAnswer();
    EXPECT_EQ(retry.result(), testing::sessionToken("jti-1", "t3"));
}

TEST_F(SessionManagerTest, ACodeOrRecoverySignInOfAnotherAddressIsDroppedAndEndedOnTheService) {
    build();
    // The code is accepted, but the session that comes back belongs to another address than the
    // one asked for, so it may not become current.
    auth->emailCodeSessions = {makeSession("u9", "jti-9", "x1", in(3600), "someone@else.test")};
    auto code = start(manager->verifyEmailCode("kim@velmora.test", "123456"));
    EXPECT_EQ(failure(code), Code::emailCodeAccountMismatch);
    auth->signIns = {makeSession("u8", "jti-8", "y1", in(3600))}; // no e-mail at all
    auto recovery = start(manager->signInAfterRecovery("kim@velmora.test", "hash"));
    EXPECT_EQ(failure(recovery), Code::recoveryAccountMismatch);
    EXPECT_FALSE(run(manager->isSignedIn()));
    EXPECT_FALSE(store->stored);
    // Both dropped sessions were already open on the service, so their refresh tokens are revoked,
    // in the order of the two calls.
    EXPECT_EQ(auth->revokedRefreshTokens, (std::vector<std::string>{"refresh-jti-9", "refresh-jti-8"}));

    // Upper case and surrounding white space do not make it another address. The identity still
    // reports the e-mail exactly as the session carried it, so the comparison must not alter what
    // is stored.
    auth->emailCodeSessions = {makeSession("u1", "jti-1", "t1", in(3600), " KIM@Velmora.test\n")};
    run(manager->verifyEmailCode("kim@velmora.test", "123456"));
    const auto identity = run(manager->currentIdentity());
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->userID, "u1");
    EXPECT_EQ(identity->email, " KIM@Velmora.test\n");
}

TEST_F(SessionManagerTest, SignOutClearsEverythingEvenWithoutANetwork) {
    buildSignedIn(3600);
    ASSERT_TRUE(run(manager->holdVaultKey(SymmetricKey::random(), "u1")));
    // The client now throws for both the sign-out and the revocation. run returns normally all the
    // same, so these failures must not reach the caller or stop the local clearing.
    auth->networkDown = true;
    run(manager->signOut());
    EXPECT_FALSE(run(manager->isSignedIn()));
    EXPECT_EQ(run(manager->vaultKey()), std::nullopt);
    EXPECT_FALSE(store->stored);
    EXPECT_TRUE(vaultKeys->copies.empty());
    // At least once: how often one sign-out destroys the wrapping key is left open.
    EXPECT_GE(vaultKeys->wrappingKeyDestroyed, 1);
    // A notice is for a session ended from elsewhere, so the user's own sign-out leaves none.
    EXPECT_EQ(run(manager->sessionEndedNotice()), std::nullopt);
    // Signed out already: the store and the copies are swept again all the same.
    vaultKeys->copies.emplace("u7", SymmetricKey::random());
    // Placed in the store behind the manager's back: in memory it is signed out and knows nothing
    // of "u7". A sign-out that returned early for lack of a session would leave both the session
    // and the copy behind.
    store->stored = makeSession("u7", "jti-7", "z", in(3600));
    run(manager->signOut());
    EXPECT_FALSE(store->stored);
    EXPECT_TRUE(vaultKeys->copies.empty());
}

TEST_F(SessionManagerTest, SignOutNearExpiryRefreshesFirstAndUsesTheNewTokens) {
    // Written out because makeSession would give "refresh-jti-1" again. With "refresh-new" the
    // test can tell whether the old or the new refresh token was revoked.
    auth->refreshes = {AccountSession{testing::sessionToken("jti-1", "t2"), "refresh-new", in(3600), "u1",
                                      std::nullopt, true}};
    // Thirty seconds left is inside the 60-second margin, so the sign-out first waits for a
    // refresh and the clock has to be moved before it can finish.
    buildSignedIn(30);
    auto signOut = start(manager->signOut());
    letRefreshAnswer();
    signOut.result();
    EXPECT_EQ(auth->signedOutTokens, std::vector<std::string>{testing::sessionToken("jti-1", "t2")});
    EXPECT_EQ(auth->revokedRefreshTokens, std::vector<std::string>{"refresh-new"});
    EXPECT_FALSE(store->stored);
}

TEST_F(SessionManagerTest, ASignalForTheSessionBeingSignedOutIsThisComputersOwnDoing) {
    auth->refreshes = {makeSession("u1", "jti-1", "t2", in(3600))};
    buildSignedIn(30);
    auto signOut = start(manager->signOut()); // waits on the refresh before the server sign-out
    // The same signal for a registered session returns true when no sign-out is under way. Here it
    // must return false, so that the user is not told of a session ended elsewhere.
    auto signal = start(manager->endSessionTheServerEnded(testing::sessionToken("jti-1", "t1")));
    EXPECT_FALSE(signal.result());
    letRefreshAnswer();
    signOut.result();
    EXPECT_EQ(run(manager->sessionEndedNotice()), std::nullopt);
    // onSessionRevoked must stay silent too, both for the signal and for the sign-out that
    // completes after it.
    EXPECT_TRUE(revokedAccounts.empty());
}

// The match is on the sign-in ("origin_jti"), not on the token's text: "t7" of "jti-1" ends the
// held "t1", while "jti-0" does not. A token without readable claims matches nothing. A registered
// flag of false protects the session, and a missing flag counts like true.
TEST_F(SessionManagerTest, WhichSignalsEndTheHeldSession) {
    struct Case {
        const char* name;
        std::optional<bool> registered;
        std::string reportedToken;
        bool ends;
    };
    const std::vector<Case> cases = {
        {"the held token", true, testing::sessionToken("jti-1", "t1"), true},
        {"a token refreshed from the same sign-in", true, testing::sessionToken("jti-1", "t7"), true},
        {"a token of an older sign-in", true, testing::sessionToken("jti-0", "t0"), false},
        {"a token without claims", true, "opaque", false},
        {"a session never registered", false, testing::sessionToken("jti-1", "t1"), false},
        {"a session from before the flag existed", std::nullopt, testing::sessionToken("jti-1", "t1"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture keeps these across cases, although each case builds a new manager.
        revokedAccounts.clear();
        locks = 0;
        buildSignedIn(3600, c.registered);
        EXPECT_EQ(run(manager->endSessionTheServerEnded(c.reportedToken)), c.ends);
        EXPECT_EQ(run(manager->isSignedIn()), !c.ends);
        // No key was held in this test, so vaultDidLock is posted for the ended session itself and
        // does not depend on a key being dropped.
        EXPECT_EQ(locks, c.ends ? 1 : 0);
        EXPECT_EQ(revokedAccounts.size(), c.ends ? 1U : 0U);
        if (c.ends) {
            // Once ended, a second signal finds nothing to end.
            EXPECT_FALSE(run(manager->endSessionTheServerEnded(c.reportedToken)));
            EXPECT_EQ(revokedAccounts.size(), 1U);
        }
    }
}

TEST_F(SessionManagerTest, ANewSignInClearsTheNoticeOfAnEndedSession) {
    buildSignedIn(3600);
    EXPECT_TRUE(run(manager->endSessionTheServerEnded(testing::sessionToken("jti-1", "t1"))));
    EXPECT_TRUE(run(manager->sessionEndedNotice()));
    // The same account under a new sign-in. The notice goes because someone signed in again, not
    // because the account changed.
    auth->signIns = {makeSession("u1", "jti-2", "t1", in(3600))};
    run(manager->signIn("kim@velmora.test", "hash"));
    EXPECT_EQ(run(manager->sessionEndedNotice()), std::nullopt);
    run(manager->signOut());
    EXPECT_EQ(run(manager->sessionEndedNotice()), std::nullopt);
}

// A stored session that cannot be read is not the same as none. The manager starts signed out but
// keeps the Vault Key copies, since their account may be the one in the unreadable item, and it
// remembers this state until a sign-in succeeds.
TEST_F(SessionManagerTest, AnUnreadableStoredSessionStartsSignedOutUntilTheNextSignIn) {
    struct Case {
        std::exception_ptr failure;
        const char* logged;
    };
    for (const Case& c :
         {Case{std::make_exception_ptr(KeychainSeamError::unexpectedStatus(-25293)),
               "Account session unreadable: keychain -25293; Vault Key copies left alone"},
          Case{std::make_exception_ptr(AccountSessionDecodingError("no refreshToken")),
               "Account session unreadable: not a keychain error; Vault Key copies left alone"}}) {
        // Created inside the loop and before build(), because the line is logged while the manager
        // is being made and the list must hold this case's line alone.
        LogCapture logs("AccountSession");
        vaultKeys->copies.insert_or_assign("u1", SymmetricKey::random());
        store->loadFailure = c.failure;
        build();
        EXPECT_EQ(logs.lines(), std::vector<std::string>{c.logged});
        EXPECT_FALSE(run(manager->isSignedIn()));
        EXPECT_TRUE(run(manager->storedSessionUnreadable()));
        EXPECT_EQ(vaultKeys->copies.count("u1"), 1U);
        // Must not be signedOut: that outcome comes with a sweep of all copies and the loss of the
        // wrapping key, as the launch restore test shows.
        EXPECT_EQ(run(manager->restorePersistedVaultKey({})).kind,
                  PersistedVaultKeyRestore::Kind::unreadable);
        auth->signIns = {makeSession("u1", "jti-1", "t1", in(3600))};
        // loadFailure is still set, so the flag can be cleared only by the sign-in itself and not
        // by reading the store again.
        run(manager->signIn("kim@velmora.test", "hash"));
        EXPECT_FALSE(run(manager->storedSessionUnreadable()));
    }
}

TEST_F(SessionManagerTest, ASessionOfAnotherAccountDropsTheHeldKeyAndItsCopies) {
    buildSignedIn(3600);
    // A key is accepted only for the account that is signed in. For "u2" the call returns false
    // and no unlock is posted.
    EXPECT_FALSE(run(manager->holdVaultKey(SymmetricKey::random(), "u2")));
    EXPECT_EQ(unlocks, 0);
    const SymmetricKey key = SymmetricKey::random();
    ASSERT_TRUE(run(manager->holdVaultKey(key, "u1")));
    EXPECT_EQ(unlocks, 1);

    // The same account again keeps key and copies.
    auth->signIns = {makeSession("u1", "jti-2", "t1", in(3600)), makeSession("u2", "jti-3", "b1", in(3600))};
    run(manager->signIn("kim@velmora.test", "hash"));
    // Asked by account and answered directly, without a task, unlike vaultKey() without an
    // argument.
    EXPECT_EQ(manager->vaultKey("u1"), key);
    EXPECT_TRUE(vaultKeys->removed.empty());
    EXPECT_EQ(locks, 0);

    // The same manager seen through the interface that the key-custody rules use. These reads are
    // plain calls, so they have to match the manager's state as soon as a change is complete.
    AccountKeyCustodySessions& custody = *manager;
    EXPECT_EQ(custody.session()->userID, "u1");
    EXPECT_EQ(custody.vaultKey("u1"), key);

    // Takes the second queued session, that of "u2". The key in memory and the stored copy both
    // belonged to "u1", so both go, and the lock is posted once.
    run(manager->signIn("lee@velmora.test", "hash"));
    EXPECT_EQ(run(manager->vaultKey()), std::nullopt);
    EXPECT_EQ(vaultKeys->removed, std::vector<std::string>{"u1"});
    EXPECT_EQ(locks, 1);
    // What the key-custody rules read follows the actor.
    EXPECT_EQ(custody.session()->userID, "u2");
    EXPECT_EQ(custody.vaultKey("u1"), std::nullopt);
    // The old key must not be offered under the new account's id either.
    EXPECT_EQ(custody.vaultKey("u2"), std::nullopt);
}

TEST_F(SessionManagerTest, ATokenForANamedAccountIsRefusedForAnyOther) {
    // Ten seconds left would call for a refresh. That none is started shows that the account is
    // compared before the token's age is looked at.
    buildSignedIn(10);
    auto other = start(manager->currentAccessToken(false, std::string("u2")));
    EXPECT_EQ(failure(other), Code::notSignedIn);
    EXPECT_EQ(auth->refreshCalls, 0);
    auto others = start(manager->signOutOtherSessions(std::string("u2")));
    EXPECT_EQ(failure(others), Code::notSignedIn);
    // The refusal comes before the service is asked, so u1's token is not used to end sessions on
    // behalf of "u2".
    EXPECT_TRUE(auth->otherSessionsTokens.empty());
}

TEST_F(SessionManagerTest, AnEndedSessionAnswerIsRetriedOnceWithAForcedRefresh) {
    struct Case {
        int endedAnswers;
        std::optional<Code> result;
        int runs;
    };
    // One ended answer: the operation fails with "t1", a forced refresh brings "t2", and the
    // second run returns 7. Two ended answers: the second run fails as well, and sessionEnded goes
    // to the caller without a third run.
    for (const Case& c : {Case{1, std::nullopt, 2}, Case{2, Code::sessionEnded, 2}}) {
        auth = std::make_shared<ScriptedAuth>(executor);
        auth->refreshes = {makeSession("u1", "jti-1", "t2", in(3600))};
        // An hour left, so the age of the token cannot cause the refresh; the single one counted
        // below is the forced one.
        buildSignedIn(3600);
        std::vector<std::string> tokens;
        int endedLeft = c.endedAnswers;
        // A coroutine that captures by reference: tokens and endedLeft must live until the call
        // has finished.
        std::function<Task<std::int64_t>(std::string)> operation =
            [&tokens, &endedLeft](std::string token) -> Task<std::int64_t> {
            tokens.push_back(token);
            // The counter drops on each run. Starting at 1, the first run tests 1 > 0 and throws,
            // the second tests 0 > 0 and returns.
            if (endedLeft-- > 0) throw AccountAuthError::make(Code::sessionEnded);
            co_return 7;
        };
        auto call = start(manager->withFreshToken<std::int64_t>("u1", operation));
        letRefreshAnswer();
        EXPECT_EQ(failure(call), c.result);
        EXPECT_EQ(static_cast<int>(tokens.size()), c.runs);
        EXPECT_EQ(tokens.back(), testing::sessionToken("jti-1", "t2"));
        EXPECT_EQ(auth->refreshCalls, 1);
    }
}

TEST_F(SessionManagerTest, TheLaunchRestoreSweepsOnceAndOpensFromTheStoredCopy) {
    const SymmetricKey key = SymmetricKey::random();
    vaultKeys->copies.emplace("u1", key);
    // Belongs to an account that is not signed in, so the sweep before the restore must remove it
    // and keep the copy of "u1".
    vaultKeys->copies.emplace("old", SymmetricKey::random());
    buildSignedIn(3600);
    EXPECT_EQ(run(manager->restorePersistedVaultKey({})).kind, PersistedVaultKeyRestore::Kind::restored);
    EXPECT_EQ(vaultKeys->copies.count("old"), 0U);
    EXPECT_EQ(run(manager->vaultKey()), key);
    EXPECT_EQ(unlocks, 1);
    // With the key already in memory there is nothing to restore, and no second sweep is made.
    EXPECT_EQ(run(manager->restorePersistedVaultKey({})).kind,
              PersistedVaultKeyRestore::Kind::alreadyUnlocked);
    EXPECT_EQ(vaultKeys->sweeps, 1);

    // Signed out with copies of former accounts: swept, wrapping key destroyed.
    store->stored.reset();
    // A new store sets the counters back to zero, so the single destruction counted below belongs
    // to this restore.
    vaultKeys = std::make_shared<RecordingVaultKeyStore>();
    vaultKeys->copies.emplace("a", SymmetricKey::random());
    build();
    EXPECT_EQ(run(manager->restorePersistedVaultKey({})).kind, PersistedVaultKeyRestore::Kind::signedOut);
    EXPECT_TRUE(vaultKeys->copies.empty());
    EXPECT_EQ(vaultKeys->wrappingKeyDestroyed, 1);
}

TEST_F(SessionManagerTest, HoldingAndDroppingTheKey) {
    buildSignedIn(3600);
    // With no key held there is nothing to drop: the result is false, and the copies are not
    // touched although the argument is false.
    EXPECT_FALSE(run(manager->dropVaultKey(false)));
    EXPECT_TRUE(vaultKeys->removed.empty());
    const SymmetricKey key = SymmetricKey::random();
    EXPECT_TRUE(run(manager->holdVaultKey(key, "u1")));
    // Holding the same key again succeeds and posts another unlock, hence two.
    EXPECT_TRUE(run(manager->holdVaultKey(key, "u1")));
    EXPECT_EQ(unlocks, 2);
    const auto binding = run(manager->vaultKeyBinding());
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->userID, "u1");
    EXPECT_EQ(vaultKeys->copies.at("u1"), key);

    // The argument says whether the stored copy stays. With true only the key in memory goes, so a
    // later restore can open the vault again; with false the copy is removed too.
    EXPECT_TRUE(run(manager->dropVaultKey(true)));
    EXPECT_EQ(vaultKeys->copies.count("u1"), 1U);
    run(manager->holdVaultKey(key, "u1"));
    EXPECT_TRUE(run(manager->dropVaultKey(false)));
    EXPECT_EQ(vaultKeys->copies.count("u1"), 0U);
    EXPECT_EQ(locks, 0) << "dropping posts nothing: the facade does";
}

// What the launch restore reports for what this computer has stored.
TEST_F(SessionManagerTest, TheLaunchRestoreReportsWhyTheVaultStaysLocked) {
    using Kind = PersistedVaultKeyRestore::Kind;
    struct Case {
        const char* name;
        // What the first load returns in place of the stored copy. Without a value, the copy of
        // "u1" is read as usual.
        std::optional<PersistedVaultKeyRead> read;
        bool listingFails;
        Kind result;
    };
    const std::vector<Case> cases = {
        {"nothing stored", PersistedVaultKeyRead::absent(), false, Kind::nothingStored},
        {"a keychain status",
         PersistedVaultKeyRead::unreadable(PersistedVaultKeyFault::keychain(-25308)), false, Kind::unreadable},
        {"a copy of another account",
         PersistedVaultKeyRead::unreadable(PersistedVaultKeyFault::of(PersistedVaultKeyFault::Kind::accountMismatch)),
         false, Kind::unreadable},
        {"the listing fails, the copy is still read", std::nullopt, true, Kind::restored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vaultKeys = std::make_shared<RecordingVaultKeyStore>();
        vaultKeys->copies.emplace("u1", SymmetricKey::random());
        vaultKeys->nextRead = c.read;
        vaultKeys->listingFails = c.listingFails;
        buildSignedIn(3600);
        const auto restore = run(manager->restorePersistedVaultKey({}));
        EXPECT_EQ(restore.kind, c.result);
        if (c.read && c.read->kind == PersistedVaultKeyRead::Kind::unreadable) {
            // The reason has to arrive unchanged, so that the report can tell a keychain status
            // from a copy of another account.
            EXPECT_EQ(restore.fault, c.read->fault);
        }
        EXPECT_EQ(vaultKeys->copies.count("u1"), 1U) << "a restore never removes the account's own copy";
        EXPECT_EQ(run(manager->vaultKey()).has_value(), c.result == Kind::restored);
        // A failed listing leaves the sweep owed to the next restore.
        vaultKeys->listingFails = false;
        // Locks the vault but keeps the copy, so that the next restore does not stop at
        // alreadyUnlocked in the case that had opened it.
        run(manager->dropVaultKey(true));
        run(manager->restorePersistedVaultKey({}));
        // One sweep in each case, made at different times. Where the listing worked, the first
        // restore swept and the second had no need to. Where it failed, the first swept nothing
        // and the second caught up.
        EXPECT_EQ(vaultKeys->sweeps, 1);
    }
}

TEST_F(SessionManagerTest, WhatErasingTheStoredCopiesWouldDo) {
    using Impact = StoredVaultKeyErasureImpact;
    build();
    EXPECT_EQ(run(manager->vaultKeyErasureImpact()), Impact::none);
    // Copies that cannot be listed may still exist, so the answer is the same as for a copy that
    // was found, although there is none here.
    vaultKeys->listingFails = true;
    EXPECT_EQ(run(manager->vaultKeyErasureImpact()), Impact::deletesStoredKey);
    vaultKeys->listingFails = false;
    vaultKeys->copies.emplace("old", SymmetricKey::random());
    EXPECT_EQ(run(manager->vaultKeyErasureImpact()), Impact::deletesStoredKey);
    // The one copy is still that of "old", yet with "u1" signed in the answer becomes
    // locksSignedInAccount.
    buildSignedIn(3600);
    EXPECT_EQ(run(manager->vaultKeyErasureImpact()), Impact::locksSignedInAccount);
    const SymmetricKey key = SymmetricKey::random();
    run(manager->holdVaultKey(key, "u1"));
    // Erases what is stored and leaves the key in memory, so the open vault can go on being used.
    run(manager->eraseStoredVaultKeys());
    EXPECT_TRUE(vaultKeys->copies.empty());
    EXPECT_EQ(run(manager->vaultKey()), key) << "the signed-in account stays unlocked";
}

// The guard reports to the manager it was watched by, and holds it only weakly: once the manager
// is gone, the account API's session-ended answer reaches the caller unchanged.
TEST_F(SessionManagerTest, TheGuardAsksTheManagerWhileItExists) {
    auto guard = std::make_shared<AccountSessionEndGuard>("https://api.velmora.test");
    // Plays the account API: whatever the request, it answers 401 with the session-ended body.
    NetworkEgress::ExecuteFunction ended = [](HTTPRequest) -> Task<HTTPExchange> {
        HTTPExchange exchange;
        const std::string body = R"({"error":"session ended"})";
        exchange.body.assign(body.begin(), body.end());
        exchange.response.statusCode = 401;
        co_return exchange;
    };
    NetworkEgress::ExecuteFunction guarded = guard->guarding(ended);
    HTTPRequest request;
    request.url = "https://api.velmora.test/functions/v1/devices";
    // Carries the held session's token, because the manager ends a session only if the reported
    // token comes from the same sign-in.
    request.headers = {{"Authorization", "Bearer " + testing::sessionToken("jti-1", "t1")}};

    store->stored = makeSession("u1", "jti-1", "t1", in(3600));
    AccountSessionManager::Dependencies d;
    d.auth = auth;
    d.store = store;
    d.sessionEndedNotices = notices;
    d.sessionEndGuard = guard;
    d.notificationCenter = center;
    d.clock = clock;
    d.executor = &executor;
    // Passed as a copy, not moved, because d is used again for the second manager.
    manager = AccountSessionManager::make(d);
    auto answer = start(guarded(request));
    // With a manager present the 401 does not come back as a response: the session is ended and
    // the caller gets sessionRevoked.
    EXPECT_EQ(failure(answer), Code::sessionRevoked);
    EXPECT_FALSE(run(manager->isSignedIn()));

    // Ending the session cleared the store, so it is filled again for the second manager to load,
    // and so that the last check can show it untouched.
    store->stored = makeSession("u1", "jti-1", "t1", in(3600));
    manager = AccountSessionManager::make(d);
    // Gives up the test's reference. The guard, still alive and held by d, must not keep the
    // manager alive.
    manager.reset();
    auto passed = start(guarded(request));
    EXPECT_EQ(passed.result().response.statusCode, 401);
    EXPECT_TRUE(store->stored) << "no manager ended anything";
}

TEST(SessionEndedNoticeStoreTest, OnlyAKnownKindWithATimeReadsAsANotice) {
    auto defaults = UserDefaults::makeInMemory();
    UserDefaultsSessionEndedNoticeStore store(*defaults);
    const SessionEndedNotice notice{SessionEndedNotice::Kind::refreshRefused, Date::fromTimeIntervalSince1970(1.5e9)};
    store.save(notice);
    EXPECT_EQ(store.load(), notice);
    const auto stored = defaults->dictionaryForKey(UserDefaultsSessionEndedNoticeStore::defaultsKey);
    ASSERT_TRUE(stored);
    // Fixes the stored form: the kind as text and the time as a number of seconds since 1970.
    // Changing either would make notices that were saved earlier unreadable.
    EXPECT_EQ(stored->at("kind"), DefaultsValue("refresh-refused"));
    EXPECT_EQ(stored->at("at"), DefaultsValue(1.5e9));

    using Dictionary = DefaultsValue::Dictionary;
    // An unknown kind, a missing time, and a kind that is not text. Each must read as no notice
    // rather than throw or give a half-filled one.
    for (const Dictionary& damaged : {Dictionary{{"kind", DefaultsValue("signed-out")}, {"at", DefaultsValue(1.0)}},
                                      Dictionary{{"kind", DefaultsValue("account-api")}},
                                      Dictionary{{"kind", DefaultsValue(true)}, {"at", DefaultsValue(1.0)}}}) {
        defaults->set(UserDefaultsSessionEndedNoticeStore::defaultsKey, DefaultsValue(damaged));
        EXPECT_EQ(store.load(), std::nullopt);
    }
    store.clear();
    // Clearing when nothing is stored is allowed and changes nothing.
    store.clear();
    EXPECT_FALSE(defaults->objectForKey(UserDefaultsSessionEndedNoticeStore::defaultsKey));
}

} // namespace
} // namespace velmora
