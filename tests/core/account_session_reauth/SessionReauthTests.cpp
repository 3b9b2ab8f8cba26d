// Re-authentication windows, account deletion and the deletion-cancel signature of the session
// manager over a scripted identity client on a manual executor: what is signed, what is recorded,
// what fails before the network, and what a deletion leaves on this computer.
#include "core/account/identity/AccountSessionManager.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "tests/core/account_session_manager/AccountSessionFakes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::RecordingVaultKeyStore;
using testing::ScriptedSessionStore;
using Code = AccountAuthError::Code;

// Runs the manager on an executor and a clock that move only when a test moves them. ReauthAuth
// answers from its fields and records what it was sent, and buildSignedIn makes a manager with
// account A signed in and its key held. A test sets the answers, calls the manager through run or
// start, then compares the recorded requests, the signatures and the windows. Races use slowOn to
// park a call, act meanwhile, and advance by latency. The manager takes its fakes when it is made,
// so a replacement must be assigned before buildSignedIn.
constexpr const char* accountA = "0a0a0a0a-1111-4222-8333-444455556666";
constexpr const char* accountB = "0b0b0b0b-1111-4222-8333-444455556666";
// Sign-in ids, carried in a token's origin_jti. Two of them let a test give the same account a new
// sign-in.
constexpr const char* signInOne = "5e551011-aaaa-4bbb-8ccc-dddddddddd01";
constexpr const char* signInTwo = "5e551011-aaaa-4bbb-8ccc-dddddddddd02";
// Lower case matters: the same id in upper case is refused as malformed in one of the cases below.
constexpr const char* challengeOne = "c0ffee00-1234-4567-89ab-cdef00000001";

