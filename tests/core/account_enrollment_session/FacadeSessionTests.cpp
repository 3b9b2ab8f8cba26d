// The account facade's session, device, sign-out, deletion and scheduled-deletion members over
// scripted collaborators on manual executors: what each failure turns into, what stays and what
// goes on this computer, and the order of the background registration.
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "tests/core/account_enrollment_session/FacadeSessionFakes.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/unavailable/BiometricVaultKeyStore.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace velmora {
namespace {

using testing::facadeAccount;
using testing::facadeChallenge;
using testing::facadeEmail;
using testing::facadeSignIn;
using testing::FacadeOverFakes;
using AuthCode = AccountAuthError::Code;
using Outcome = ScheduledDeletionCancelOutcome;
using Wire = ScheduledDeletionCancelWireOutcome;

// Repeats one byte 32 times, so a test gets the same key on each run; vaultKeyOf(7) is 32 bytes of
// 0x07, and a different fill gives a different key.
SymmetricKey vaultKeyOf(std::uint8_t fill) { return SymmetricKey(Bytes(32, fill)); }

// Rethrows the held exception to read its code. None is the answer both for no error and for an
// error of another type, so a case that expects none does not tell those two apart.
std::optional<AuthCode> authCode(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& failure) {
        return failure.code();
    } catch (...) {
        return std::nullopt;
    }
}

Date storedDate(double sinceReference) { return Date(sinceReference); }

// The date this computer had recorded for the deletion, and the one the service's challenge carries.
constexpr double storedAt = 800000000;
// Ten million seconds after storedAt, so the value left in the record tells whether the
// challenge's date replaced the stored one.
constexpr double serverAt = 810000000;

// --- the cancel of a scheduled deletion ---

struct CancelCase {
    const char* name;
    // Runs after the common setup of the loop below, so it can replace the default challenge, end
    // the session or drop the key.
    std::function<void(FacadeOverFakes&)> script;
    Outcome expected;
    // What the pending-deletion record holds afterwards (none: no entry).
    std::optional<double> storedAfter;
    // Whether a signature reached the profile service. It is true as well when the service then
    // refuses it or the submit throws.
    bool submitted;
    // Whether the commitment ledger holds a conflict for the account afterwards. One row expects
    // it: the challenge that names another key.
    bool conflictRecorded;
};

