/*
 * Checks how account secret keys are held in two places: a local store with a current and a
 * pending key for an account, and a synchronised iCloud copy with an opt-out marker beside it.
 * Both sit on memory keychains that a test can fill directly, and the cloud one can be told to
 * fail its next call. The custody learns of availability and the signed-in address through
 * callbacks into CustodyFixture, so a test sets those fields and then asks. Asynchronous calls are
 * run to their end with syncWait, which makes the stored state ready to inspect on the next line.
 */
#include "core/account/AccountSecretKey.hpp"
#include "core/account/AccountSecretKeyCustody.hpp"
#include "core/account/AccountSecretKeyError.hpp"
#include "core/account/KeychainSeamItems.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Availability = ICloudKeychainAvailability;
using Code = AccountSecretKeyError::Code;

const std::string email = "alice@example.com";

// Replaces the random source with bytes that all equal the seed, so the same address and seed give
// the same key again. Tests use different seeds where they need keys that differ, and another
// address for a key that does not belong to alice.
std::string secretKeyFor(const std::string& address, std::uint8_t seed) {
    return AccountSecretKey::generate(address, [seed](std::size_t n) { return Bytes(n, seed); });
}

// Spells the same key differently: "AB-CD" becomes "abcd". Passing this form in and comparing with
// the original shows whether the code under test restores the canonical spelling.
std::string loose(std::string key) {
    std::erase(key, '-');
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the cast to unsigned char.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// An empty result means nothing was thrown. Exceptions of another type are not caught and fail the
// test that called it.
std::optional<Code> secretKeyErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const AccountSecretKeyError& error) {
        return error.code();
    }
    return std::nullopt;
}

// The custody over a memory keychain, a synchronised copy over memory items
// (so keychain failures can be planned) and an availability the test sets.
struct CustodyFixture {
    std::shared_ptr<account::MemoryKeychainSeam> local = std::make_shared<account::MemoryKeychainSeam>();
    std::shared_ptr<AccountSecretKeyStore> secretKeys =
        std::make_shared<AccountSecretKeyStore>("com.velmora.account.secret-key", local);
    // A separate keychain from the local one, so removing the copy cannot touch the local keys,
    // and planned failures hit only the synchronised side.
    std::shared_ptr<MemoryKeychainSeam> cloudItems = std::make_shared<MemoryKeychainSeam>();
    std::shared_ptr<SystemICloudSecretKeySync> cloud =
        std::make_shared<SystemICloudSecretKeySync>(std::make_shared<KeychainSeamItems>(cloudItems));
    Availability availability = Availability::available();
    // Counts how often the custody really asked, which lets a test prove that a call returned
    // before reaching that question.
    int availabilityQuestions = 0;
    std::optional<std::string> sessionEmail = email;
    bool capabilityEnabled = true;

    // The callbacks hold a pointer to the fixture, so the custody must not outlive it. Changes to
    // availability and sessionEmail are seen by a custody already made; capabilityEnabled is
    // handed over here, so set it before this call.
    AccountSecretKeyCustody custody() {
        return AccountSecretKeyCustody({secretKeys, cloud,
                                        [this]() -> Task<Availability> {
                                            ++availabilityQuestions;
                                            co_return availability;
                                        },
                                        [this] { return sessionEmail; }, capabilityEnabled});
    }
    // Writes below the synchronisation class, so the text lands exactly as given, loose spelling
    // included. The service and account name must match what the custody looks up, or the copy
    // would go unnoticed. The assertion ends only this helper on failure, not the calling test.
    void putCloudRaw(const std::string& text) {
        KeychainItem item;
        item.query = {SystemICloudSecretKeySync::service, ICloudSecretKeySync::accountName(email),
                      KeychainHome::dataProtection, false};
        item.synchronizable = true;
        item.accessGroup = "com.velmora.app";
        item.data = Bytes(text.begin(), text.end());
        cloudItems->remove(item.query);
        ASSERT_EQ(cloudItems->add(item), KeychainStatus::success);
    }
    // Asks for the item's attributes and not its data, so this tells whether a copy exists, not
    // whether it can be read or parsed.
    bool cloudHasCopy() {
        return cloudItems
            ->attributes({SystemICloudSecretKeySync::service, ICloudSecretKeySync::accountName(email),
                          KeychainHome::dataProtection, false})
            .item.has_value();
    }
};