// An unsigned JWT with the given claims (string values only).
std::string reauthToken(std::vector<std::pair<std::string, std::string>> claims, const std::string& serial) {
    // Claims are joined by hand: {"sub": "x"} with serial "1" gives {"sub":"x","serial":"1"}. The
    // serial is written after a comma, so at least one claim is needed, and values are not
    // escaped, so they must hold no quotes or backslashes.
    std::string payload = "{";
    for (const auto& [name, value] : claims) {
        if (payload.size() > 1) payload += ",";
        payload += "\"" + name + "\":\"" + value + "\"";
    }
    payload += ",\"serial\":\"" + serial + "\"}";
    auto part = [](const std::string& text) {
        return Base64::encodeURLSafe(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    // The last part is fixed text and not a signature, so the tests depend on the claims being
    // readable and on nothing else in the token.
    return part(R"({"alg":"none"})") + "." + part(payload) + ".sig";
}

// A different serial gives a different token string for the same account and sign-in, as a
// refreshed token would be.
std::string tokenFor(const std::string& account, const std::string& originJTI, const std::string& serial = "1") {
    return reauthToken({{"account_id", account}, {"sub", account}, {"origin_jti", originJTI}}, serial);
}

// Names the codes the tests compare as text. Another code is printed by its number, so a failed
// comparison still tells which one came.
std::string codeName(Code code) {
    switch (code) {
    case Code::malformedResponse: return "malformedResponse";
    case Code::notSignedIn: return "notSignedIn";
    case Code::reauthFailed: return "reauthFailed";
    case Code::codeExpiredOrInvalid: return "codeExpiredOrInvalid";
    default: return "code " + std::to_string(static_cast<int>(code));
    }
}

// Thirty-two equal bytes, so two keys with different fills, such as 0x42 and 0x43, are certain to
// differ.
SymmetricKey vaultKeyOf(std::uint8_t fill) { return SymmetricKey(Bytes(32, fill)); }

// The identity client's re-authentication and deletion calls, recorded and scripted.
class ReauthAuth final : public AccountAuthing {
public:
    // Answers for signIn, taken from the front. One must be pushed before each manager sign-in,
    // since front() on an empty deque is undefined.
    std::deque<AccountSession> signIns;
    // The challenge the next request answers (its purpose is set from the request).
    SessionReauthChallenge nextChallenge;
    // In seconds since the epoch, like nowSeconds(). Both the password proof and the code proof
    // answer it unchanged, so a test sets it before the proof.
    std::int64_t windowEnd = 0;
    // Thrown by both deleteAccount overloads, after the call has been recorded.
    std::exception_ptr deleteFailure;
    // When set, the challenge and the delete call wait this long on the executor's clock.
    ManualExecutor* slowOn = nullptr;
    // Tests advance the executor by this same constant, which makes the parked call due.
    static constexpr std::chrono::seconds latency{5};
    std::exception_ptr proofFailure;

    // Calls are recorded as soon as they start, before a wait or a scripted failure, so a test can
    // count a request that is still parked or was refused.
    std::vector<std::pair<SessionReauthPurpose, std::string>> challengeRequests;
    std::vector<SessionReauthProof> proofs;
    std::vector<SessionReauthCodeStart> codeStarts;
    std::vector<SessionReauthCodeStart> deleteCodeStarts;
    std::vector<std::pair<SessionReauthCodeVerify, std::string>> codeVerifies;
    std::vector<std::string> deletions;
    std::vector<SessionReauthCodeVerify> codeDeletions;
    std::vector<std::string> signedOut;

    Task<AccountSession> signIn(std::string, std::string) override {
        AccountSession session = signIns.front();
        signIns.pop_front();
        co_return session;
    }
    // Throws from the call itself, as the body is no coroutine. A refresh that a test did not
    // expect therefore surfaces as a server error.
    Task<AccountSession> refresh(std::string) override { throw AccountAuthError::server(0, "no refresh scripted"); }
    Task<void> signOut(std::string token) override {
        signedOut.push_back(std::move(token));
        co_return;
    }
    Task<void> revokeRefreshToken(std::string) override { co_return; }
    Task<SessionReauthChallenge> requestReauthChallenge(SessionReauthPurpose purpose, std::string token) override {
        challengeRequests.emplace_back(purpose, token);
        // The request is already recorded here, which lets a test see that it went out before it
        // changes anything.
        if (slowOn) co_await sleepFor(*slowOn, latency);
        // A copy, so nextChallenge keeps what the test set, and signsReauth can rebuild the
        // message from the same nonce and expiry. The purpose follows the request and cannot be
        // scripted.
        SessionReauthChallenge challenge = nextChallenge;
        challenge.purpose = purpose;
        co_return challenge;
    }
    Task<std::int64_t> proveReauth(SessionReauthProof proof, std::string) override {
        // Recorded before the failure is thrown, so a proof the service refuses still counts as
        // sent.
        proofs.push_back(std::move(proof));
        if (proofFailure) std::rethrow_exception(proofFailure);
        co_return windowEnd;
    }
    Task<void> startSessionReauthCode(SessionReauthCodeStart start, std::string) override {
        codeStarts.push_back(std::move(start));
        co_return;
    }
    Task<std::int64_t> verifySessionReauthCode(SessionReauthCodeVerify verify, std::string token) override {
        codeVerifies.emplace_back(std::move(verify), std::move(token));
        co_return windowEnd;
    }
    Task<void> deleteAccount(std::string token) override {
        deletions.push_back(token);
        if (slowOn) co_await sleepFor(*slowOn, latency);
        if (deleteFailure) std::rethrow_exception(deleteFailure);
        co_return;
    }
    Task<void> startDeleteAccountCode(SessionReauthCodeStart start, std::string) override {
        deleteCodeStarts.push_back(std::move(start));
        co_return;
    }
    Task<void> deleteAccount(std::string token, SessionReauthCodeVerify verify) override {
        // Both overloads add to deletions, while codeDeletions tells the passwordless one apart.
        deletions.push_back(token);
        codeDeletions.push_back(std::move(verify));
        if (deleteFailure) std::rethrow_exception(deleteFailure);
        co_return;
    }
};

class SessionReauthTest : public ::testing::Test, public velmora::testing::ManualSessionTime {
public:
    // Tests that loop call this again after replacing auth, because the default challenge has to
    // be written into the new fake. Assigning lockWatch replaces the earlier token, so one
    // observer counts the locks.
    void SetUp() override {
        lockWatch = center->addObserver(AccountSessionManager::vaultDidLock, [this](const Notification&) { ++locks; });
        auth->nextChallenge = SessionReauthChallenge{SessionReauthPurpose::sessions, challengeOne, accountA, signInOne,
                                                     Bytes(32, 0x5a), nowSeconds() + 120};
    }

    // Signed in as account A (sign-in one) with its vault key held and a stored copy.
    void buildSignedIn(std::string token = tokenFor(accountA, signInOne)) {
        // The session is stored before the manager is made, so the test starts from a restored
        // sign-in and needs no entry in signIns.
        store->stored = AccountSession{token, "refresh-1", in(3600), accountA, "kim@velmora.test", true};
        AccountSessionManager::Dependencies d;
        d.auth = auth;
        d.store = store;
        d.vaultKeyStore = vaultKeys;
        d.clock = clock;
        d.notificationCenter = center;
        d.executor = &executor;
        manager = AccountSessionManager::make(std::move(d));
        // Holding the key also leaves a copy under accountA in vaultKeys, which the deletion tests
        // look for later.
        ASSERT_TRUE(run(manager->holdVaultKey(vaultKey, accountA)));
    }

    // Whole seconds of the manual wall clock, the unit of windowEnd and of the challenges'
    // expiresAt. It stands still until a test advances it.
    std::int64_t nowSeconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(clock->wallNow().time_since_epoch()).count();
    }

    // The failure of a finished task: the auth error's code and diagnostic, or "vaultLocked".
    template <typename T>
    std::string failureOf(Task<T> task) {
        // The task must be able to finish without the clock moving, since result() is read right
        // after the start. The diagnostic is added for malformedResponse because several different
        // refusals share that code.
        JoinHandle<T> handle = start(std::move(task));
        try {
            handle.result();
        } catch (const AccountAuthError& error) {
            return codeName(error.code()) + (error.code() == Code::malformedResponse ? ": " + error.diagnostic() : "");
        } catch (const ICloudKeyBackupSettingError& error) {
            return ICloudKeyBackupSettingError::caseName(error.code());
        }
        return "no failure";
    }

    // Asks whether the window counts now, which depends on purpose, user, sign-in and time left.
    // reauthWindow gives the recorded one even when it no longer counts.
    bool holds(SessionReauthPurpose purpose, const std::string& user = accountA) {
        return run(manager->holdsReauthWindow(purpose, user));
    }

    // Whether `signature` is the possession key's over the re-authentication message of the challenge.
    bool signsReauth(const Bytes& signature, SessionReauthPurpose purpose) const {
        // The message is rebuilt from the fixture's own values and not from what the manager sent,
        // so a signature over another account, sign-in, purpose or challenge fails. A missing key
        // or message answers false.
        const auto key = AccountCrypto::possessionSigningKey(vaultKey, accountA);
        const auto message = AccountCrypto::sessionReauthMessage(accountA, signInOne, rawValue(purpose), challengeOne,
                                                                 auth->nextChallenge.nonce, auth->nextChallenge.expiresAt);
        return key && message && key->publicKey().isValidSignature(signature, *message);
    }

    // The fakes are shared with the manager, so a test can change an answer or read a record while
    // the manager is using them.
    std::shared_ptr<ReauthAuth> auth = std::make_shared<ReauthAuth>();
    std::shared_ptr<ScriptedSessionStore> store = std::make_shared<ScriptedSessionStore>();
    std::shared_ptr<RecordingVaultKeyStore> vaultKeys = std::make_shared<RecordingVaultKeyStore>();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    SymmetricKey vaultKey = vaultKeyOf(0x42);
    ObservationToken lockWatch;
    int locks = 0;
    std::shared_ptr<AccountSessionManager> manager;
};

TEST_F(SessionReauthTest, APasswordProofSignsTheChallengeAndOpensTheWindowUntilFifteenSecondsBeforeItsEnd) {
    buildSignedIn();
    // Sixteen seconds leaves one to spare: the window is open now and closed after a single
    // second, when exactly 15 are left.
    auth->windowEnd = nowSeconds() + 16;
    EXPECT_EQ(run(manager->proveSessionReauth(SessionReauthPurpose::sessions, std::string(64, 'a'), accountA,
                                              std::nullopt)),
              auth->windowEnd);
    ASSERT_EQ(auth->proofs.size(), 1u);
    EXPECT_EQ(auth->proofs[0].challengeID, challengeOne);
    EXPECT_EQ(auth->proofs[0].authHash, std::string(64, 'a'));
    EXPECT_TRUE(signsReauth(auth->proofs[0].signature, SessionReauthPurpose::sessions));
    // The purpose is part of the signed message, so a signature made for sessions does not pass
    // for keys.
    EXPECT_FALSE(signsReauth(auth->proofs[0].signature, SessionReauthPurpose::keys));

    EXPECT_TRUE(holds(SessionReauthPurpose::sessions));
    EXPECT_FALSE(holds(SessionReauthPurpose::sessions, accountB));
    EXPECT_FALSE(holds(SessionReauthPurpose::keys));
    clock->advance(std::chrono::seconds(1)); // 15 s left: closed here
    EXPECT_FALSE(holds(SessionReauthPurpose::sessions));
    EXPECT_TRUE(run(manager->reauthWindow(SessionReauthPurpose::sessions)).has_value()); // stale, kept

    // A keys proof leaves the sessions window; a second proof for a purpose replaces its window.
    auth->windowEnd = nowSeconds() + 300;
    // The first keys proof ends in 300 seconds and the second in 200. The shorter one is what
    // remains, so the latest proof wins and not the latest end.
    run(manager->proveSessionReauth(SessionReauthPurpose::keys, std::string(64, 'b'), accountA, std::nullopt));
    auth->windowEnd = nowSeconds() + 200;
    run(manager->proveSessionReauth(SessionReauthPurpose::keys, std::string(64, 'b'), accountA, std::nullopt));
    EXPECT_TRUE(signsReauth(auth->proofs.back().signature, SessionReauthPurpose::keys));
    // Compares the whole record: the account, the sign-in it was made under and its end.
    EXPECT_EQ(run(manager->reauthWindow(SessionReauthPurpose::keys)),
              (AccountSessionManager::ReauthWindow{accountA, signInOne, nowSeconds() + 200}));
    EXPECT_TRUE(run(manager->reauthWindow(SessionReauthPurpose::sessions)).has_value());

    // Dropping takes a purpose, and the keys window is gone afterwards although it had 200 seconds
    // left.
    run(manager->dropReauthWindow(SessionReauthPurpose::keys));
    EXPECT_FALSE(holds(SessionReauthPurpose::keys));
}

TEST_F(SessionReauthTest, AWindowOfAnEarlierSignInDoesNotCountForTheNextOne) {
    buildSignedIn();
    // Far from its end, so when the window stops counting below, time is not the reason.
    auth->windowEnd = nowSeconds() + 300;
    run(manager->proveSessionReauth(SessionReauthPurpose::sessions, std::string(64, 'a'), accountA, std::nullopt));
    ASSERT_TRUE(holds(SessionReauthPurpose::sessions));
    // Same account and email with another origin_jti: the sign-in id is what separates the old
    // window from the new session.
    auth->signIns.push_back(AccountSession{tokenFor(accountA, signInTwo), "refresh-2", in(3600), accountA,
                                           "kim@velmora.test", true});
    run(manager->signIn("kim@velmora.test", std::string(64, 'a')));
    EXPECT_FALSE(holds(SessionReauthPurpose::sessions));
}

TEST_F(SessionReauthTest, ProofsThatCannotBeMadeFailWithoutOpeningAWindow) {
    struct Case {
        const char* name;
        std::function<void(SessionReauthTest&)> arrange;
        const char* failure;
        // Zero means the proof failed before the network, one that it failed after the challenge
        // had been requested.
        std::size_t challengesAsked;
    };
    // An upper-case id and a 31-byte nonce fail on the challenge's form, with the shorter
    // diagnostic. A well-formed challenge for another sign-in or account gets the one ending in
    // "is not this session's".
    const std::vector<Case> cases{
        {"the vault is locked", [](SessionReauthTest& t) { t.run(t.manager->dropVaultKey(true)); }, "vaultLocked", 0},
        {"another account is expected", [](SessionReauthTest&) {}, "notSignedIn", 0},
        {"the challenge names another sign-in",
         [](SessionReauthTest& t) { t.auth->nextChallenge.sessionID = signInTwo; },
         "malformedResponse: reauth challenge is not this session's", 1},
        {"the challenge names another account",
         [](SessionReauthTest& t) { t.auth->nextChallenge.accountID = accountB; },
         "malformedResponse: reauth challenge is not this session's", 1},
        {"the challenge id is upper case",
         [](SessionReauthTest& t) { t.auth->nextChallenge.challengeID = "C0FFEE00-1234-4567-89AB-CDEF00000001"; },
         "malformedResponse: reauth challenge", 1},
        {"the nonce is short", [](SessionReauthTest& t) { t.auth->nextChallenge.nonce = Bytes(31, 1); },
         "malformedResponse: reauth challenge", 1},
        {"the service refuses the proof",
         [](SessionReauthTest& t) {
             t.auth->proofFailure = std::make_exception_ptr(AccountAuthError::make(Code::reauthFailed));
         },
         "reauthFailed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so the request count starts at zero and an altered challenge
        // does not carry over.
        auth = std::make_shared<ReauthAuth>();
        SetUp();
        buildSignedIn();
        // Runs after buildSignedIn because some cases act on the manager, and after SetUp, which
        // would overwrite a changed challenge.
        c.arrange(*this);
        // This case differs in the argument and not in the state, so it is picked by its name. The
        // text here must match the one in the table.
        const std::string expected = std::string(c.name) == "another account is expected" ? accountB : accountA;
        EXPECT_EQ(failureOf(manager->proveSessionReauth(SessionReauthPurpose::sessions, std::string(64, 'a'),
                                                        expected, std::nullopt)),
                  c.failure);
        EXPECT_EQ(auth->challengeRequests.size(), c.challengesAsked);
        // Looks at the recorded window and not at holds(), which would also be false for a stale
        // one.
        EXPECT_FALSE(run(manager->reauthWindow(SessionReauthPurpose::sessions)).has_value());
    }
}

TEST_F(SessionReauthTest, WhatHappensWhileTheChallengeIsOnTheNetworkIsLookedAtBeforeSigning) {
    struct Case {
        const char* name;
        std::function<void(SessionReauthTest&)> meanwhile;
        const char* failure;
    };
    const std::vector<Case> cases{
        {"the vault locks", [](SessionReauthTest& t) { t.start(t.manager->dropVaultKey(true)); }, "vaultLocked"},
        {"the user signs out", [](SessionReauthTest& t) { t.start(t.manager->signOut()); }, "notSignedIn"},
        {"another account signs in",
         [](SessionReauthTest& t) {
             // Signing in does not wait on slowOn, so the other account is in place before the
             // challenge arrives.
             t.auth->signIns.push_back(AccountSession{tokenFor(accountB, signInTwo), "refresh-b", t.in(3600), accountB,
                                                      std::nullopt, true});
             t.start(t.manager->signIn("ben@velmora.test", std::string(64, 'c')));
         },
         "notSignedIn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auth = std::make_shared<ReauthAuth>();
        SetUp();
        buildSignedIn();
        // Set once the session is built, so the challenge request is what parks.
        auth->slowOn = &executor;
        JoinHandle<std::int64_t> proof = start(
            manager->proveSessionReauth(SessionReauthPurpose::sessions, std::string(64, 'a'), accountA, std::nullopt));
        // Shows that the proof has passed its first checks and is waiting on the network. Without
        // this, a failure could come from before the request.
        ASSERT_EQ(auth->challengeRequests.size(), 1u);
        c.meanwhile(*this);
        // Ends the wait. The manager goes on with the challenge and has to look again at the key
        // and the session it started with.
        executor.advance(ReauthAuth::latency);
        ASSERT_TRUE(proof.isDone());
        std::string failure = "no failure";
        try {
            proof.result();
        } catch (const AccountAuthError& error) {
            failure = codeName(error.code());
        } catch (const ICloudKeyBackupSettingError& error) {
            failure = ICloudKeyBackupSettingError::caseName(error.code());
        }
        EXPECT_EQ(failure, c.failure);
        // No proof reached the service, so the change was noticed before anything signed was sent.
        EXPECT_TRUE(auth->proofs.empty());
        EXPECT_FALSE(run(manager->reauthWindow(SessionReauthPurpose::sessions)).has_value());
    }
}

TEST_F(SessionReauthTest, ADeletionConfirmedAfterAnotherAccountSignedInErasesOnlyTheDeletedAccountsCopy) {
    buildSignedIn();
    // Account B's copy is there from the start, so finding it afterwards shows that the deletion
    // erased by account and not everything.
    vaultKeys->copies.insert_or_assign(accountB, vaultKeyOf(0x44));
    auth->slowOn = &executor;
    // Started and not run, as the call is parked in the service while the other account signs in.
    JoinHandle<void> deletion = start(manager->deleteAccount());
    auth->signIns.push_back(
        AccountSession{tokenFor(accountB, signInTwo), "refresh-b", in(3600), accountB, std::nullopt, true});
    start(manager->signIn("ben@velmora.test", std::string(64, 'c')));
    executor.advance(ReauthAuth::latency);
    ASSERT_TRUE(deletion.isDone());
    deletion.result();
    // The deletion finishes without an error and leaves B's session alone, although it began when
    // A was signed in.
    EXPECT_EQ(run(manager->currentUserID()), std::optional<std::string>(accountB));
    EXPECT_FALSE(vaultKeys->copies.count(accountA));
    EXPECT_TRUE(vaultKeys->copies.count(accountB));
}

TEST_F(SessionReauthTest, TheDeletePurposeOpensNoWindowAndAsksNothing) {
    buildSignedIn();
    const auto del = SessionReauthPurpose::delete_;
    // The same diagnostic is expected from the password proof, the code start and the code
    // completion.
    const std::string refused = "malformedResponse: reauth purpose opens no window";
    EXPECT_EQ(failureOf(manager->proveSessionReauth(del, std::string(64, 'a'), accountA, std::nullopt)), refused);
    EXPECT_EQ(failureOf(manager->startPasswordlessReauth(del, accountA, std::nullopt)), refused);
    EXPECT_EQ(failureOf(manager->completePasswordlessReauth(del, challengeOne, "123456", accountA)), refused);
    // With no challenge and no code sent, the purpose was refused before the network. Deletion has
    // its own calls for its codes.
    EXPECT_TRUE(auth->challengeRequests.empty());
    EXPECT_TRUE(auth->codeVerifies.empty());
}

TEST_F(SessionReauthTest, ACodeProofSignsTheStartSendsTheTrimmedCodeAndBindsTheSignIn) {
    buildSignedIn();
    EXPECT_EQ(run(manager->startPasswordlessReauth(SessionReauthPurpose::keys, accountA, std::nullopt)), challengeOne);
    ASSERT_EQ(auth->codeStarts.size(), 1u);
    // In the code flow the possession signature goes out with the start. The completion sends the
    // challenge id and the code.
    EXPECT_TRUE(signsReauth(auth->codeStarts[0].signature, SessionReauthPurpose::keys));

    auth->windowEnd = nowSeconds() + 300;
    run(manager->completePasswordlessReauth(SessionReauthPurpose::keys, challengeOne, "  123456\n", accountA));
    ASSERT_EQ(auth->codeVerifies.size(), 1u);
    // "  123456\n" arrives as "123456": the manager trims the whitespace before sending.
    EXPECT_EQ(auth->codeVerifies[0].first.code, "123456");
    EXPECT_TRUE(holds(SessionReauthPurpose::keys));
}

TEST_F(SessionReauthTest, ACodeProofMadeWithATokenWithoutItsSignInIsNeverHeld) {
    // The token carries neither origin_jti nor session_id, so the manager has no sign-in id to
    // bind the window to.
    buildSignedIn(reauthToken({{"account_id", accountA}}, "1"));
    auth->windowEnd = nowSeconds() + 300;
    run(manager->completePasswordlessReauth(SessionReauthPurpose::sessions, challengeOne, "123456", accountA));
    // The window is recorded with an empty sign-in id, and it does not count although 300 seconds
    // are left. An empty id must not match a session that also lacks one.
    EXPECT_EQ(run(manager->reauthWindow(SessionReauthPurpose::sessions))->sessionID, "");
    EXPECT_FALSE(holds(SessionReauthPurpose::sessions));
}

TEST_F(SessionReauthTest, AConfirmedDeletionLeavesNothingOfTheAccountHereAndItsSessionEndIsQuiet) {
    for (const bool passwordless : {false, true}) {
        SCOPED_TRACE(passwordless ? "passwordless" : "plain");
        // The first round erased the session and the key copy, so the second needs new fakes,
        // assigned before SetUp and buildSignedIn use them.
        auth = std::make_shared<ReauthAuth>();
        store = std::make_shared<ScriptedSessionStore>();
        vaultKeys = std::make_shared<RecordingVaultKeyStore>();
        locks = 0;
        SetUp();
        buildSignedIn();
        const std::string token = tokenFor(accountA, signInOne);
        // Makes sure there is a copy to erase, or its absence at the end would prove nothing.
        ASSERT_TRUE(vaultKeys->copies.count(accountA));
        if (passwordless) {
            EXPECT_EQ(run(manager->startPasswordlessDeleteAccount(accountA)), challengeOne);
            ASSERT_EQ(auth->deleteCodeStarts.size(), 1u);
            // The delete purpose is refused where a window would be opened, yet it is the one
            // requested for a deletion's emailed code.
            EXPECT_EQ(auth->challengeRequests.at(0).first, SessionReauthPurpose::delete_);
            EXPECT_TRUE(signsReauth(auth->deleteCodeStarts[0].signature, SessionReauthPurpose::delete_));
            run(manager->deletePasswordlessAccount(challengeOne, " 654321\n", accountA));
            ASSERT_EQ(auth->codeDeletions.size(), 1u);
            EXPECT_EQ(auth->codeDeletions[0].code, "654321");
        } else {
            run(manager->deleteAccount());
        }
        // One request in either round, made with the token the session had at the start.
        EXPECT_EQ(auth->deletions, std::vector<std::string>{token});
        EXPECT_FALSE(run(manager->isSignedIn()));
        EXPECT_FALSE(run(manager->vaultKey()).has_value());
        EXPECT_FALSE(store->stored.has_value());
        EXPECT_FALSE(vaultKeys->copies.count(accountA));
        // The vault is reported locked once, even though both the key and the session go.
        EXPECT_EQ(locks, 1);
        // The service ends the deleted account's sign-in: not a revocation of a session here.
        EXPECT_FALSE(run(manager->endSessionTheServerEnded(tokenFor(accountA, signInOne, "2"))));
        // A notice would tell the user that the session was ended from elsewhere, when they
        // deleted the account themselves.
        EXPECT_FALSE(run(manager->sessionEndedNotice()).has_value());
    }
}

TEST_F(SessionReauthTest, AFailedDeletionErasesNothingAndTheMarkGoes) {
    buildSignedIn();
    // The failure is thrown by the service call, so the checks below show that the manager erases
    // after the confirmation and not before.
    auth->deleteFailure = std::make_exception_ptr(AccountAuthError::make(Code::codeExpiredOrInvalid));
    EXPECT_EQ(failureOf(manager->deletePasswordlessAccount(challengeOne, "000000", accountA)), "codeExpiredOrInvalid");
    EXPECT_TRUE(run(manager->isSignedIn()));
    EXPECT_TRUE(run(manager->vaultKey()).has_value());
    EXPECT_TRUE(store->stored.has_value());
    EXPECT_TRUE(vaultKeys->copies.count(accountA));
    // The key stayed in memory, so observers must not be told that the vault locked.
    EXPECT_EQ(locks, 0);
    // No mark is left behind: the service ending this sign-in now is a real end.
    EXPECT_TRUE(run(manager->endSessionTheServerEnded(tokenFor(accountA, signInOne))));
}

TEST_F(SessionReauthTest, TheDeletionCancelSignatureNeedsTheCommittedKeyAndThisSignIn) {
    const std::string commitment = *AccountCrypto::vaultKeyCommitment(vaultKey, accountA);
    // Made for the held key: its public key is the commitment computed from vaultKey, which is
    // what the manager compares before signing.
    const DeletionCancelChallenge challenge{challengeOne, Bytes(32, 7), nowSeconds() + 60, commitment, std::nullopt};
    // Rebuilds the message with sign-in one, so a signature passes only if that id was taken from
    // the token's claims.
    auto verifies = [&](const Bytes& signature) {
        const auto message = AccountCrypto::deletionCancelMessage(accountA, signInOne, challengeOne, challenge.nonce,
                                                                  challenge.expiresAt);
        return message &&
               AccountCrypto::possessionSigningKey(vaultKey, accountA)->publicKey().isValidSignature(signature, *message);
    };
    // "sub" and "session_id" stand in for "account_id" and "origin_jti".
    const std::string fallbackToken = reauthToken({{"sub", accountA}, {"session_id", signInOne}}, "1");
    // The session is built on the fallback token as well, so both the session and the argument
    // name their sign-in through session_id.
    buildSignedIn(fallbackToken);
    const auto signature = run(manager->signDeletionCancel(challenge, accountA, fallbackToken));
    ASSERT_TRUE(signature.has_value());
    EXPECT_TRUE(verifies(*signature));

    DeletionCancelChallenge otherKey = challenge;
    // A commitment to another key gives an empty answer and not an error: this computer holds a
    // key, just not the committed one.
    otherKey.publicKey = *AccountCrypto::vaultKeyCommitment(vaultKeyOf(0x43), accountA);
    EXPECT_FALSE(run(manager->signDeletionCancel(otherKey, accountA, fallbackToken)).has_value());

    // This token names the account but no sign-in, so the challenge cannot be tied to the session.
    EXPECT_EQ(failureOf(manager->signDeletionCancel(challenge, accountA, reauthToken({{"sub", accountA}}, "2"))),
              "malformedResponse: deletion cancel challenge is not this session's");
    EXPECT_EQ(failureOf(manager->signDeletionCancel(challenge, accountB, fallbackToken)), "notSignedIn");
    // Locked last, because the steps above need the held key.
    run(manager->dropVaultKey(true));
    EXPECT_EQ(failureOf(manager->signDeletionCancel(challenge, accountA, fallbackToken)), "vaultLocked");
}

TEST_F(SessionReauthTest, KeyChangingFlowsTakeTurnsInTheOrderTheyAsked) {
    buildSignedIn();
    JoinHandle<AccountSessionManager::KeyChangeTurn> first = start(manager->beginKeyChange());
    // Nobody holds the turn yet, so the first request gets it at once.
    ASSERT_TRUE(first.isDone());
    JoinHandle<AccountSessionManager::KeyChangeTurn> second = start(manager->beginKeyChange());
    JoinHandle<AccountSessionManager::KeyChangeTurn> third = start(manager->beginKeyChange());
    EXPECT_FALSE(second.isDone());
    EXPECT_FALSE(third.isDone());

    // Kept in an optional so that the test decides when the turn is destroyed, which is what gives
    // it up.
    std::optional<AccountSessionManager::KeyChangeTurn> firstTurn(first.result());
    EXPECT_TRUE(firstTurn->holds());
    firstTurn.reset();
    // The next waiter is resumed through the executor, so it has to run before the second request
    // can be seen as done.
    executor.runUntilIdle();
    ASSERT_TRUE(second.isDone());
    // Giving up one turn lets in one waiter: the third still waits while the second's turn exists.
    EXPECT_FALSE(third.isDone());
    { AccountSessionManager::KeyChangeTurn secondTurn = second.result(); }
    // The second turn ended with its block above, and this lets the third request through.
    executor.runUntilIdle();
    EXPECT_TRUE(third.isDone());
}

} // namespace
} // namespace velmora