// Takes the cancel through its stages: session and held key, access token, challenge, comparison
// of the commitment, submit. A row stops the flow at one stage and checks four results: the
// outcome, the recorded date, whether a signature was sent and whether a conflict was noted.
TEST(FacadeCancelScheduledDeletion, EveryFailureEndsInOneOutcomeAndTheRecordFollowsTheService) {
    const SymmetricKey key = vaultKeyOf(7);
    // Computed from the same key and account id the loop signs in with, so a challenge that
    // carries it matches the key held on this computer. The dereference needs the commitment to be
    // present.
    const std::string commitment = *AccountCrypto::vaultKeyCommitment(key, facadeAccount);
    // Builds a challenge that names the held key's commitment unless the caller passes another
    // one. Without pendingAt the challenge carries no date, and the record then keeps the one it
    // had.
    const auto issued = [commitment](std::optional<double> pendingAt, std::string publicKey = "") {
        DeletionCancelChallenge challenge;
        challenge.challengeID = facadeChallenge;
        challenge.nonce = Bytes(32, 0x42);
        challenge.expiresAt = 2000000000;
        challenge.publicKey = publicKey.empty() ? commitment : publicKey;
        if (pendingAt) challenge.pendingDeletionAt = storedDate(*pendingAt);
        return DeletionCancelChallengeReply::issued(std::move(challenge));
    };
    const auto reply = [](DeletionCancelChallengeReply answer) {
        return [answer](FacadeOverFakes& f) { f.profiles->challengeReply = answer; };
    };
    // The challenge carries serverAt, which the record takes before the signature is submitted. An
    // outcome that leaves the deletion standing therefore ends with 810000000 in the record, while
    // cancelled and notScheduled end with no entry.
    const auto wire = [issued](Wire outcome) {
        return [issued, outcome](FacadeOverFakes& f) {
            f.profiles->challengeReply = issued(serverAt);
            f.profiles->submitOutcome = outcome;
        };
    };
    // No challenge arrives, so there is nothing to sign and no newer date to record: these rows
    // expect storedAt and no submission.
    const auto challengeThrows = [](std::exception_ptr error) {
        return [error](FacadeOverFakes& f) { f.profiles->challengeFailure = error; };
    };
    // Uses a challenge without a date, unlike the wire rows, so the expected storedAt shows that a
    // failed submit neither clears nor changes the record.
    const auto submitThrows = [issued](std::exception_ptr error) {
        return [issued, error](FacadeOverFakes& f) {
            f.profiles->challengeReply = issued(std::nullopt);
            f.profiles->submitFailure = error;
        };
    };
    // Fails the flow before a challenge is requested. A revoked session also takes the recorded
    // date away, while an offline renewal keeps it, since being offline says nothing about the
    // account.
    const auto refreshThrows = [](std::exception_ptr error) {
        return [error](FacadeOverFakes& f) {
            // The token is due for renewal and the renewal fails.
            f.time.clock->advance(std::chrono::seconds(3600));
            f.auth->refreshFailure = error;
        };
    };
    // The generic parameter keeps the concrete exception type, so code that rethrows the pointer
    // can still catch it as AccountAuthError or AccountProfileError.
    const auto e = [](auto error) { return std::make_exception_ptr(error); };

    // The rows run in the order of the flow. Similar failures differ in what they leave: a 401 on
    // the challenge ends in sessionExpired and keeps the date, while a revoked token renewal has
    // the same outcome and clears it. With another key committed, the flow takes serverAt, notes
    // the conflict and sends no signature; with keyChanged from the wire, the signature had
    // already gone out and no conflict is noted.
    const std::vector<CancelCase> cases = {
        {"signed out", [](FacadeOverFakes& f) { (void)f.run(f.manager->signOut()); }, Outcome::sessionExpired, storedAt,
         false, false},
        {"vault locked", [](FacadeOverFakes& f) { (void)f.run(f.manager->dropVaultKey(true)); }, Outcome::vaultLocked,
         storedAt, false, false},
        {"token: session revoked", refreshThrows(e(AccountAuthError::make(AuthCode::sessionRevoked))),
         Outcome::sessionExpired, std::nullopt, false, false},
        {"token: network", refreshThrows(e(AccountAuthError::server(0, "offline"))), Outcome::serverUnavailable,
         storedAt, false, false},
        {"challenge: 401", challengeThrows(e(AccountProfileError::server(401, std::nullopt))),
         Outcome::sessionExpired, storedAt, false, false},
        {"challenge: session revoked", challengeThrows(e(AccountAuthError::make(AuthCode::sessionRevoked))),
         Outcome::sessionExpired, storedAt, false, false},
        {"challenge: 500", challengeThrows(e(AccountProfileError::server(500, std::nullopt))),
         Outcome::serverUnavailable, storedAt, false, false},
        {"challenge: malformed", challengeThrows(e(AccountProfileError::malformed("deletion_cancel_challenge reply"))),
         Outcome::serverUnavailable, storedAt, false, false},
        {"no profile", reply(DeletionCancelChallengeReply::noProfile()), Outcome::cannotCancelOnThisMac, storedAt,
         false, false},
        {"no commitment", reply(DeletionCancelChallengeReply::noCommitment()), Outcome::cannotCancelOnThisMac,
         storedAt, false, false},
        {"not scheduled", reply(DeletionCancelChallengeReply::notScheduled()), Outcome::notScheduled, std::nullopt,
         false, false},
        {"another key committed", reply(issued(serverAt, std::string(64, 'e'))), Outcome::cannotCancelOnThisMac,
         serverAt, false, true},
        {"cancelled", wire(Wire::cancelled), Outcome::cancelled, std::nullopt, true, false},
        {"wire: not scheduled", wire(Wire::notScheduled), Outcome::notScheduled, std::nullopt, true, false},
        {"wire: challenge invalid", wire(Wire::challengeInvalid), Outcome::tryAgain, serverAt, true, false},
        {"wire: session not live", wire(Wire::sessionNotLive), Outcome::sessionExpired, serverAt, true, false},
        {"wire: unauthorized", wire(Wire::unauthorized), Outcome::sessionExpired, serverAt, true, false},
        {"wire: key changed", wire(Wire::keyChanged), Outcome::cannotCancelOnThisMac, serverAt, true, false},
        {"wire: commitment missing", wire(Wire::commitmentMissing), Outcome::cannotCancelOnThisMac, serverAt, true,
         false},
        {"wire: proof refused", wire(Wire::proofRefused), Outcome::cannotCancelOnThisMac, serverAt, true, false},
        {"wire: server unavailable", wire(Wire::serverUnavailable), Outcome::serverUnavailable, serverAt, true, false},
        {"submit: 401", submitThrows(e(AccountProfileError::server(401, std::nullopt))), Outcome::sessionExpired,
         storedAt, true, false},
        {"submit: transport", submitThrows(e(std::runtime_error("connection reset"))), Outcome::serverUnavailable,
         storedAt, true, false},
    };

    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh collaborators for each row, so a script's failure, an advanced clock or a noted
        // conflict cannot reach the next one.
        FacadeOverFakes f;
        f.signIn(key);
        f.pendingDeletions->record(PendingDeletionObservation::scheduled(storedDate(storedAt)), facadeAccount);
        // The default is a matching challenge without a date. It has to be set before the script,
        // which may replace it.
        f.profiles->challengeReply = issued(std::nullopt);
        // Last step of the setup, since the signed-out and locked rows undo the sign-in above. The
        // signed-out row goes through the manager, whose sign-out leaves the recorded date alone;
        // the facade's own sign-out clears it, as the sign-out test shows.
        c.script(f);

        EXPECT_EQ(f.run(f.facade->deletion().cancelScheduledDeletion()), c.expected);
        const std::optional<Date> stored = f.pendingDeletions->scheduledDeletionDate(facadeAccount);
        if (c.storedAfter) {
            ASSERT_TRUE(stored.has_value());
            EXPECT_DOUBLE_EQ(stored->timeIntervalSinceReferenceDate(), *c.storedAfter);
        } else {
            EXPECT_FALSE(stored.has_value());
        }
        // Compares whether anything was submitted, not how many signatures there were.
        EXPECT_EQ(!f.profiles->submittedSignatures.empty(), c.submitted);
        EXPECT_EQ(f.ledger->hasConflict(facadeAccount), c.conflictRecorded);
    }
}