TEST(AccountSecretKeyCustodyTest, TheCopyIsUsedOnlyWhenAvailableAndNotOptedOut) {
    const std::string key = secretKeyFor(email, 1);
    const struct {
        const char* label;
        Availability availability;
        bool optedOut;
        std::optional<std::string> expected;
        // An opt-out or an administrator's ban removes the copy. When the keychain is merely
        // unavailable or the entitlement is missing, the key is withheld but the copy stays for
        // later.
        bool copyRemains;
    } cases[] = {
        {"available", Availability::available(), false, key, true},
        {"opted out", Availability::available(), true, std::nullopt, false},
        {"banned by the administrator", Availability::disabledByAdmin(), false, std::nullopt, false},
        {"unavailable", Availability::unavailable(), false, std::nullopt, true},
        {"missing entitlement", Availability::missingEntitlement(), false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CustodyFixture f;
        f.putCloudRaw(loose(key));
        if (c.optedOut) f.cloud->setOptedOut(true, email);
        f.availability = c.availability;
        auto custody = f.custody();
        // The spaces and the capital letter show that the address is normalised before the lookup.
        // The copy was stored loosely, yet the canonical key is expected back.
        EXPECT_EQ(syncWait(custody.allowedICloudSecretKey(" Alice@example.com ")), c.expected);
        EXPECT_EQ(f.cloudHasCopy(), c.copyRemains);
        // The local store is empty here, so the disposition depends on the copy alone.
        EXPECT_EQ(syncWait(custody.secretKeyDisposition(email)),
                  c.expected ? SecretKeyDisposition::iCloudKeychain : SecretKeyDisposition::missing);
    }
    CustodyFixture f;
    auto custody = f.custody();
    // A blank address ends the call before availability is asked, as the counter on the next line
    // proves.
    EXPECT_EQ(syncWait(custody.allowedICloudSecretKey("  ")), std::nullopt);
    EXPECT_EQ(f.availabilityQuestions, 0);
    // A pending key with no current one is already enough for the disposition to be local.
    f.secretKeys->setPending(secretKeyFor(email, 2), email);
    EXPECT_EQ(syncWait(custody.secretKeyDisposition(email)), SecretKeyDisposition::local);
}

TEST(AccountSecretKeyCustodyTest, SyncWritesTheCanonicalKeyOnlyWhenItDiffers) {
    CustodyFixture f;
    auto custody = f.custody();
    const std::string key = secretKeyFor(email, 3);
    syncWait(custody.syncSecretKeyToICloudIfAllowed(loose(key), email));
    EXPECT_EQ(f.cloud->load(email), ICloudSecretKeySyncRead::found(key));
    // Counting writes is needed because rewriting the same key would leave the content unchanged
    // and go unseen by a comparison.
    const int adds = f.cloudItems->callCount(MemoryKeychainSeam::Operation::add);
    syncWait(custody.syncSecretKeyToICloudIfAllowed(key, email));
    EXPECT_EQ(f.cloudItems->callCount(MemoryKeychainSeam::Operation::add), adds);

    // Another account's key is never written; an unreadable copy is left alone.
    syncWait(custody.syncSecretKeyToICloudIfAllowed(secretKeyFor("bob@example.com", 4), email));
    EXPECT_EQ(f.cloud->load(email), ICloudSecretKeySyncRead::found(key));
    // The failure hits the custody's own read of the copy, made before it would write. It applies
    // to one call, so the load two lines below works again and finds the old key.
    f.cloudItems->failNext(MemoryKeychainSeam::Operation::read, KeychainStatus::interactionNotAllowed);
    syncWait(custody.syncSecretKeyToICloudIfAllowed(secretKeyFor(email, 5), email));
    EXPECT_EQ(f.cloud->load(email), ICloudSecretKeySyncRead::found(key));

    // Without a current key nothing is written, but the opt-out still deletes.
    f.cloud->setOptedOut(true, email);
    // The keys above were passed in as arguments and not kept locally, so there is no current key
    // to send; what is tested is the clean-up.
    syncWait(custody.syncCurrentSecretKeyToICloudIfAllowed(email));
    EXPECT_FALSE(f.cloudHasCopy());
}

TEST(AccountSecretKeyCustodyTest, SwitchStateFollowsAvailabilityMarkerAndCopy) {
    const struct {
        const char* label;
        Availability availability;
        std::optional<std::string> sessionEmail;
        bool optedOut;
        std::optional<KeychainStatus> markerFault;
        std::optional<KeychainStatus> copyFault;
        SecretKeyICloudSyncState expected;
    } cases[] = {
        {"unavailable",
         Availability::unavailable(-25291),
         email,
         false,
         {},
         {},
         {Availability::unavailable(-25291), false}},
        {"banned", Availability::disabledByAdmin(), email, false, {}, {}, {Availability::disabledByAdmin(), false}},
        {"nobody signed in",
         Availability::available(),
         std::nullopt,
         false,
         {},
         {},
         {Availability::available(), false}},
        {"opted out", Availability::available(), email, true, {}, {}, {Availability::available(), false}},
        {"marker unreadable",
         Availability::available(),
         email,
         false,
         KeychainStatus::missingEntitlement,
         {},
         {Availability::missingEntitlement(), false}},
        {"copy unreadable",
         Availability::available(),
         email,
         false,
         {},
         KeychainStatus::interactionNotAllowed,
         {Availability::unavailable(-25308), false}},
        {"wanted", Availability::available(), email, false, {}, {}, {Availability::available(), true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CustodyFixture f;
        f.availability = c.availability;
        f.sessionEmail = c.sessionEmail;
        if (c.optedOut) f.cloud->setOptedOut(true, email);
        // The two faults target different operations, because the marker is looked up by its
        // attributes while the copy is read with its data. Each turns into an availability in the
        // result: missingEntitlement stays that, and interactionNotAllowed appears as unavailable
        // with -25308.
        if (c.markerFault) f.cloudItems->failNext(MemoryKeychainSeam::Operation::attributes, *c.markerFault);
        if (c.copyFault) f.cloudItems->failNext(MemoryKeychainSeam::Operation::read, *c.copyFault);
        auto custody = f.custody();
        // No row stores a copy, and the "wanted" row still expects true. The flag therefore says
        // that synchronising is on, not that a copy already exists.
        EXPECT_EQ(syncWait(custody.secretKeyICloudSyncState()), c.expected);
    }
}

TEST(AccountSecretKeyCustodyTest, TurningTheCopyOffAndOn) {
    using Result = SecretKeyICloudSyncUpdateResult;
    const Availability available = Availability::available();
    const std::string key = secretKeyFor(email, 6);
    {
        CustodyFixture f;
        f.secretKeys->setCurrent(loose(key), email);
        auto custody = f.custody();
        // Clearing the opt-out also uploads the current key at once. It was stored loosely, and
        // the copy on the next line is canonical.
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(false, email)), Result::updated({available, true}));
        EXPECT_EQ(f.cloud->load(email), ICloudSecretKeySyncRead::found(key));
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(true, email)), Result::updated({available, false}));
        EXPECT_FALSE(f.cloudHasCopy());
        EXPECT_EQ(f.cloud->optOutMarker(email), ICloudSecretKeySyncMarker::present());
    }
    {
        // A copy that cannot be deleted undoes the marker.
        CustodyFixture f;
        f.putCloudRaw(key);
        f.cloudItems->failNext(MemoryKeychainSeam::Operation::remove, KeychainStatus::authFailed);
        auto custody = f.custody();
        // The marker is set before the copy is deleted, so the failed delete has to take it back.
        // The reported state stays on, in line with the copy that is still there.
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(true, email)), Result::failed(-25293, {available, true}));
        EXPECT_EQ(f.cloud->optOutMarker(email), ICloudSecretKeySyncMarker::absent());
        // A marker that cannot be written for lack of entitlement.
        f.cloudItems->failNext(MemoryKeychainSeam::Operation::add, KeychainStatus::missingEntitlement);
        // The missing entitlement is reported as unavailable and not as failed, so the result
        // carries an availability and no error number.
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(true, email)),
                  Result::unavailable(Availability::missingEntitlement()));
    }
    {
        // Turning on, the key cannot be stored: the marker goes back.
        CustodyFixture f;
        f.secretKeys->setCurrent(key, email);
        // Has to come before the planned failure, since writing the marker could otherwise use it
        // up.
        f.cloud->setOptedOut(true, email);
        f.cloudItems->failNext(MemoryKeychainSeam::Operation::add, KeychainStatus::interactionNotAllowed);
        auto custody = f.custody();
        // Only the key's own write fails. Putting the marker back is a later write, which
        // succeeds, and the reported state is off again.
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(false, email)), Result::failed(-25308, {available, false}));
        EXPECT_EQ(f.cloud->optOutMarker(email), ICloudSecretKeySyncMarker::present());
    }
    {
        CustodyFixture f;
        f.putCloudRaw(key);
        f.availability = Availability::disabledByAdmin();
        auto custody = f.custody();
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(false, email)),
                  Result::unavailable(Availability::disabledByAdmin()));
        // Even a request to turn the copy on purges it under a ban.
        EXPECT_FALSE(f.cloudHasCopy());
        f.capabilityEnabled = false;
        auto disabled = f.custody();
        // The availability is still disabledByAdmin, yet the answer is plain unavailable: a
        // switched-off capability is decided first.
        EXPECT_EQ(syncWait(disabled.setSecretKeyICloudOptOut(true, email)),
                  Result::unavailable(Availability::unavailable()));
        // This custody was made with the capability on and the ban still applies, so the plain
        // unavailable comes from the blank address being turned down before the ban is looked at.
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(true, " ")),
                  Result::unavailable(Availability::unavailable()));
    }
}

