/*
 * Runs AccountSecretKeyCustody over in-memory keychains and checks where a Secret Key is kept,
 * when it is copied to iCloud and when that copy is deleted. A test sets up a CustodyFixture,
 * plants keys, markers or a keychain fault, calls the custody and then looks at the stores
 * directly. The custody's decisions depend on the availability answer, the signed-in address, the
 * capability switch and the opt-out marker. Locally a key starts as pending and becomes current
 * when promoted, and the current key is the one copied to iCloud. The custody calls back into the
 * fixture, so the fixture has to outlive it.
 */
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

using CustodyAvailability = ICloudKeychainAvailability;
using CustodyCode = AccountSecretKeyError::Code;

const std::string custodyEmail = "alice@example.com";

// The random source is replaced by one that repeats the seed, so the same address and seed give
// the same key. The address matters as well: a key made for one address is refused for another.
// Use different seeds for keys that must differ.
std::string custodyKeyFor(const std::string& address, std::uint8_t seed) {
    return AccountSecretKey::generate(address, [seed](std::size_t n) { return Bytes(n, seed); });
}

// Gives the key as a user might type it, without hyphens and in lower case. Tests pass this form
// in and expect the canonical one back. The parameter is a copy, so the caller's key stays as it
// was.
std::string custodyLoose(std::string key) {
    std::erase(key, '-');
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Keeps only the code of the error. Empty means nothing was thrown, and exceptions of other types
// pass through.
std::optional<CustodyCode> custodyErrorOf(const std::function<void()>& body) {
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
    // Shared with the cloud object below, so a fault planned here hits the next matching operation
    // that cloud makes, and call counts include what the custody does through it.
    std::shared_ptr<MemoryKeychainSeam> cloudItems = std::make_shared<MemoryKeychainSeam>();
    std::shared_ptr<SystemICloudSecretKeySync> cloud =
        std::make_shared<SystemICloudSecretKeySync>(std::make_shared<KeychainSeamItems>(cloudItems));
    // Read through the callback at the time of asking, so a test may change it after the custody
    // has been built. The same goes for sessionEmail.
    CustodyAvailability availability = CustodyAvailability::available();
    // Counts the callback's runs, to show that a call ended before availability was asked for.
    int availabilityQuestions = 0;
    std::optional<std::string> sessionEmail = custodyEmail;
    // Handed over as a plain value in custody(), so a test that changes it builds a new custody.
    bool capabilityEnabled = true;

    // Both callbacks capture this, so the fixture must not be moved or destroyed while the custody
    // is in use. The first is a coroutine lambda: its captures live in the lambda object, which
    // therefore has to exist until the task has finished.
    AccountSecretKeyCustody custody() {
        return AccountSecretKeyCustody({secretKeys, cloud,
                                        [this]() -> Task<CustodyAvailability> {
                                            ++availabilityQuestions;
                                            co_return availability;
                                        },
                                        [this] { return sessionEmail; }, capabilityEnabled});
    }
    // Writes the item past the sync class, so a copy can be planted in whatever text form a test
    // wants and regardless of opt-out or availability. It calls remove and add itself; plan faults
    // for those operations after this helper, or it will use them up.
    void putCloudRaw(const std::string& text) {
        KeychainItem item;
        item.query = {SystemICloudSecretKeySync::service, ICloudSecretKeySync::accountName(custodyEmail),
                      KeychainHome::dataProtection, false};
        item.synchronizable = true;
        item.accessGroup = "com.velmora.app";
        item.data = Bytes(text.begin(), text.end());
        cloudItems->remove(item.query);
        // In a helper a failed ASSERT returns from the helper only; the test is marked as failed
        // but continues.
        ASSERT_EQ(cloudItems->add(item), KeychainStatus::success);
    }
    // Asks the keychain items directly, so the answer does not depend on how the sync class reads
    // a copy or on what the custody would allow.
    bool cloudHasCopy() {
        return cloudItems
            ->attributes({SystemICloudSecretKeySync::service, ICloudSecretKeySync::accountName(custodyEmail),
                          KeychainHome::dataProtection, false})
            .item.has_value();
    }
};

TEST(AccountSecretKeyCustodyTest, TheCopyIsUsedOnlyWhenAvailableAndNotOptedOut) {
    const std::string key = custodyKeyFor(custodyEmail, 1);
    // expected and copyRemains are separate because a refusal has two forms. An opt-out or an
    // administrator's ban is a decision against the copy, and the copy is gone afterwards.
    // Unavailable and missing entitlement say nothing about what is wanted, so the copy is not
    // used but stays.
    const struct {
        const char* label;
        CustodyAvailability availability;
        bool optedOut;
        std::optional<std::string> expected;
        bool copyRemains;
    } cases[] = {
        {"available", CustodyAvailability::available(), false, key, true},
        {"opted out", CustodyAvailability::available(), true, std::nullopt, false},
        {"banned by the administrator", CustodyAvailability::disabledByAdmin(), false, std::nullopt, false},
        {"unavailable", CustodyAvailability::unavailable(), false, std::nullopt, true},
        {"missing entitlement", CustodyAvailability::missingEntitlement(), false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CustodyFixture f;
        // Planted in the loose form while expected holds the canonical key, so the row that
        // returns a key also checks that it is normalised.
        f.putCloudRaw(custodyLoose(key));
        if (c.optedOut) f.cloud->setOptedOut(true, custodyEmail);
        f.availability = c.availability;
        auto custody = f.custody();
        // Blanks and a capital in the address still have to lead to the copy stored for
        // custodyEmail.
        EXPECT_EQ(syncWait(custody.allowedICloudSecretKey(" Alice@example.com ")), c.expected);
        EXPECT_EQ(f.cloudHasCopy(), c.copyRemains);
        // No local key exists in these rows, so the disposition rests on the copy alone:
        // iCloudKeychain where it may be used, missing otherwise.
        EXPECT_EQ(syncWait(custody.secretKeyDisposition(custodyEmail)),
                  c.expected ? SecretKeyDisposition::iCloudKeychain : SecretKeyDisposition::missing);
    }
    CustodyFixture f;
    auto custody = f.custody();
    // A blank address ends the call before availability is asked for, so the counter stays at 0.
    EXPECT_EQ(syncWait(custody.allowedICloudSecretKey("  ")), std::nullopt);
    EXPECT_EQ(f.availabilityQuestions, 0);
    // A key that is only pending already counts as local.
    f.secretKeys->setPending(custodyKeyFor(custodyEmail, 2), custodyEmail);
    EXPECT_EQ(syncWait(custody.secretKeyDisposition(custodyEmail)), SecretKeyDisposition::local);
}

TEST(AccountSecretKeyCustodyTest, SyncWritesTheCanonicalKeyOnlyWhenItDiffers) {
    CustodyFixture f;
    auto custody = f.custody();
    const std::string key = custodyKeyFor(custodyEmail, 3);
    syncWait(custody.syncSecretKeyToICloudIfAllowed(custodyLoose(key), custodyEmail));
    EXPECT_EQ(f.cloud->load(custodyEmail), ICloudSecretKeySyncRead::found(key));
    // The count is taken after the first write. The second call passes the same key in canonical
    // form, finds it already stored and must not add anything.
    const int adds = f.cloudItems->callCount(MemoryKeychainSeam::Operation::add);
    syncWait(custody.syncSecretKeyToICloudIfAllowed(key, custodyEmail));
    EXPECT_EQ(f.cloudItems->callCount(MemoryKeychainSeam::Operation::add), adds);

    // Another account's key is never written; an unreadable copy is left alone.
    syncWait(custody.syncSecretKeyToICloudIfAllowed(custodyKeyFor("bob@example.com", 4), custodyEmail));
    EXPECT_EQ(f.cloud->load(custodyEmail), ICloudSecretKeySyncRead::found(key));
    // The planned fault is used up by the read inside the sync. Since the custody cannot tell what
    // is stored, it writes nothing, and the load afterwards succeeds and still finds the key of
    // seed 3, not 5.
    f.cloudItems->failNext(MemoryKeychainSeam::Operation::read, KeychainStatus::interactionNotAllowed);
    syncWait(custody.syncSecretKeyToICloudIfAllowed(custodyKeyFor(custodyEmail, 5), custodyEmail));
    EXPECT_EQ(f.cloud->load(custodyEmail), ICloudSecretKeySyncRead::found(key));

    // Without a current key nothing is written, but the opt-out still deletes.
    f.cloud->setOptedOut(true, custodyEmail);
    // No local key was ever set in this fixture, so there is nothing to copy. The marker alone
    // makes this call remove the existing copy.
    syncWait(custody.syncCurrentSecretKeyToICloudIfAllowed(custodyEmail));
    EXPECT_FALSE(f.cloudHasCopy());
}

TEST(AccountSecretKeyCustodyTest, SwitchStateFollowsAvailabilityMarkerAndCopy) {
    // The state pairs an availability with a flag for whether the copy is wanted. The flag is true
    // only in the last row, where no copy exists yet: it reports the wish and not the presence of
    // an item. Keychain faults come back as an availability, so missingEntitlement keeps its own
    // value and interactionNotAllowed becomes unavailable with -25308.
    const struct {
        const char* label;
        CustodyAvailability availability;
        std::optional<std::string> sessionEmail;
        bool optedOut;
        // The two faults hit different operations: the marker is looked up by attributes, while
        // the copy is read with its data.
        std::optional<KeychainStatus> markerFault;
        std::optional<KeychainStatus> copyFault;
        SecretKeyICloudSyncState expected;
    } cases[] = {
        {"unavailable",
         CustodyAvailability::unavailable(-25291),
         custodyEmail,
         false,
         {},
         {},
         {CustodyAvailability::unavailable(-25291), false}},
        {"banned",
         CustodyAvailability::disabledByAdmin(),
         custodyEmail,
         false,
         {},
         {},
         {CustodyAvailability::disabledByAdmin(), false}},
        {"nobody signed in",
         CustodyAvailability::available(),
         std::nullopt,
         false,
         {},
         {},
         {CustodyAvailability::available(), false}},
        {"opted out",
         CustodyAvailability::available(),
         custodyEmail,
         true,
         {},
         {},
         {CustodyAvailability::available(), false}},
        {"marker unreadable",
         CustodyAvailability::available(),
         custodyEmail,
         false,
         KeychainStatus::missingEntitlement,
         {},
         {CustodyAvailability::missingEntitlement(), false}},
        {"copy unreadable",
         CustodyAvailability::available(),
         custodyEmail,
         false,
         {},
         KeychainStatus::interactionNotAllowed,
         {CustodyAvailability::unavailable(-25308), false}},
        {"wanted",
         CustodyAvailability::available(),
         custodyEmail,
         false,
         {},
         {},
         {CustodyAvailability::available(), true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CustodyFixture f;
        f.availability = c.availability;
        f.sessionEmail = c.sessionEmail;
        // The marker is set before faults are planned, because it goes through the same keychain
        // items and could use up a fault meant for the custody.
        if (c.optedOut) f.cloud->setOptedOut(true, custodyEmail);
        if (c.markerFault) f.cloudItems->failNext(MemoryKeychainSeam::Operation::attributes, *c.markerFault);
        if (c.copyFault) f.cloudItems->failNext(MemoryKeychainSeam::Operation::read, *c.copyFault);
        auto custody = f.custody();
        EXPECT_EQ(syncWait(custody.secretKeyICloudSyncState()), c.expected);
    }
}

// Switching changes two things, the marker and the copy. If the second step fails the first is
// undone, so the reported state matches what the keychain holds. Each block uses a fresh fixture
// to keep items and faults apart.
TEST(AccountSecretKeyCustodyTest, TurningTheCopyOffAndOn) {
    using Result = SecretKeyICloudSyncUpdateResult;
    const CustodyAvailability available = CustodyAvailability::available();
    const std::string key = custodyKeyFor(custodyEmail, 6);
    {
        CustodyFixture f;
        f.secretKeys->setCurrent(custodyLoose(key), custodyEmail);
        auto custody = f.custody();
        // The argument means opted out, while the flag in the result means copy wanted, so they
        // are opposites: false in gives true out.
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(false, custodyEmail)), Result::updated({available, true}));
        EXPECT_EQ(f.cloud->load(custodyEmail), ICloudSecretKeySyncRead::found(key));
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(true, custodyEmail)), Result::updated({available, false}));
        EXPECT_FALSE(f.cloudHasCopy());
        EXPECT_EQ(f.cloud->optOutMarker(custodyEmail), ICloudSecretKeySyncMarker::present());
    }
    {
        // A copy that cannot be deleted undoes the marker.
        CustodyFixture f;
        f.putCloudRaw(key);
        // Planned after putCloudRaw, which calls remove itself and would otherwise take the fault.
        f.cloudItems->failNext(MemoryKeychainSeam::Operation::remove, KeychainStatus::authFailed);
        auto custody = f.custody();
        // authFailed is reported as -25293 together with the state after the rollback: the copy is
        // still there and still wanted.
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(true, custodyEmail)),
                  Result::failed(-25293, {available, true}));
        EXPECT_EQ(f.cloud->optOutMarker(custodyEmail), ICloudSecretKeySyncMarker::absent());
        // A marker that cannot be written for lack of entitlement.
        f.cloudItems->failNext(MemoryKeychainSeam::Operation::add, KeychainStatus::missingEntitlement);
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(true, custodyEmail)),
                  Result::unavailable(CustodyAvailability::missingEntitlement()));
    }
    {
        // Turning on, the key cannot be stored: the marker goes back.
        CustodyFixture f;
        f.secretKeys->setCurrent(key, custodyEmail);
        // The marker has to be in place before the fault is planned, since writing it is an add as
        // well. The fault then hits the key's add, and the add that restores the marker succeeds.
        f.cloud->setOptedOut(true, custodyEmail);
        f.cloudItems->failNext(MemoryKeychainSeam::Operation::add, KeychainStatus::interactionNotAllowed);
        auto custody = f.custody();
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(false, custodyEmail)),
                  Result::failed(-25308, {available, false}));
        EXPECT_EQ(f.cloud->optOutMarker(custodyEmail), ICloudSecretKeySyncMarker::present());
    }
    {
        CustodyFixture f;
        f.putCloudRaw(key);
        f.availability = CustodyAvailability::disabledByAdmin();
        auto custody = f.custody();
        // Under the ban even a request to turn the copy on is refused, and it deletes the copy
        // that was there.
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(false, custodyEmail)),
                  Result::unavailable(CustodyAvailability::disabledByAdmin()));
        EXPECT_FALSE(f.cloudHasCopy());
        f.capabilityEnabled = false;
        // With the capability off the answer is plain unavailable although the ban is still set,
        // so the capability is decided before the administrator's setting.
        auto disabled = f.custody();
        EXPECT_EQ(syncWait(disabled.setSecretKeyICloudOptOut(true, custodyEmail)),
                  Result::unavailable(CustodyAvailability::unavailable()));
        // This custody was built while the capability was on. A blank address also gives plain
        // unavailable and not the ban, so the address is checked before that too.
        EXPECT_EQ(syncWait(custody.setSecretKeyICloudOptOut(true, " ")),
                  Result::unavailable(CustodyAvailability::unavailable()));
    }
}