// --- devices ---

TEST(FacadeDevices, TwoSchedulingsRegisterOnceAndTheListWaitsForTheRegistration) {
    // Both schedulings happen while the manual executors stand still, so the first registration
    // has no chance to start before the second takes its place.
    FacadeOverFakes f;
    f.signIn(vaultKeyOf(1));
    // The id is stored in upper case on purpose: the registry is sent ABC-1 as stored, while
    // currentDeviceID answers it in lower case.
    f.keychain->write(Bytes{'A', 'B', 'C', '-', '1'}, KeychainServiceNames::account, DeviceIdentity::programAccount);
    // Five seconds of the manual clock, which pass when the test advances it. Until then the
    // registration stays in flight.
    f.devices->registerLatency = std::chrono::seconds(5);

    // The first had not reached its request when the second replaced it.
    f.facade->devices().scheduleDeviceRegistration(std::nullopt);
    f.facade->devices().scheduleDeviceRegistration(std::string(facadeAccount));
    JoinHandle<std::vector<AccountDevice>> listing = f.start(f.facade->devices().listDevices());
    // The single entry shows two things: the replaced scheduling made no request, and the listing
    // has not asked the registry while the registration is open.
    EXPECT_EQ(f.devices->calls, std::vector<std::string>{"register ABC-1 Kim's desktop Linux"});
    EXPECT_FALSE(listing.isDone());

    f.time.executor.advance(std::chrono::seconds(5));
    f.settle();
    ASSERT_TRUE(listing.isDone());
    // The order is the point: list comes after registered, so the answer already includes this
    // computer. A list sent earlier could miss it.
    EXPECT_EQ(f.devices->calls,
              (std::vector<std::string>{"register ABC-1 Kim's desktop Linux", "registered", "list"}));
    const std::vector<AccountDevice> devices = listing.result();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, "ABC-1");
    // The id this computer answers is the stored one in lower case.
    EXPECT_EQ(f.facade->currentDeviceID(), "abc-1");
}

