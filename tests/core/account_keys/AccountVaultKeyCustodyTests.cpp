/*
 * Checks the custody object that decides when an account's vault key is restored, erased, or kept
 * behind biometric unlock. VaultCustodyFixture builds it over a fake session, in-memory stores and
 * a clock that the tests move by hand, so results show both in return values and in what the fakes
 * recorded. The fixture's flags are read when custody() is called and have to be set before it;
 * the session and the stores are shared and can be changed afterwards. Errors from tasks are
 * turned into comparable values by vaultCustodyFailure.
 */
#include "core/account/AccountAuthError.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountVaultKeyCustody.hpp"
#include "core/account/unavailable/BiometricVaultKeyStore.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace velmora {
namespace {

// A session that holds at most one key, for one signed-in user.
class FakeCustodySessions : public AccountKeyCustodySessions {
public:
    // Tests reset this to sign the user out or replace it to switch users; the custody sees the
    // change at its next query.
    std::optional<AccountCustodySession> signedIn = AccountCustodySession{"user-1", "alice@example.com"};
    // Empty while signedIn is set stands for a signed-in account that is still locked.
    std::optional<SymmetricKey> heldKey = SymmetricKey::random();
    PersistedVaultKeyRestore restoreOutcome{PersistedVaultKeyRestore::Kind::restored, {}};
    // The counters show whether a call got through to the session at all, which the returned
    // outcome alone cannot.
    int restoreCalls = 0;
    int eraseCalls = 0;

    std::optional<AccountCustodySession> session() override { return signedIn; }
    std::optional<SymmetricKey> vaultKey(const std::string& userID) override {
        // The key is given out only for the user who is signed in, so asking with a stale user ID
        // yields nothing, even while a key is held.
        if (!signedIn || signedIn->userID != userID) return std::nullopt;
        return heldKey;
    }
    Task<PersistedVaultKeyRestore> restorePersistedVaultKey(VaultKeyCommitmentSource) override {
        ++restoreCalls;
        co_return restoreOutcome;
    }
    Task<void> eraseStoredVaultKeys() override {
        ++eraseCalls;
        co_return;
    }
    Task<StoredVaultKeyErasureImpact> vaultKeyErasureImpact() override {
        co_return signedIn ? StoredVaultKeyErasureImpact::locksSignedInAccount : StoredVaultKeyErasureImpact::none;
    }
};

// Which error a call ended with, by type and case.
using CustodyFailure = std::variant<std::monostate, AccountAuthError::Code, BiometricUnlockError::Code>;

// Runs the task to its end and returns monostate on success. Because the variant keeps the error
// type, codes of the two enums can never compare equal by their number. Exceptions of other types
// are not caught and fail the test.
CustodyFailure vaultCustodyFailure(Task<void> task) {
    try {
        // The task is moved in because syncWait takes it over; it cannot be run a second time.
        syncWait(std::move(task));
    } catch (const AccountAuthError& error) {
        return error.code();
    } catch (const BiometricUnlockError& error) {
        return error.code();
    }
    return std::monostate{};
}

// The custody returned by custody() holds callbacks that capture this fixture, so the fixture must
// outlive it and must not be moved or copied in between.
struct VaultCustodyFixture {
    std::shared_ptr<FakeCustodySessions> sessions = std::make_shared<FakeCustodySessions>();
    std::shared_ptr<InMemoryBiometricVaultKeyStore> biometric = std::make_shared<InMemoryBiometricVaultKeyStore>();
    // Declared before the two ledgers, which are built on a reference to it. Members are
    // initialised in declaration order, so moving it below them would hand them an object that
    // does not exist yet.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<BiometricSetupOfferLedger> offers = std::make_shared<BiometricSetupOfferLedger>(*defaults);
    std::shared_ptr<VaultKeyCommitmentLedger> commitments = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
    std::shared_ptr<MemoryICloudSecretKeySync> cloud = std::make_shared<MemoryICloudSecretKeySync>();
    std::shared_ptr<AccountSecretKeyStore> secretKeyStore = AccountSecretKeyStore::inMemory();
    // Time stands still unless a test advances it, which allows exact comparisons of storage
    // dates.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // User IDs passed to holdVaultKey, added only when the key was accepted.
    std::vector<std::string> held;
    std::vector<std::string> registrations;
    bool capabilityEnabled = true;
    bool startsLocked = false;
    bool withBiometricStore = true;