TEST(AccountSecretKeyCustodyTest, TheAdministratorsBanPurgesTheSignedInAccountsCopy) {
    const std::string key = secretKeyFor(email, 7);
    const struct {
        const char* label;
        Availability availability;
        bool capabilityEnabled;
        std::optional<std::string> sessionEmail;
        // The copy goes only when the ban, the enabled capability and a signed-in account come
        // together. The last two rows each take one of these away under the ban, and the copy
        // stays.
        bool copyRemains;
    } cases[] = {
        {"banned", Availability::disabledByAdmin(), true, email, false},
        {"allowed", Availability::available(), true, email, true},
        {"accounts off", Availability::disabledByAdmin(), false, email, true},
        {"nobody signed in", Availability::disabledByAdmin(), true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CustodyFixture f;
        f.putCloudRaw(key);
        f.availability = c.availability;
        f.capabilityEnabled = c.capabilityEnabled;
        f.sessionEmail = c.sessionEmail;
        auto custody = f.custody();
        syncWait(custody.purgeICloudSecretKeyIfDisabledByAdmin());
        EXPECT_EQ(f.cloudHasCopy(), c.copyRemains);
    }
}

// A keychain that accepts writes and then has nothing to give back.
class ForgetfulKeychain : public account::KeychainSeam {
public:
    std::optional<Bytes> read(const std::string&, const std::string&) override { return std::nullopt; }
    // Reports no error, so the loss can only be noticed by reading the key back after the write.
    void write(const Bytes&, const std::string&, const std::string&) override {}
    void remove(const std::string&, const std::string&) override {}
};

TEST(AccountSecretKeyCustodyTest, PendingKeysAreIssuedOnceAndMustReadBack) {
    CustodyFixture f;
    auto custody = f.custody();
    const std::string first = custody.pendingSecretKey(email);
    EXPECT_NO_THROW(AccountSecretKey::parse(first, email));
    // Asking again returns the stored pending key. A fresh one each time would make a key already
    // shown to the user worthless.
    EXPECT_EQ(custody.pendingSecretKey(email), first);
    // With no current key, the held key is the pending one; once a current key exists it takes
    // precedence, as the last check on this fixture shows.
    EXPECT_EQ(custody.heldSecretKey(email), first);
    syncWait(custody.promotePendingSecretKey(email));
    EXPECT_EQ(f.secretKeys->current(email), first);
    EXPECT_EQ(f.cloud->load(email), ICloudSecretKeySyncRead::found(first));
    // Promotion emptied the pending slot, so this call issues a new key.
    const std::string second = custody.pendingSecretKey(email);
    EXPECT_NE(second, first);
    EXPECT_EQ(custody.heldSecretKey(email), first);

    // Both callbacks are null, which works because issuing a pending key does not call them. The
    // error expected is notKept, raised when the key does not read back.
    AccountSecretKeyCustody forgetful(
        {std::make_shared<AccountSecretKeyStore>("memory", std::make_shared<ForgetfulKeychain>()), f.cloud, nullptr,
         nullptr, true});
    EXPECT_EQ(secretKeyErrorOf([&] { forgetful.pendingSecretKey(email); }), Code::notKept);
}

TEST(AccountSecretKeyCustodyTest, KeepingKeys) {
    CustodyFixture f;
    auto custody = f.custody();
    std::vector<std::string> lines;
    auto previous = Logger::setSink([&](LogLevel, const std::string&, const std::string&, const std::string& message) {
        lines.push_back(message);
    });
    // A key made for another address is refused without an exception reaching the caller; the
    // refusal shows only in the log.
    syncWait(custody.keepSecretKey(secretKeyFor("bob@example.com", 8), email));
    // The sink refers to the local lines vector, so the previous one is put back as soon as the
    // call is done.
    Logger::setSink(previous);
    EXPECT_EQ(f.secretKeys->current(email), std::nullopt);
    ASSERT_EQ(lines.size(), 1u);
    // The message names the type of the error and leaves the key and the address out of the log.
    EXPECT_EQ(lines[0], "Secret Key not kept on this computer: velmora::AccountSecretKeyError");

    const std::string key = secretKeyFor(email, 9);
    syncWait(custody.keepSecretKey(loose(key), email));
    EXPECT_EQ(f.secretKeys->current(email), key);
    EXPECT_EQ(f.cloud->load(email), ICloudSecretKeySyncRead::found(key));

    // A pending key is promoted only when nothing is current and the text is the same.
    CustodyFixture g;
    auto other = g.custody();
    const std::string pending = other.pendingSecretKey(email);
    // The comparison here is on exact text, unlike keepSecretKey above, which accepts the loose
    // spelling.
    syncWait(other.keepPendingSecretKeyIfUsed(loose(pending), email));
    EXPECT_EQ(g.secretKeys->current(email), std::nullopt);
    syncWait(other.keepPendingSecretKeyIfUsed(pending, email));
    EXPECT_EQ(g.secretKeys->current(email), pending);
    const std::string newer = other.pendingSecretKey(email);
    // The text matches this time, but a current key exists, so the newer key stays pending.
    syncWait(other.keepPendingSecretKeyIfUsed(newer, email));
    EXPECT_EQ(g.secretKeys->current(email), pending);
    // A new kit takes the pending key ahead of the current one.
    EXPECT_EQ(other.secretKeyForNewKit(email), newer);
}

TEST(AccountSecretKeyCustodyTest, ForgettingRemovesEverythingAndClearsTheOptOut) {
    CustodyFixture f;
    auto custody = f.custody();
    // Forgetting an account with nothing stored must work too and must not leave a marker behind.
    custody.forgetSecretKey(email);
    EXPECT_EQ(f.cloud->optOutMarker(email), ICloudSecretKeySyncMarker::absent());
    const std::string key = secretKeyFor(email, 10);
    f.secretKeys->setCurrent(key, email);
    f.secretKeys->setPending(secretKeyFor(email, 11), email);
    f.putCloudRaw(key);
    f.cloud->setOptedOut(true, email);
    custody.forgetSecretKey(email);
    // Covers the local side, where both a current and a pending key were stored.
    EXPECT_FALSE(custody.hasSecretKey(email));
    EXPECT_FALSE(f.cloudHasCopy());
    EXPECT_EQ(f.cloud->optOutMarker(email), ICloudSecretKeySyncMarker::absent());
    EXPECT_EQ(custody.secretKeyForNewKit(email), std::nullopt);
}

TEST(AccountSecretKeyCustodyTest, KeysForKitsSignInAndPasswordChangesFollowTheProfileVersion) {
    AccountKDFParams v1;
    v1.version = 1;
    AccountKDFParams v2;
    v2.version = 2;
    // The first field marks a passwordless account, the second holds the key derivation
    // parameters, which may be absent. Only the version inside them varies between the cases.
    const SecretKeyProfileFacts version1{false, v1}, version2{false, v2}, noParams{false, std::nullopt},
        passwordless{true, v2};
    const std::string current = secretKeyFor(email, 12);
    const std::string pending = secretKeyFor(email, 13);

    CustodyFixture f;
    auto custody = f.custody();
    // Nothing stored.
    EXPECT_EQ(custody.kitSecretKey(passwordless, email, current), std::nullopt);
    // Version 2 cannot do without a secret key, so having none is an error, while version 1 on the
    // next line simply has none.
    EXPECT_EQ(secretKeyErrorOf([&] { custody.kitSecretKey(version2, std::nullopt, std::nullopt); }), Code::needed);
    EXPECT_EQ(custody.kitSecretKey(version1, std::nullopt, std::nullopt), std::nullopt);
    // A key passed in by the caller is enough even with an empty store, and it comes back in
    // canonical form.
    EXPECT_EQ(custody.kitSecretKey(version2, email, loose(current)), current);
    EXPECT_EQ(secretKeyErrorOf([&] { custody.kitSecretKey(version2, email, std::nullopt); }), Code::needed);
    EXPECT_EQ(custody.kitSecretKey(noParams, email, current), std::nullopt);
    EXPECT_TRUE(custody.secretKeyCandidates(email, version2).empty());
    // A version-1 account still gets one candidate: an attempt without a secret key. The false
    // says that it is not a pending one.
    const auto v1Candidates = custody.secretKeyCandidates(email, version1);
    ASSERT_EQ(v1Candidates.size(), 1u);
    EXPECT_EQ(v1Candidates[0], std::make_pair(std::optional<std::string>(), false));
    // Must run before the version-1 call below, which leaves a pending key in the store; after
    // that, version 2 no longer throws.
    EXPECT_EQ(secretKeyErrorOf([&] { custody.passwordChangeSecretKeys(version2, email); }), Code::needed);
    // A version-1 account upgrading: a pending key is issued, and the same one again.
    const auto upgrade = custody.passwordChangeSecretKeys(version1, email);
    EXPECT_EQ(upgrade.old, std::nullopt);
    EXPECT_TRUE(upgrade.upgrading);
    // Repeating the call returns the same pending key, so an interrupted password change can be
    // tried again with it.
    EXPECT_EQ(custody.passwordChangeSecretKeys(version1, email), upgrade);
    EXPECT_EQ(custody.passwordChangeSecretKeys(version2, email),
              (PasswordChangeSecretKeys{std::nullopt, upgrade.newKey, true}));

    // Both stored.
    f.secretKeys->setCurrent(current, email);
    // Replaces the pending key issued by the upgrade above, so from here on both stored keys are
    // known values.
    f.secretKeys->setPending(pending, email);
    EXPECT_EQ(custody.kitSecretKey(version2, email, std::nullopt), current);
    // A stored current key contradicts a version-1 profile, so the call reports a mismatch instead
    // of dropping the key. The candidates and the password change below do the same.
    EXPECT_EQ(secretKeyErrorOf([&] { custody.kitSecretKey(version1, email, std::nullopt); }), Code::versionMismatch);
    // The pending key is tried first and flagged true, so the caller can tell which of the two was
    // accepted.
    EXPECT_EQ(custody.secretKeyCandidates(email, version2),
              (std::vector<std::pair<std::optional<std::string>, bool>>{{pending, true}, {current, false}}));
    EXPECT_EQ(secretKeyErrorOf([&] { custody.secretKeyCandidates(email, version1); }), Code::versionMismatch);
    // With a current key on version 2, the old and new keys are the same, and the stored pending
    // key plays no part.
    EXPECT_EQ(custody.passwordChangeSecretKeys(version2, email), (PasswordChangeSecretKeys{current, current, false}));
    EXPECT_EQ(secretKeyErrorOf([&] { custody.passwordChangeSecretKeys(version1, email); }), Code::versionMismatch);
}

} // namespace
} // namespace velmora