// A window is this computer's note that the service accepts sensitive requests for a while. When
// the service answers reauthRequired the note is out of date and has to go, or the program would
// go on believing it needs no new proof.
TEST(FacadeDevices, ARefusedReauthenticationClosesTheSessionsWindowAndOtherFailuresPassThrough) {
    using Window = AccountSessionManager::ReauthWindow;
    struct Case {
        const char* name;
        bool revoke; // else: sign out the other devices
        std::exception_ptr error;
        // The code the caller sees. The facade closes the window and still passes the refusal on.
        std::optional<AuthCode> thrown;
        bool windowKept;
    };
    const auto refused = std::make_exception_ptr(AccountAuthError::make(AuthCode::reauthRequired));
    const auto server = std::make_exception_ptr(AccountAuthError::server(500, std::nullopt));
    // A 500 says nothing about the window, so it stays open. The last row has a null error, which
    // makes the fake registry succeed.
    const std::vector<Case> cases = {
        {"revoke refused", true, refused, AuthCode::reauthRequired, false},
        {"others refused", false, refused, AuthCode::reauthRequired, false},
        {"revoke: server error", true, server, AuthCode::server, true},
        {"others: server error", false, server, AuthCode::server, true},
        {"revoke ok", true, nullptr, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FacadeOverFakes f;
        f.signIn(vaultKeyOf(3));
        f.auth->nextChallenge = SessionReauthChallenge{SessionReauthPurpose::sessions, facadeChallenge, facadeAccount,
                                                       facadeSignIn, Bytes(32, 9), 2000000000};
        f.auth->windowEnd = 2000000000;
        (void)f.run(f.manager->proveSessionReauth(SessionReauthPurpose::sessions, "hash", facadeAccount, std::nullopt));
        (void)f.run(f.manager->proveSessionReauth(SessionReauthPurpose::keys, "hash", facadeAccount, std::nullopt));
        // Without this check the rows that expect a closed window would also pass if it had never
        // opened.
        ASSERT_TRUE(f.run(f.facade->reauth().holdsReauthWindow(SessionReauthPurpose::sessions)));

        std::exception_ptr error;
        if (c.revoke) {
            f.devices->revokeFailure = c.error;
            error = f.failure(f.facade->devices().revokeDevice("other-device"));
            // The registry was asked once, also when it refuses: the facade does not repeat the
            // request by itself.
            EXPECT_EQ(f.devices->calls, std::vector<std::string>{"revoke other-device"});
        } else {
            f.auth->otherSessionsFailure = c.error;
            error = f.failure(f.facade->devices().signOutOtherDevices());
            EXPECT_EQ(f.auth->otherSessionsTokens.size(), 1u);
        }
        EXPECT_EQ(authCode(error), c.thrown);
        EXPECT_EQ(f.run(f.manager->reauthWindow(SessionReauthPurpose::sessions)).has_value(), c.windowKept);
        // The keys window must come through unchanged in account, sign-in and end time, because
        // the refusal concerned the sessions purpose alone.
        EXPECT_EQ(f.run(f.manager->reauthWindow(SessionReauthPurpose::keys)),
                  (Window{facadeAccount, facadeSignIn, 2000000000}));
    }
}

TEST(FacadeDevices, WithoutARegistryTheListIsEmptyAndARevokeFindsNothing) {
    FacadeOverFakes f;
    // The devices member stays unset, which is the case under test. The manager is the one from
    // the fakes, so signing in through them signs this facade in too.
    AccountEnrollment::Dependencies d;
    d.sessions = f.manager;
    d.profiles = f.profiles;
    d.deviceIdentity = f.identity;
    d.kdf = std::make_shared<testing::FoldingKDF>();
    d.secretKeys = f.secretKeys;
    d.iCloudSecretKeySync = std::make_shared<MemoryICloudSecretKeySync>();
    d.capabilityOverride = true;
    // A borrowed pointer into the fakes. The facade is declared after them and so is destroyed
    // first, while the executor still exists.
    d.executor = &f.time.executor;
    const auto facade = AccountEnrollment::make(std::move(d));
    f.signIn(vaultKeyOf(1));
    // Must do nothing without a registry, and must leave no pending registration behind for the
    // list below to wait on.
    facade->devices().scheduleDeviceRegistration(std::nullopt);
    EXPECT_TRUE(f.run(facade->devices().listDevices()).empty());
    // Answered as an outcome and not thrown, so a caller handles it like a device that is already
    // gone.
    EXPECT_EQ(f.run(facade->devices().revokeDevice("x")), DeviceRevokeOutcome::notFound);
    EXPECT_TRUE(f.devices->calls.empty());
}

// --- sign-out and deletion ---

TEST(FacadeSignOut, LocalCleanUpHappensFirstAndStaysWhenTheServiceFails) {
    FacadeOverFakes f;
    f.signIn(vaultKeyOf(5));
    f.pendingDeletions->record(PendingDeletionObservation::scheduled(storedDate(800000000)), facadeAccount);
    f.auth->signOutFailure = std::make_exception_ptr(AccountAuthError::server(0, "offline"));
    // A registration waiting on the background executor when the user signs out.
    f.facade->devices().scheduleDeviceRegistration(std::nullopt);
    // Makes sure there is a copy to lose; otherwise the count of 0 after the sign-out would prove
    // nothing.
    ASSERT_EQ(f.vaultKeys->copies.count(facadeAccount), 1u);

    // Driven without advancing the clock, so the sign-out has to finish without waiting for any
    // timer, although the service fails.
    JoinHandle<void> signingOut = spawn(f.time.executor, f.facade->signOut());
    f.time.executor.runUntilIdle();
    ASSERT_TRUE(signingOut.isDone());
    // The session manager's sign-out never fails: the service's refusal stays in its log.
    EXPECT_NO_THROW(signingOut.result());
    // Gives the background work its turn before the registry's calls are checked, so an empty list
    // means cancelled and not merely not yet run.
    f.settle();

    EXPECT_FALSE(f.run(f.facade->isUnlocked()));
    EXPECT_FALSE(f.run(f.facade->isSignedIn()));
    EXPECT_EQ(f.vaultKeys->copies.count(facadeAccount), 0u);
    EXPECT_FALSE(f.pendingDeletions->scheduledDeletionDate(facadeAccount).has_value());
    // One lock notice for the whole sign-out, although both the key and the session go.
    EXPECT_EQ(f.locks, 1);
    // The cancelled registration never reached the registry.
    EXPECT_TRUE(f.devices->calls.empty());
    // A later list does not hang on the cancelled registration.
    EXPECT_EQ(authCode(f.failure(f.facade->devices().listDevices())), AuthCode::notSignedIn);
}

// Deleting local records before the service agrees would leave a living account without its secret
// key here. Both runs start from the same state, and the checks compare each local item with
// serviceConfirms.
TEST(FacadeDeletion, NothingLocalGoesUnlessTheServiceConfirmedAndThenEverythingGoes) {
    for (const bool serviceConfirms : {false, true}) {
        SCOPED_TRACE(serviceConfirms ? "confirmed" : "refused");
        FacadeOverFakes f;
        f.signIn(vaultKeyOf(6));
        // The secret key is filed under the email and the deletion date under the account id, so
        // the clean-up has to know both before the session is gone.
        const std::string secret = AccountSecretKey::generate(facadeEmail);
        f.secretKeys->setCurrent(secret, facadeEmail);
        f.pendingDeletions->record(PendingDeletionObservation::scheduled(storedDate(800000000)), facadeAccount);
        if (!serviceConfirms) f.auth->deleteFailure = std::make_exception_ptr(AccountAuthError::make(AuthCode::reauthRequired));

        const std::exception_ptr error = f.failure(f.facade->deletion().deleteAccount());
        // The service is asked once in either run; a refusal is not retried.
        EXPECT_EQ(f.auth->deletions.size(), 1u);
        EXPECT_EQ(authCode(error), serviceConfirms ? std::nullopt : std::optional<AuthCode>(AuthCode::reauthRequired));
        EXPECT_EQ(f.pendingDeletions->scheduledDeletionDate(facadeAccount).has_value(), !serviceConfirms);
        EXPECT_EQ(f.secretKeys->current(facadeEmail).has_value(), !serviceConfirms);
        EXPECT_EQ(f.run(f.facade->isSignedIn()), !serviceConfirms);
        EXPECT_EQ(f.run(f.facade->isUnlocked()), !serviceConfirms);
        EXPECT_EQ(f.vaultKeys->copies.count(facadeAccount), serviceConfirms ? 0u : 1u);
        // The persisted session follows the same rule as the one in memory: kept after a refusal,
        // so the user can prove themselves again and retry.
        EXPECT_EQ(f.store->stored.has_value(), !serviceConfirms);
        EXPECT_EQ(f.locks, serviceConfirms ? 1 : 0);
    }
}

// --- the account switch ---

TEST(FacadeAccountsOff, QueriesAnswerNoneActionsRefuseAndNothingIsAsked) {
    // Builds the facade with accounts switched off. The session manager still works, so the test
    // can sign in and show that it is the facade that holds back.
    FacadeOverFakes f(false);
    f.signIn(vaultKeyOf(2));
    // The notice and the deletion date really exist, so the empty answers below come from the
    // switch and not from empty stores.
    f.notices->save(SessionEndedNotice{SessionEndedNotice::Kind::accountAPI, storedDate(1)});
    f.pendingDeletions->record(PendingDeletionObservation::scheduled(storedDate(800000000)), facadeAccount);
    int ends = 0;
    const ObservationToken watching = f.facade->observeSessionEnds([&ends] { ++ends; });

    EXPECT_FALSE(f.run(f.facade->sessionEndedNotice()).has_value());
    EXPECT_FALSE(f.run(f.facade->deletion().pendingDeletionState()).has_value());
    // The cancel reports its failures as outcomes, so with accounts off it answers
    // serverUnavailable where the actions below throw.
    EXPECT_EQ(f.run(f.facade->deletion().cancelScheduledDeletion()), Outcome::serverUnavailable);
    EXPECT_FALSE(f.run(f.facade->reauth().holdsReauthWindow(SessionReauthPurpose::sessions)));
    // This one is a plain call and not a task, so it throws at once.
    EXPECT_THROW((void)f.facade->currentDeviceID(), AccountAuthError);
    // A braced list is evaluated in order, so the six actions run one after another before the
    // first code is checked.
    const std::vector<std::pair<const char*, std::exception_ptr>> refusals = {
        {"list", f.failure(f.facade->devices().listDevices())},
        {"others", f.failure(f.facade->devices().signOutOtherDevices())},
        {"revoke", f.failure(f.facade->devices().revokeDevice("x"))},
        {"confirm", f.failure(f.facade->reauth().confirmMasterPassword("pw"))},
        {"start code", f.failure(f.facade->reauth().startKeysEmailCode())},
        {"verify code", f.failure(f.facade->reauth().verifyKeysEmailCode(facadeChallenge, "123456"))},
    };
    for (const auto& [name, error] : refusals) {
        SCOPED_TRACE(name);
        EXPECT_EQ(authCode(error), AuthCode::accountCapabilityDisabled);
    }
    f.facade->devices().scheduleDeviceRegistration(std::nullopt);
    f.settle();
    // Dismissing is a no-op here: the saved notice must still be in the store for a later run with
    // accounts on.
    f.run(f.facade->dismissSessionEndedNotice());
    EXPECT_TRUE(f.notices->load().has_value());

    // The service ending the session reaches no observer of the facade.
    EXPECT_TRUE(f.run(f.manager->endSessionTheServerEnded(f.tokenSerial(1))));
    EXPECT_EQ(ends, 0);
    // Counts do not go below zero, so a sum of 0 means neither a profile fetch nor a challenge
    // request was made.
    EXPECT_EQ(f.profiles->fetches + f.profiles->challengeRequests, 0);
    EXPECT_TRUE(f.devices->calls.empty());
    EXPECT_TRUE(f.auth->otherSessionsTokens.empty());
}

// The service ends the session, the observer hears of it once, and the saved notice is readable
// through the facade although nobody is signed in any more. It goes when dismissed.
TEST(FacadeSessionEnds, TheNoticeIsShownOnceSignedOutAndDismissedThroughTheFacade) {
    FacadeOverFakes f;
    f.signIn(vaultKeyOf(2));
    int ends = 0;
    const ObservationToken watching = f.facade->observeSessionEnds([&ends] { ++ends; });
    EXPECT_TRUE(f.run(f.manager->endSessionTheServerEnded(f.tokenSerial(1))));
    EXPECT_EQ(ends, 1);
    const std::optional<SessionEndedNotice> notice = f.run(f.facade->sessionEndedNotice());
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->kind, SessionEndedNotice::Kind::accountAPI);
    f.run(f.facade->dismissSessionEndedNotice());
    EXPECT_FALSE(f.run(f.facade->sessionEndedNotice()).has_value());

    // A lock posts whether or not a key was held.
    f.run(f.facade->lock(true));
    // The first lock came with the session's end, when the held key was dropped. The second is
    // from lock(true), with no key left to drop.
    EXPECT_EQ(f.locks, 2);
}

