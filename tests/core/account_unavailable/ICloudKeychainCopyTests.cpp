/*
 * Checks when the synced keychain may be used, and how the secret key and the vault key are copied
 * into it. The availability tests feed policy records and hooks in and compare the resulting
 * verdict, where an administrator's ban outranks the other outcomes. The storage tests run against
 * an in-memory keychain seam: a test writes through the class it checks, then reads the seam
 * directly, or plants raw items and injected failures there, to see what a load makes of them. The
 * policy hooks are process-wide state, so the test that installs them must clear them again.
 */
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/unavailable/ICloudKeychainAvailability.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "core/account/unavailable/ICloudVaultKeyBackup.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>

namespace velmora {
namespace {

using CloudAvailability = ICloudKeychainAvailability;

const std::string cloudEmail = "alice@example.com";

// The random source returns the seed repeated n times, so the same address and seed give the same
// key on each call. The address goes into the key as well: a key made for another address with the
// same seed is refused by store below.
std::string cloudKeyFor(const std::string& address, std::uint8_t seed) {
    return AccountSecretKey::generate(address, [seed](std::size_t n) { return Bytes(n, seed); });
}

// A fixed 32-byte key holding 0 to 31, so that separate calls compare equal and a loaded key can
// be checked against a fresh one.
SymmetricKey cloudVaultKey() {
    Bytes bytes(32);
    std::iota(bytes.begin(), bytes.end(), 0);
    return SymmetricKey(bytes);
}

// Leaves the process-wide hooks as it found them (empty).
struct PolicyHooksReset {
    // Runs on each way out of the test, including an early return from a fatal assertion. A hook
    // left installed would decide the policy for later tests in the same process.
    ~PolicyHooksReset() {
        AccountICloudKeychainPolicyRegistry::setIsAllowedByAdminPolicy(nullptr);
        AccountICloudKeychainPolicyRegistry::setHasSignedApplicationIdentifier(nullptr);
        AccountICloudKeychainPolicyRegistry::setOnPolicyDisabled(nullptr);
    }
};

TEST(ICloudKeychainAvailabilityTest, EvaluateTakesTheFirstRuleThatApplies) {
    using E = SystemICloudKeychainAvailability;
    // The first argument, when it holds a value, settles the policy question: false forbids
    // although the second argument allows.
    EXPECT_EQ(E::evaluate(false, true, true), CloudAvailability::disabledByAdmin());
    // With no first value the second argument decides, so false there forbids.
    EXPECT_EQ(E::evaluate(std::nullopt, false, true), CloudAvailability::disabledByAdmin());
    EXPECT_EQ(E::evaluate(true, true, true), CloudAvailability::available());
    // The third argument counts only once the policy allows; false then gives missingEntitlement.
    EXPECT_EQ(E::evaluate(std::nullopt, true, false), CloudAvailability::missingEntitlement());
}

TEST(ICloudKeychainAvailabilityTest, AdministratorPolicyRecords) {
    const auto text = [](const char* json) { return std::optional<DefaultsValue>(DefaultsValue(json)); };
    // Holds the same JSON characters as raw bytes, to show that both stored forms are decoded.
    const auto data = [](const std::string& json) {
        return std::optional<DefaultsValue>(DefaultsValue(Bytes(json.begin(), json.end())));
    };
    const std::optional<DefaultsValue> none;
    const char* forbids = R"({"isEnabled":true,"allowICloudKeychain":false})";
    // Each row gives the two records and the expected answer. A managed record is used in place of
    // the local one unless it sets allowMDMOverrides to false. So a managed isEnabled of false
    // lifts a local ban, but with allowMDMOverrides false the local ban stands. A ban counts only
    // in a record whose isEnabled is true, and a record that cannot be parsed counts as absent,
    // which allows.
    const struct {
        const char* label;
        std::optional<DefaultsValue> managed;
        std::optional<DefaultsValue> local;
        bool allowed;
    } cases[] = {
        {"no records", none, none, true},
        {"local record forbids", none, text(forbids), false},
        {"local record without isEnabled", none, text(R"({"allowICloudKeychain":false})"), true},
        {"record as data decodes like text", none, data(forbids), false},
        {"malformed JSON is no record", none, text("{not json"), true},
        {"cloud sync off forbids too", none, text(R"({"isEnabled":true,"allowCloudSync":false})"), false},
        {"managed record wins when overrides are absent", text(R"({"isEnabled":false})"), text(forbids), true},
        {"managed record without overrides is ignored", text(R"({"isEnabled":false,"allowMDMOverrides":false})"),
         text(forbids), false},
        {"managed record forbids", text(forbids), none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SystemICloudKeychainAvailability::adminPolicyAllows(c.managed, c.local), c.allowed);
    }
}

TEST(ICloudKeychainAvailabilityTest, LiveAnswersUnavailableHereUnlessTheAdministratorForbidsIt) {
    PolicyHooksReset reset;
    auto defaults = UserDefaults::makeInMemory();
    SystemICloudKeychainAvailability::Sources sources{defaults.get(), nullptr};
    // Neither a hook nor a record exists yet, so nothing forbids and the answer is unavailable,
    // not disabledByAdmin.
    EXPECT_EQ(syncWait(SystemICloudKeychainAvailability::live(sources)), CloudAvailability::unavailable());

    defaults->set("enterpriseAdminPolicy", R"({"isEnabled":true,"allowICloudKeychain":false})");
    EXPECT_EQ(syncWait(SystemICloudKeychainAvailability::live(sources)), CloudAvailability::disabledByAdmin());

    // An installed hook replaces the stored records.
    AccountICloudKeychainPolicyRegistry::setIsAllowedByAdminPolicy([]() -> Task<bool> { co_return true; });
    // The forbidding record is still stored here, so this answer shows that the hook's true
    // overrides it.
    EXPECT_EQ(syncWait(SystemICloudKeychainAvailability::live(sources)), CloudAvailability::unavailable());
    AccountICloudKeychainPolicyRegistry::setIsAllowedByAdminPolicy([]() -> Task<bool> { co_return false; });
    // With the record gone, the ban expected next can come only from the hook.
    defaults->removeObject("enterpriseAdminPolicy");
    EXPECT_EQ(syncWait(SystemICloudKeychainAvailability::live(sources)), CloudAvailability::disabledByAdmin());
}

// The prefix may be a string or the element of an array, is trimmed of surrounding whitespace, and
// brings its own dot. A missing value, an empty array or an unexpanded build variable gives the
// bare group name instead of a broken prefix.
TEST(ICloudKeychainAvailabilityTest, AccessGroupResolution) {
    const std::optional<DefaultsValue> none;
    EXPECT_EQ(resolvedICloudAccessGroup(none), "com.velmora.app");
    EXPECT_EQ(resolvedICloudAccessGroup(DefaultsValue(" H7XK2M9PLW.\n")), "H7XK2M9PLW.com.velmora.app");
    EXPECT_EQ(resolvedICloudAccessGroup(DefaultsValue(DefaultsValue::Array{DefaultsValue("ABC.")})),
              "ABC.com.velmora.app");
    EXPECT_EQ(resolvedICloudAccessGroup(DefaultsValue("$(AppIdentifierPrefix)")), "com.velmora.app");
    EXPECT_EQ(resolvedICloudAccessGroup(DefaultsValue(DefaultsValue::Array{})), "com.velmora.app");
}

// The seam is shared with the system implementation so that tests can look behind it. It must stay
// declared before system, whose initializer uses it, because members are initialized in
// declaration order. The memory implementation has no link to the seam.
struct SecretKeySyncFixture {
    std::shared_ptr<MemoryKeychainSeam> seam = std::make_shared<MemoryKeychainSeam>();
    SystemICloudSecretKeySync system{std::make_shared<KeychainSeamItems>(seam)};
    MemoryICloudSecretKeySync memory;
};

TEST(ICloudSecretKeySyncTest, BothImplementationsKeepOnlyCanonicalKeysOfTheAddress) {
    SecretKeySyncFixture f;
    const std::string key = cloudKeyFor(cloudEmail, 1);
    std::string loose = key;
    // Without its hyphens the key is still valid input, but no longer in canonical form.
    std::erase(loose, '-');
    for (ICloudSecretKeySync* sync :
         {static_cast<ICloudSecretKeySync*>(&f.system), static_cast<ICloudSecretKeySync*>(&f.memory)}) {
        EXPECT_EQ(sync->load(cloudEmail), ICloudSecretKeySyncRead::absent());
        // The seed is the same as in key, so only the address can cause the refusal.
        EXPECT_EQ(sync->store(cloudKeyFor("bob@example.com", 1), cloudEmail), ICloudSecretKeySyncWrite::failed(-50));
        EXPECT_EQ(sync->store(key, ""), ICloudSecretKeySyncWrite::failed(-50));
        // The two refused writes must leave nothing behind.
        EXPECT_EQ(sync->load(cloudEmail), ICloudSecretKeySyncRead::absent());
        // Written canonical, found under the address however it is written.
        EXPECT_EQ(sync->store(loose, "  Alice@Example.com\n"), ICloudSecretKeySyncWrite::saved());
        // The load returns the hyphenated key, although the hyphenless one was stored under a
        // differently written address.
        EXPECT_EQ(sync->load(cloudEmail), ICloudSecretKeySyncRead::found(key));
        const std::string replacement = cloudKeyFor(cloudEmail, 2);
        // A second store replaces the copy under the same address instead of failing as a
        // duplicate.
        EXPECT_EQ(sync->store(replacement, cloudEmail), ICloudSecretKeySyncWrite::saved());
        EXPECT_EQ(sync->load(cloudEmail), ICloudSecretKeySyncRead::found(replacement));
        EXPECT_EQ(sync->remove(cloudEmail), 0);
        // remove returns the keychain status itself, so a second removal reports item not found.
        EXPECT_EQ(sync->remove(cloudEmail), -25300);
        // A blank address is reported as not found here, whereas store answers an empty one with
        // -50.
        EXPECT_EQ(sync->remove(" "), -25300);
    }
    // Of the four store calls on this object, the two refused ones are not counted as attempts.
    EXPECT_EQ(f.memory.storeAttemptCount(), 2);
}

TEST(ICloudSecretKeySyncTest, OptOutMarkerTravelsAsASeparateItem) {
    SecretKeySyncFixture f;
    for (ICloudSecretKeySync* sync :
         {static_cast<ICloudSecretKeySync*>(&f.system), static_cast<ICloudSecretKeySync*>(&f.memory)}) {
        // Clearing a marker that was never set succeeds, and so does setting one twice below, so
        // callers need not check first.
        EXPECT_EQ(sync->setOptedOut(false, cloudEmail), 0);
        EXPECT_EQ(sync->optOutMarker(cloudEmail), ICloudSecretKeySyncMarker::absent());
        EXPECT_EQ(sync->setOptedOut(true, cloudEmail), 0);
        EXPECT_EQ(sync->setOptedOut(true, cloudEmail), 0);
        EXPECT_EQ(sync->optOutMarker("ALICE@example.com"), ICloudSecretKeySyncMarker::present());
        EXPECT_EQ(sync->setOptedOut(false, cloudEmail), 0);
        EXPECT_EQ(sync->optOutMarker(cloudEmail), ICloudSecretKeySyncMarker::absent());
        EXPECT_EQ(sync->setOptedOut(true, ""), -50);
    }
    // The system items: synchronisable, in the access group, named by the salt.
    f.system.setOptedOut(true, cloudEmail);
    // The loop ended with the marker cleared, so it had to be set again before its attributes can
    // be read.
    auto marker =
        f.seam->attributes({"com.velmora.account.secret-key.icloud", ICloudSecretKeySync::markerAccount(cloudEmail),
                            KeychainHome::dataProtection, false});
    ASSERT_TRUE(marker.item.has_value());
    EXPECT_TRUE(marker.item->synchronizable);
    EXPECT_EQ(marker.item->accessGroup, "com.velmora.app");
    // The name is written out instead of computed, so a change in its derivation fails here.
    // Markers already stored under the old name would no longer be found.
    EXPECT_EQ(ICloudSecretKeySync::markerAccount(cloudEmail),
              "ff8d9819fc0e12bf0d24892e45987e249a28dce836a85cad60e28eaaa8c6d976#off");

    // The marker exists at this point. A failed lookup must come back as unreadable with its
    // status, because absent would look like a user who never opted out. The marker is looked up
    // through attributes, while the key load further down uses read.
    f.seam->failNext(MemoryKeychainSeam::Operation::attributes, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(f.system.optOutMarker(cloudEmail), ICloudSecretKeySyncMarker::unreadable(-25308));
}

TEST(ICloudSecretKeySyncTest, CopiesThatCannotBeTrustedAreMalformedAndKept) {
    SecretKeySyncFixture f;
    // A well-formed key, but made for another address, so only the check against the address can
    // reject it.
    const Bytes foreign = [] {
        auto k = cloudKeyFor("bob@example.com", 3);
        return Bytes(k.begin(), k.end());
    }();
    for (const Bytes& raw : {foreign, Bytes{0xff, 0xfe}}) {
        // Seeding puts the bytes in place without the checks that store makes.
        f.memory.seedRaw(raw, cloudEmail);
        EXPECT_EQ(f.memory.load(cloudEmail), ICloudSecretKeySyncRead::malformed());
        // Loading a malformed copy neither deletes nor rewrites it.
        EXPECT_EQ(f.memory.rawStoredData(cloudEmail), raw);

        KeychainItem item;
        item.query = {"com.velmora.account.secret-key.icloud", ICloudSecretKeySync::accountName(cloudEmail),
                      KeychainHome::dataProtection, false};
        item.synchronizable = true;
        item.accessGroup = "com.velmora.app";
        item.data = raw;
        // The second pass finds the item of the first one under the same query, so it is cleared
        // before the add. On the first pass there is nothing to remove, and the result is ignored.
        f.seam->remove(item.query);
        ASSERT_EQ(f.seam->add(item), KeychainStatus::success);
        EXPECT_EQ(f.system.load(cloudEmail), ICloudSecretKeySyncRead::malformed());
        EXPECT_EQ(f.seam->read(item.query).item->data, raw);
    }
    // A keychain error is reported as unreadable with its status, apart from malformed, which
    // speaks of the content.
    f.seam->failNext(MemoryKeychainSeam::Operation::read, KeychainStatus::missingEntitlement);
    EXPECT_EQ(f.system.load(cloudEmail), ICloudSecretKeySyncRead::unreadable(-34018));
}

TEST(ICloudVaultKeyBackupTest, StoresTheBoundPayloadAndRefusesForeignOrDamagedCopies) {
    auto seam = std::make_shared<MemoryKeychainSeam>();
    SystemICloudVaultKeyBackup backup(std::make_shared<KeychainSeamItems>(seam));
    EXPECT_EQ(backup.serviceName(), "com.velmora.account.vault-key.icloud");
    // The key's size differs from the 32 bytes that are accepted below.
    EXPECT_EQ(backup.store(SymmetricKey::random(128), "user-a"), ICloudVaultKeyBackupWrite::failed(-50));
    EXPECT_EQ(backup.store(cloudVaultKey(), ""), ICloudVaultKeyBackupWrite::failed(-50));
    EXPECT_EQ(seam->itemCount(), 0u);

    EXPECT_EQ(backup.store(cloudVaultKey(), "user-a"), ICloudVaultKeyBackupWrite::saved());
    EXPECT_EQ(backup.load("user-a"), PersistedVaultKeyRead::found(cloudVaultKey()));
    EXPECT_EQ(backup.load("user-b"), PersistedVaultKeyRead::absent());

    const KeychainQuery atA{"com.velmora.account.vault-key.icloud", "user-a", KeychainHome::dataProtection, false};
    const Bytes stored = seam->read(atA).item->data;
    // Replaces an item with raw bytes, bypassing the encoding done by store. The assertion returns
    // only from the lambda, so a failed add is recorded but the test goes on.
    const auto put = [&](const std::string& account, const Bytes& data) {
        KeychainItem item;
        item.query = {"com.velmora.account.vault-key.icloud", account, KeychainHome::dataProtection, false};
        item.data = data;
        seam->remove(item.query);
        ASSERT_EQ(seam->add(item), KeychainStatus::success);
    };
    // A's payload filed under B: another account, refused and left in place.
    put("user-b", stored);
    // The payload carries the account it was made for, which is how a copy filed under the wrong
    // name is told apart from a damaged one.
    EXPECT_EQ(backup.load("user-b"), PersistedVaultKeyRead::unreadable(
                                         PersistedVaultKeyFault::of(PersistedVaultKeyFault::Kind::accountMismatch)));
    EXPECT_TRUE(seam->read({"com.velmora.account.vault-key.icloud", "user-b", KeychainHome::dataProtection, false})
                    .item.has_value());
    Bytes altered = stored;
    // One flipped bit is enough to make the payload malformed.
    altered[12] ^= 0x40;
    put("user-a", altered);
    EXPECT_EQ(backup.load("user-a"),
              PersistedVaultKeyRead::unreadable(PersistedVaultKeyFault::of(PersistedVaultKeyFault::Kind::malformed)));
    // This computer's copy is not a backup copy.
    const auto thisComputer =
        *PersistedVaultKeyPayload::encode(cloudVaultKey(), "user-a", PersistedVaultKeyPayload::Domain::thisMac);
    // Key and account are the right ones and only the domain differs, so the refusal rests on the
    // domain alone.
    put("user-a", Bytes(thisComputer.begin(), thisComputer.end()));
    EXPECT_EQ(backup.load("user-a"),
              PersistedVaultKeyRead::unreadable(PersistedVaultKeyFault::of(PersistedVaultKeyFault::Kind::malformed)));

    // The item still holds the refused payload, so removal does not depend on being able to decode
    // it.
    EXPECT_EQ(backup.remove("user-a"), 0);
    EXPECT_EQ(backup.remove("user-a"), -25300);
}

TEST(ICloudVaultKeyBackupTest, OptOutMarkerAndTheSelfTestNamespace) {
    auto seam = std::make_shared<MemoryKeychainSeam>();
    auto items = std::make_shared<KeychainSeamItems>(seam);
    // Both backups in this test share one set of items, so only the namespace can keep them apart.
    SystemICloudVaultKeyBackup selfTest(items, AccountVaultKeyNamespace::selfTest);
    EXPECT_EQ(selfTest.setOptedOut(false, "user-a"), 0);
    EXPECT_EQ(selfTest.setOptedOut(true, "user-a"), 0);
    EXPECT_EQ(selfTest.setOptedOut(true, "user-a"), 0);
    EXPECT_EQ(selfTest.optOutMarker("user-a"), ICloudVaultKeyBackupMarker::present());
    // The marker is present and the store still succeeds: store does not consult it.
    EXPECT_EQ(selfTest.store(cloudVaultKey(), "user-a"), ICloudVaultKeyBackupWrite::saved());
    // One marker and one key; setting the marker twice added no second item.
    EXPECT_EQ(seam->itemCount(), 2u);
    // Nothing of it under the real service.
    SystemICloudVaultKeyBackup real(items);
    EXPECT_EQ(real.load("user-a"), PersistedVaultKeyRead::absent());
    EXPECT_EQ(real.optOutMarker("user-a"), ICloudVaultKeyBackupMarker::absent());
    EXPECT_FALSE(ICloudKeyBackupCapability::isEnabled);
}

} // namespace
} // namespace velmora