    // Each call makes a new custody over the same stores and session, so state prepared in the
    // fixture is visible to it. The capability flag goes to the secret key custody as well as to
    // the vault key custody, so both are on or off together.
    AccountVaultKeyCustody custody() {
        auto secretKeys = std::make_shared<AccountSecretKeyCustody>(AccountSecretKeyCustody::Dependencies{
            secretKeyStore, cloud,
            []() -> Task<ICloudKeychainAvailability> { co_return ICloudKeychainAvailability::available(); },
            [this] { return sessions->signedIn ? sessions->signedIn->email : std::nullopt; }, capabilityEnabled});
        AccountVaultKeyCustody::Dependencies deps;
        deps.sessions = sessions;
        // A null store stands for a platform that has no biometric store at all, which is a
        // different case from a store that reports biometry as unavailable.
        deps.biometricCache = withBiometricStore ? biometric : nullptr;
        deps.setupOfferLedger = offers;
        deps.commitmentLedger = commitments;
        deps.secretKeys = secretKeys;
        // Checks the user again at the moment the key arrives, because the session may have
        // changed while the custody was waiting. Only then is the key stored and the user
        // recorded, so a refused key leaves no trace.
        deps.holdVaultKey = [this](SymmetricKey key, std::string userID) -> Task<void> {
            if (!sessions->signedIn || sessions->signedIn->userID != userID) throw AccountAuthError::notSignedIn();
            sessions->heldKey = std::move(key);
            held.push_back(userID);
            co_return;
        };
        deps.scheduleDeviceRegistration = [this](const std::string& userID) { registrations.push_back(userID); };
        deps.clock = clock;
        deps.capabilityEnabled = capabilityEnabled;
        deps.startsLocked = startsLocked;
        return AccountVaultKeyCustody(std::move(deps));
    }
    // Wraps the held key as if it had been stored the given number of seconds ago; a negative
    // value puts the date in the future, so -60 means one minute ahead. The session must hold a
    // key when this is called.
    BiometricVaultKeyEnvelope envelopeAged(double seconds) {
        // Only a buffer to start with, replaced in the callback below.
        SecureBytes key(32);
        // The bytes are copied inside the callback, so the envelope does not depend on the span
        // after it returns.
        sessions->heldKey->withUnsafeBytes([&](std::span<const std::uint8_t> bytes) { key = SecureBytes(bytes); });
        return {key, Date::fromTimePoint(clock->wallNow()).addingTimeInterval(-seconds),
                BiometricVaultKeyEnvelope::checkValue(key)};
    }
};

TEST(AccountVaultKeyCustodyTest, RestoreIsGatedByAccountsThenTheLaunchOption) {
    using Kind = PersistedVaultKeyRestore::Kind;
    // The first row closes both gates at once, so its outcome shows that the accounts gate is
    // asked first. In both refused rows the session must not be called at all, hence a count of 0.
    const struct {
        const char* label;
        bool capabilityEnabled;
        bool startsLocked;
        Kind expected;
        int restoreCalls;
    } cases[] = {
        {"accounts off and started locked", false, true, Kind::accountsDisabled, 0},
        {"started locked", true, true, Kind::skippedByLaunchOption, 0},
        {"normal launch", true, false, Kind::restored, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VaultCustodyFixture f;
        f.capabilityEnabled = c.capabilityEnabled;
        f.startsLocked = c.startsLocked;
        const std::string key = AccountSecretKey::generate("alice@example.com");
        // The key is present locally in each case, so a missing cloud copy can only come from the
        // gate and not from having nothing to copy.
        f.secretKeyStore->setCurrent(key, "alice@example.com");
        auto custody = f.custody();
        EXPECT_EQ(syncWait(custody.restoreVaultKeyOnThisMac()).kind, c.expected);
        EXPECT_EQ(f.sessions->restoreCalls, c.restoreCalls);
        // The Secret Key is copied only after a restore that left the account unlocked.
        EXPECT_EQ(f.cloud->load("alice@example.com").kind == ICloudSecretKeySyncRead::Kind::found,
                  c.expected == Kind::restored);
    }
    // Restored, but the session has no address: no copy, same outcome.
    VaultCustodyFixture f;
    // The copy is filed under the address, so without one there is nowhere to put it. That must
    // not turn a successful restore into a failure.
    f.sessions->signedIn->email = std::nullopt;
    f.secretKeyStore->setCurrent(AccountSecretKey::generate("alice@example.com"), "alice@example.com");
    auto custody = f.custody();
    EXPECT_EQ(syncWait(custody.restoreVaultKeyOnThisMac()).kind, Kind::restored);
    // Counts attempts and not stored keys, so a copy that was tried and failed would show up too.
    EXPECT_EQ(f.cloud->storeAttemptCount(), 0);
}

TEST(AccountVaultKeyCustodyTest, EraseForgetsOffersAndConfirmationsButKeepsConflicts) {
    VaultCustodyFixture f;
    f.capabilityEnabled = false; // not gated
    f.offers->recordOffered("user-1");
    f.commitments->recordConfirmed("user-1", "c0ffee");
    // Recorded for a second user, who is not signed in, to show that the erase does not clear the
    // commitment ledger as a whole.
    f.commitments->recordConflict("user-2");
    auto custody = f.custody();
    // Asked before the erase; the fake answers from the session, where user-1 is signed in.
    EXPECT_EQ(syncWait(custody.vaultKeyErasureImpact()), StoredVaultKeyErasureImpact::locksSignedInAccount);
    // Works although the capability is off: stored copies can still be erased when accounts are
    // disabled.
    syncWait(custody.eraseStoredVaultKeyCopies());
    EXPECT_EQ(f.sessions->eraseCalls, 1);
    EXPECT_FALSE(f.offers->wasOffered("user-1"));
    EXPECT_FALSE(f.commitments->isConfirmed("user-1", "c0ffee"));
    EXPECT_TRUE(f.commitments->hasConflict("user-2"));
}

TEST(AccountVaultKeyCustodyTest, OnThisDesktopBiometricUnlockTakesItsUnavailablePaths) {
    VaultCustodyFixture f;
    // Must be set before custody(), which decides there whether to pass the store or null.
    f.withBiometricStore = false;
    auto custody = f.custody();
    EXPECT_FALSE(custody.biometryAvailable());
    EXPECT_FALSE(custody.biometricUnlockEnabled());
    EXPECT_FALSE(custody.shouldOfferBiometricSetup());
    EXPECT_EQ(vaultCustodyFailure(custody.enableBiometricUnlock()),
              CustodyFailure(BiometricUnlockError::Code::unavailable));
    EXPECT_EQ(vaultCustodyFailure(custody.unlockWithBiometrics("unlock")),
              CustodyFailure(BiometricUnlockError::Code::unavailable));
    // A refresh is no request by the user, so without a store it does nothing: no exception, and
    // no failure left to pick up, unlike the explicit calls above.
    syncWait(custody.refreshBiometricWindow("user-1"));
    EXPECT_EQ(custody.takeBiometricRefreshFailure(), std::nullopt);
    EXPECT_NO_THROW(custody.disableBiometricUnlock());

    // The same with a store that reports biometry unavailable.
    VaultCustodyFixture g;
    g.biometric->setBiometryAvailable(false);
    auto other = g.custody();
    EXPECT_FALSE(other.shouldOfferBiometricSetup());
    EXPECT_EQ(vaultCustodyFailure(other.enableBiometricUnlock()),
              CustodyFailure(BiometricUnlockError::Code::unavailable));
    // The refusal comes before any sheet, so the user is never asked to confirm something that
    // cannot work.
    EXPECT_TRUE(g.biometric->verifyPrompts().empty());
}

TEST(AccountVaultKeyCustodyTest, TurningOnChecksTheUserAndRollsBackANewMarker) {
    using Auth = AccountAuthError::Code;
    using Bio = BiometricUnlockError::Code;
    {
        VaultCustodyFixture f;
        // The user is still signed in, but without a held key there is nothing to store. The call
        // reports notSignedIn, and it does so before showing a sheet.
        f.sessions->heldKey.reset();
        auto custody = f.custody();
        EXPECT_EQ(vaultCustodyFailure(custody.enableBiometricUnlock()), CustodyFailure(Auth::notSignedIn));
        EXPECT_TRUE(f.biometric->verifyPrompts().empty());
    }
    {
        VaultCustodyFixture f;
        // A cancelled sheet is passed on as its own code, and nothing is turned on.
        f.biometric->failNextVerify(BiometricUnlockError::canceled());
        auto custody = f.custody();
        EXPECT_EQ(vaultCustodyFailure(custody.enableBiometricUnlock()), CustodyFailure(Bio::canceled));
        EXPECT_FALSE(custody.biometricUnlockEnabled());
    }
    {
        // Signed out while the sheet was up.
        VaultCustodyFixture f;
        // The hook runs during verification and signs the user out. The custody therefore has to
        // look at the session again after the wait; relying on what it read before would turn on
        // biometric unlock for an account that has just left.
        f.biometric->setOnVerify([&f]() -> Task<void> {
            f.sessions->signedIn.reset();
            co_return;
        });
        auto custody = f.custody();
        EXPECT_EQ(vaultCustodyFailure(custody.enableBiometricUnlock()), CustodyFailure(Auth::notSignedIn));
        EXPECT_FALSE(f.biometric->hasOptIn("user-1"));
    }
    {
        VaultCustodyFixture f;
        // Verification succeeds and storing the key fails. The marker must not remain on its own,
        // or the feature would look enabled after a failed setup.
        f.biometric->failNextStore(BiometricUnlockError::unexpected(-25308));
        auto custody = f.custody();
        EXPECT_EQ(vaultCustodyFailure(custody.enableBiometricUnlock()), CustodyFailure(Bio::unexpected));
        EXPECT_FALSE(custody.biometricUnlockEnabled());
        // A marker that was there before stays.
        f.biometric->storeOptIn("user-1");
        f.biometric->failNextStore(BiometricUnlockError::unexpected(-25308));
        EXPECT_EQ(vaultCustodyFailure(custody.enableBiometricUnlock()), CustodyFailure(Bio::unexpected));
        EXPECT_TRUE(f.biometric->hasOptIn("user-1"));
    }
    {
        VaultCustodyFixture f;
        auto custody = f.custody();
        // A default CustodyFailure holds monostate, which means the task ended without an error.
        EXPECT_EQ(vaultCustodyFailure(custody.enableBiometricUnlock()), CustodyFailure());
        EXPECT_EQ(f.biometric->verifyPrompts(),
                  std::vector<std::string>{"turn on Touch ID unlock for your Velmora account"});
        EXPECT_TRUE(custody.biometricUnlockEnabled());
        EXPECT_TRUE(custody.biometricUnlockReady());
        const auto stored = f.biometric->retrieve("user-1", "");
        // The check value stored with the key must fit the key bytes, since unlocking refuses an
        // envelope where it does not.
        EXPECT_TRUE(stored.checkValueMatches());
        // Equality is exact because the clock has not been moved since the custody was made.
        EXPECT_EQ(stored.storedAt, Date::fromTimePoint(f.clock->wallNow()));
    }
    {
        VaultCustodyFixture f;
        f.capabilityEnabled = false;
        auto custody = f.custody();
        EXPECT_EQ(vaultCustodyFailure(custody.enableBiometricUnlock()),
                  CustodyFailure(Auth::accountCapabilityDisabled));
        EXPECT_FALSE(custody.biometricUnlockEnabled());
    }
}

TEST(AccountVaultKeyCustodyTest, UnlockHonoursTheFourteenDayWindowAndTheCheck) {
    using Bio = BiometricUnlockError::Code;
    // Fourteen days are 14 × 86,400 = 1,209,600 seconds, and the limit is inclusive: that age
    // still unlocks, one second more gives expired. An entry dated 60 seconds ahead, as after the
    // clock was set back, has a negative age and counts as fresh.
    const struct {
        const char* label;
        double age;
        bool damage;
        CustodyFailure expected;
    } cases[] = {
        {"exactly fourteen days", 1'209'600, false, CustodyFailure()},
        {"stored in the future", -60, false, CustodyFailure()},
        {"one second too old", 1'209'601, false, CustodyFailure(Bio::expired)},
        {"check made for other bytes", 0, true, CustodyFailure(Bio::unavailable)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VaultCustodyFixture f;
        BiometricVaultKeyEnvelope envelope = f.envelopeAged(c.age);
        // Replaces the check with one computed over another buffer, while key and date stay valid,
        // so only the comparison of the check can refuse the entry.
        if (c.damage) envelope.check = BiometricVaultKeyEnvelope::checkValue(SecureBytes(32));
        f.biometric->store(envelope, "user-1");
        // Copied before the session's key is cleared, to compare with what the unlock brings back.
        const SymmetricKey expectedKey = *f.sessions->heldKey;
        // Locks the account, so a key held afterwards can only have come from the biometric store.
        f.sessions->heldKey.reset();
        auto custody = f.custody();
        EXPECT_EQ(vaultCustodyFailure(custody.unlockWithBiometrics("unlock")), c.expected);
        const bool unlocked = std::holds_alternative<std::monostate>(c.expected);
        // A refused envelope must never reach holdVaultKey, and an accepted one must reach it
        // exactly once.
        EXPECT_EQ(f.held, unlocked ? std::vector<std::string>{"user-1"} : std::vector<std::string>{});
        EXPECT_EQ(f.registrations.size(), unlocked ? 1u : 0u);
        // An expired or damaged entry is deleted by the attempt, while one that unlocked stays for
        // the next time.
        EXPECT_EQ(f.biometric->hasEntry("user-1"), unlocked);
        // The marker is re-armed by the attempt and stays either way.
        EXPECT_TRUE(f.biometric->hasOptIn("user-1"));
        if (unlocked) {
            EXPECT_TRUE(f.sessions->heldKey == expectedKey);
        }
    }
}

TEST(AccountVaultKeyCustodyTest, RefreshRenewsAStandingChoiceWithoutASheet) {
    VaultCustodyFixture f;
    auto custody = f.custody();
    // Neither entry nor marker: nothing written, nothing recorded.
    syncWait(custody.refreshBiometricWindow("user-1"));
    EXPECT_FALSE(f.biometric->hasEntry("user-1"));
    EXPECT_EQ(custody.takeBiometricRefreshFailure(), std::nullopt);

    // A marker without an entry (it expired) gets a fresh entry.
    f.biometric->storeOptIn("user-1");
    // Moves time on, so that the date checked below must come from the moment of the refresh.
    f.clock->advance(std::chrono::hours(1));
    syncWait(custody.refreshBiometricWindow("user-1"));
    EXPECT_TRUE(f.biometric->hasEntry("user-1"));
    EXPECT_EQ(f.biometric->retrieve("user-1", "").storedAt, Date::fromTimePoint(f.clock->wallNow()));
    // A refresh renews a choice already made, so it must not ask the user again.
    EXPECT_TRUE(f.biometric->verifyPrompts().empty());

    // Biometry no longer usable while an entry exists: recorded once.
    f.biometric->setBiometryAvailable(false);
    std::vector<std::string> lines;
    // Collects log messages and keeps the earlier sink. The lambda refers to the local vector, so
    // the sink has to be put back before the test ends.
    auto previous = Logger::setSink([&](LogLevel, const std::string&, const std::string&, const std::string& message) {
        lines.push_back(message);
    });
    // The failure does not come out as an exception; it is logged and kept for
    // takeBiometricRefreshFailure.
    syncWait(custody.refreshBiometricWindow("user-1"));
    Logger::setSink(previous);
    EXPECT_EQ(custody.takeBiometricRefreshFailure(), "Biometric unlock is not available.");
    // Taking the failure clears it, so it is reported to the user no more than once.
    EXPECT_EQ(custody.takeBiometricRefreshFailure(), std::nullopt);
    // ASSERT and not EXPECT, because the next check reads lines[0] and needs the element to exist.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Touch ID window refresh failed; the cached entry is unchanged: Biometric unlock is not available.");
}

TEST(AccountVaultKeyCustodyTest, OffersDisablingAndTheOfferAfterAnErase) {
    VaultCustodyFixture f;
    auto custody = f.custody();
    EXPECT_TRUE(custody.shouldOfferBiometricSetup());
    custody.recordBiometricSetupOffered();
    EXPECT_FALSE(custody.shouldOfferBiometricSetup());
    // Offers are remembered per user, so user-2 is still due one after user-1 has had theirs. The
    // missing address plays no part.
    f.sessions->signedIn = AccountCustodySession{"user-2", std::nullopt};
    EXPECT_TRUE(custody.shouldOfferBiometricSetup());
    f.sessions->signedIn = AccountCustodySession{"user-1", std::nullopt};
    // The erase also forgets that the offer was made, so user-1 is offered the setup again.
    syncWait(custody.eraseStoredVaultKeyCopies());
    EXPECT_TRUE(custody.shouldOfferBiometricSetup());

    syncWait(custody.enableBiometricUnlock());
    // The record of the offer was erased above, so it is the successful setup that ends the offer
    // this time.
    EXPECT_FALSE(custody.shouldOfferBiometricSetup());
    EXPECT_NO_THROW(custody.disableBiometricUnlock());
    EXPECT_FALSE(custody.biometricUnlockEnabled());

    // Nobody signed in: returns and removes nothing.
    f.biometric->storeOptIn("user-1");
    // Without a session there is no user whose entry could be removed, so the call leaves the
    // marker as it is.
    f.sessions->signedIn.reset();
    EXPECT_NO_THROW(custody.disableBiometricUnlock());
    EXPECT_TRUE(f.biometric->hasOptIn("user-1"));
}

TEST(AccountAuthErrorTest, Texts) {
    EXPECT_STREQ(AccountAuthError::notSignedIn().what(), "You're not signed in to your Velmora account.");
    EXPECT_EQ(AccountAuthError::notSignedIn().recoverySuggestion(), "Open Settings › Account & Sync and sign in.");
    EXPECT_STREQ(AccountAuthError::accountCapabilityDisabled().what(),
                 "Velmora accounts are not enabled in this build.");
    // Having no suggestion is an empty optional, not an empty string, so callers have to test for
    // it before showing one.
    EXPECT_EQ(AccountAuthError::accountCapabilityDisabled().recoverySuggestion(), std::nullopt);
}

} // namespace
} // namespace velmora