// --- the biometric copy ---

class FailingBiometricStore final : public BiometricVaultKeyStoring {
public:
    // Each flag makes one removal step throw its own message, so the test can tell whose failure
    // was answered.
    bool failClear = false;
    bool failOptIn = false;
    std::vector<std::string> calls;
    // Biometry is unavailable and no entry is reported, yet both removal steps are expected: the
    // removal must not depend on either answer.
    bool biometryAvailable() const override { return false; }
    Task<void> verifyBiometry(std::string) override { co_return; }
    bool hasEntry(const std::string&) override { return false; }
    void store(const BiometricVaultKeyEnvelope&, const std::string&) override {}
    BiometricVaultKeyEnvelope retrieve(const std::string&, const std::string&) override {
        throw std::logic_error("not used");
    }
    void clear(const std::string& userID) override {
        // Noted before the throw, so a step that fails still counts as one that ran.
        calls.push_back("clear " + userID);
        if (failClear) throw std::runtime_error("entry locked");
    }
    bool hasOptIn(const std::string&) override { return false; }
    void storeOptIn(const std::string&) override {}
    void clearOptIn(const std::string& userID) override {
        calls.push_back("opt-in " + userID);
        if (failOptIn) throw std::runtime_error("marker locked");
    }
    void confirmRemoved(const std::string&) override {}
};