TEST(AccountSecretKeyCustodyTest, TheAdministratorsBanPurgesTheSignedInAccountsCopy) {
    const std::string key = custodyKeyFor(custodyEmail, 7);
    // The purge takes no address and works on the signed-in account. It needs three things
    // together: the ban, the capability switched on and a session address. The last three rows
    // each lack one of them, and the copy stays.
    const struct {
        const char* label;
        CustodyAvailability availability;
        bool capabilityEnabled;
        std::optional<std::string> sessionEmail;
        bool copyRemains;
    } cases[] = {
        {"banned", CustodyAvailability::disabledByAdmin(), true, custodyEmail, false},
        {"allowed", CustodyAvailability::available(), true, custodyEmail, true},
        {"accounts off", CustodyAvailability::disabledByAdmin(), false, custodyEmail, true},
        {"nobody signed in", CustodyAvailability::disabledByAdmin(), true, std::nullopt, true},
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
    void write(const Bytes&, const std::string&, const std::string&) override {}
    void remove(const std::string&, const std::string&) override {}
};

TEST(AccountSecretKeyCustodyTest, PendingKeysAreIssuedOnceAndMustReadBack) {
    CustodyFixture f;
    auto custody = f.custody();
    // Follows one key through its life: issued as pending, returned again on the next request,
    // promoted to current and copied to iCloud. A request after that issues a new pending key,
    // because the first is no longer pending.
    const std::string first = custody.pendingSecretKey(custodyEmail);
    EXPECT_NO_THROW(AccountSecretKey::parse(first, custodyEmail));
    EXPECT_EQ(custody.pendingSecretKey(custodyEmail), first);
    // heldSecretKey falls back to the pending key while nothing is current. At the end of this
    // sequence, with both present, it returns the current one.
    EXPECT_EQ(custody.heldSecretKey(custodyEmail), first);
    syncWait(custody.promotePendingSecretKey(custodyEmail));
    EXPECT_EQ(f.secretKeys->current(custodyEmail), first);
    EXPECT_EQ(f.cloud->load(custodyEmail), ICloudSecretKeySyncRead::found(first));
    const std::string second = custody.pendingSecretKey(custodyEmail);
    EXPECT_NE(second, first);
    EXPECT_EQ(custody.heldSecretKey(custodyEmail), first);

    // The availability and session callbacks are null, so only calls that stay local may be made
    // on this custody. Issuing a pending key is one: it writes, reads back and throws notKept when
    // the key is not there.
    AccountSecretKeyCustody forgetful(
        {std::make_shared<AccountSecretKeyStore>("memory", std::make_shared<ForgetfulKeychain>()), f.cloud, nullptr,
         nullptr, true});
    EXPECT_EQ(custodyErrorOf([&] { forgetful.pendingSecretKey(custodyEmail); }), CustodyCode::notKept);
}

TEST(AccountSecretKeyCustodyTest, KeepingKeys) {
    CustodyFixture f;
    auto custody = f.custody();
    std::vector<std::string> lines;
    // The sink captures a local vector by reference, so the previous sink has to be restored
    // before the function can return. That is why it is put back ahead of the first ASSERT, which
    // leaves early on failure.
    auto previous = Logger::setSink([&](LogLevel, const std::string&, const std::string&, const std::string& message) {
        lines.push_back(message);
    });
    // The key belongs to another address. keepSecretKey does not throw for this; it stores nothing
    // and logs one line.
    syncWait(custody.keepSecretKey(custodyKeyFor("bob@example.com", 8), custodyEmail));
    Logger::setSink(previous);
    EXPECT_EQ(f.secretKeys->current(custodyEmail), std::nullopt);
    ASSERT_EQ(lines.size(), 1u);
    // The message holds the type of the error only, neither the key nor the address.
    EXPECT_EQ(lines[0], "Secret Key not kept on this computer: velmora::AccountSecretKeyError");

    const std::string key = custodyKeyFor(custodyEmail, 9);
    syncWait(custody.keepSecretKey(custodyLoose(key), custodyEmail));
    EXPECT_EQ(f.secretKeys->current(custodyEmail), key);
    EXPECT_EQ(f.cloud->load(custodyEmail), ICloudSecretKeySyncRead::found(key));

    // A pending key is promoted only when nothing is current and the text is the same.
    CustodyFixture g;
    auto other = g.custody();
    const std::string pending = other.pendingSecretKey(custodyEmail);
    // The comparison is exact: the loose form of the same key does not count as the pending one,
    // so nothing is promoted.
    syncWait(other.keepPendingSecretKeyIfUsed(custodyLoose(pending), custodyEmail));
    EXPECT_EQ(g.secretKeys->current(custodyEmail), std::nullopt);
    syncWait(other.keepPendingSecretKeyIfUsed(pending, custodyEmail));
    EXPECT_EQ(g.secretKeys->current(custodyEmail), pending);
    const std::string newer = other.pendingSecretKey(custodyEmail);
    // The text matches the pending key this time, but a current key exists and is not replaced.
    syncWait(other.keepPendingSecretKeyIfUsed(newer, custodyEmail));
    EXPECT_EQ(g.secretKeys->current(custodyEmail), pending);
    // For a new kit the pending key comes before the current one, the opposite of heldSecretKey.
    EXPECT_EQ(other.secretKeyForNewKit(custodyEmail), newer);
}

TEST(AccountSecretKeyCustodyTest, ForgettingRemovesEverythingAndClearsTheOptOut) {
    CustodyFixture f;
    auto custody = f.custody();
    // Forgetting with nothing stored must neither throw nor leave a marker behind.
    custody.forgetSecretKey(custodyEmail);
    EXPECT_EQ(f.cloud->optOutMarker(custodyEmail), ICloudSecretKeySyncMarker::absent());
    const std::string key = custodyKeyFor(custodyEmail, 10);
    f.secretKeys->setCurrent(key, custodyEmail);
    f.secretKeys->setPending(custodyKeyFor(custodyEmail, 11), custodyEmail);
    f.putCloudRaw(key);
    f.cloud->setOptedOut(true, custodyEmail);
    // Clears current key, pending key, iCloud copy and marker together. With the marker gone, the
    // opt-out does not carry over to a key stored later for the same address.
    custody.forgetSecretKey(custodyEmail);
    EXPECT_FALSE(custody.hasSecretKey(custodyEmail));
    EXPECT_FALSE(f.cloudHasCopy());
    EXPECT_EQ(f.cloud->optOutMarker(custodyEmail), ICloudSecretKeySyncMarker::absent());
    EXPECT_EQ(custody.secretKeyForNewKit(custodyEmail), std::nullopt);
}

TEST(AccountSecretKeyCustodyTest, KeysForKitsSignInAndPasswordChangesFollowTheProfileVersion) {
    AccountKDFParams v1;
    v1.version = 1;
    AccountKDFParams v2;
    v2.version = 2;
    // The first field is the passwordless flag and the second the KDF parameters, which may be
    // absent. The lookups below take the version from there, so noParams stands for a profile
    // whose version is not known.
    const SecretKeyProfileFacts version1{false, v1}, version2{false, v2}, noParams{false, std::nullopt},
        passwordless{true, v2};
    // Two different keys for the same address, so the results below show which of them was picked.
    const std::string current = custodyKeyFor(custodyEmail, 12);
    const std::string pending = custodyKeyFor(custodyEmail, 13);

    CustodyFixture f;
    auto custody = f.custody();
    // Nothing stored.
    EXPECT_EQ(custody.kitSecretKey(passwordless, custodyEmail, current), std::nullopt);
    // Version 2 cannot do without a Secret Key, so having neither an address nor a key is an
    // error. Version 1 has no such key, and the next line expects an empty result for the same
    // input.
    EXPECT_EQ(custodyErrorOf([&] { custody.kitSecretKey(version2, std::nullopt, std::nullopt); }), CustodyCode::needed);
    EXPECT_EQ(custody.kitSecretKey(version1, std::nullopt, std::nullopt), std::nullopt);
    // With nothing stored, the key handed in is used and returned in canonical form.
    EXPECT_EQ(custody.kitSecretKey(version2, custodyEmail, custodyLoose(current)), current);
    EXPECT_EQ(custodyErrorOf([&] { custody.kitSecretKey(version2, custodyEmail, std::nullopt); }), CustodyCode::needed);
    // Without KDF parameters the key handed in is not used either: the result is empty and not an
    // error.
    EXPECT_EQ(custody.kitSecretKey(noParams, custodyEmail, current), std::nullopt);
    // An empty list means that there is nothing to try. Version 1 instead gives one entry without
    // a key, meaning sign in with the password alone; the flag in the pair tells whether the key
    // is a pending one.
    EXPECT_TRUE(custody.secretKeyCandidates(custodyEmail, version2).empty());
    const auto v1Candidates = custody.secretKeyCandidates(custodyEmail, version1);
    ASSERT_EQ(v1Candidates.size(), 1u);
    EXPECT_EQ(v1Candidates[0], std::make_pair(std::optional<std::string>(), false));
    // This has to run before the upgrade below, because a pending key in the store changes the
    // answer for version 2.
    EXPECT_EQ(custodyErrorOf([&] { custody.passwordChangeSecretKeys(version2, custodyEmail); }), CustodyCode::needed);
    // A version-1 account upgrading: a pending key is issued, and the same one again.
    const auto upgrade = custody.passwordChangeSecretKeys(version1, custodyEmail);
    EXPECT_EQ(upgrade.old, std::nullopt);
    EXPECT_TRUE(upgrade.upgrading);
    // Asking again gives the same pending key, so an upgrade that is started twice does not end up
    // with two different keys.
    EXPECT_EQ(custody.passwordChangeSecretKeys(version1, custodyEmail), upgrade);
    // The profile already says version 2 but only the pending key is held. The change still counts
    // as an upgrade: no old key, and the pending key as the new one.
    EXPECT_EQ(custody.passwordChangeSecretKeys(version2, custodyEmail),
              (PasswordChangeSecretKeys{std::nullopt, upgrade.newKey, true}));

    // Both stored.
    f.secretKeys->setCurrent(current, custodyEmail);
    f.secretKeys->setPending(pending, custodyEmail);
    // The current key goes into the kit although a pending one is stored as well.
    EXPECT_EQ(custody.kitSecretKey(version2, custodyEmail, std::nullopt), current);
    // A stored current key contradicts a version-1 profile. The calls for kits, sign-in and
    // password changes refuse with versionMismatch and do not quietly continue without the key.
    EXPECT_EQ(custodyErrorOf([&] { custody.kitSecretKey(version1, custodyEmail, std::nullopt); }),
              CustodyCode::versionMismatch);
    // The pending key is tried first and marked true, then the current key marked false. The order
    // is part of the result, since vectors compare element by element.
    EXPECT_EQ(custody.secretKeyCandidates(custodyEmail, version2),
              (std::vector<std::pair<std::optional<std::string>, bool>>{{pending, true}, {current, false}}));
    EXPECT_EQ(custodyErrorOf([&] { custody.secretKeyCandidates(custodyEmail, version1); }),
              CustodyCode::versionMismatch);
    // An ordinary password change keeps the Secret Key: old and new are both the current key, and
    // the pending one is left out.
    EXPECT_EQ(custody.passwordChangeSecretKeys(version2, custodyEmail),
              (PasswordChangeSecretKeys{current, current, false}));
    EXPECT_EQ(custodyErrorOf([&] { custody.passwordChangeSecretKeys(version1, custodyEmail); }),
              CustodyCode::versionMismatch);
}

} // namespace
} // namespace velmora