// The removal hands its failure back as a pointer and does not throw. Stopping at a failed clear
// would leave the opt-in marker behind, so the second step runs regardless.
TEST(FacadeBiometricRemoval, BothStepsRunAndTheFirstFailureIsAnswered) {
    struct Case {
        bool failClear;
        bool failOptIn;
        const char* answered; // what() of the answer, "" for none
    };
    // With both steps failing the answer is "entry locked", from the clear, which runs first;
    // "marker locked" is answered when the opt-in step alone fails.
    for (const Case& c : {Case{false, false, ""}, Case{true, false, "entry locked"}, Case{false, true, "marker locked"},
                          Case{true, true, "entry locked"}}) {
        auto cache = std::make_shared<FailingBiometricStore>();
        cache->failClear = c.failClear;
        cache->failOptIn = c.failOptIn;
        const std::exception_ptr answer = AccountEnrollment::removeBiometricUnlock(cache, "u1");
        EXPECT_EQ(cache->calls, (std::vector<std::string>{"clear u1", "opt-in u1"}));
        std::string what;
        try {
            // A null answer skips the rethrow and leaves the text empty, which matches the first
            // row.
            if (answer) std::rethrow_exception(answer);
        } catch (const std::exception& error) {
            what = error.what();
        }
        EXPECT_EQ(what, c.answered);
    }
    // Without a store there is nothing to remove, which counts as success.
    EXPECT_EQ(AccountEnrollment::removeBiometricUnlock(nullptr, "u1"), nullptr);
}

} // namespace
} // namespace velmora
