/*
 * Checks how a vault key is kept behind biometry: the envelope that holds it, the keychain-backed
 * store, its in-memory counterpart, and the record of which accounts were offered the setup. The
 * keychain store writes a pending item before the real entry, and a read tries the entry first and
 * the pending item second. A scripted keychain makes chosen operations fail, so the tests can stop
 * a write, read or removal at a given step and see what is left. The opt-in marker is separate
 * from the key: clearing the key leaves the marker, and removal is not confirmed until both are
 * gone.
 */
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keys/BiometricSetupOfferLedger.hpp"
#include "core/account/unavailable/BiometricVaultKeyStore.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

namespace velmora {
namespace {

using BioCode = BiometricUnlockError::Code;

// A fixed key of the bytes 0 to 31, so that the check value and the JSON text can be pinned
// exactly.
SecureBytes bioKeyBytes() {
    SecureBytes bytes(32);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

// Envelopes made here share one key and differ in their time, which is how the tests tell one
// write from another: envelopeAt(1) is the old one, envelopeAt(2) the new.
BiometricVaultKeyEnvelope envelopeAt(double storedAt) {
    SecureBytes key = bioKeyBytes();
    return {key, Date(storedAt), BiometricVaultKeyEnvelope::checkValue(key)};
}

// Returns nothing when the body finishes normally. An exception of another type is not caught, so
// it fails the test instead of passing for a missing error.
std::optional<BioCode> bioErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const BiometricUnlockError& error) {
        return error.code();
    }
    return std::nullopt;
}

TEST(BiometricVaultKeyEnvelopeTest, CheckValueIsPinnedAndBindsTheKey) {
    const SecureBytes key = bioKeyBytes();
    // Pinned because a stored envelope carries its check value and is compared with a fresh
    // calculation. A change in the calculation would make envelopes already in a keychain stop
    // matching.
    EXPECT_EQ(lowerHex(BiometricVaultKeyEnvelope::checkValue(key)),
              "2c646e6225698a53681139d4867c553a8eef51fb82dbe53c75c791a5886c8664");
    EXPECT_TRUE(envelopeAt(0).checkValueMatches());
    BiometricVaultKeyEnvelope other = envelopeAt(0);
    // Swaps in the check value of a different key and leaves the key itself alone, so the mismatch
    // can come from nothing else.
    other.check = BiometricVaultKeyEnvelope::checkValue(SecureBytes(32));
    EXPECT_FALSE(other.checkValueMatches());
}

TEST(BiometricVaultKeyEnvelopeTest, JSONFormRoundTripsAndRefusesOtherShapes) {
    // The half second shows that the stored time keeps its fraction.
    const BiometricVaultKeyEnvelope envelope = envelopeAt(787654321.5);
    const std::string json = envelope.encodedJSON();
    EXPECT_EQ(json, "{\"key\":\"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\",\"storedAt\":787654321.5,"
                    "\"check\":\"LGRuYiVpilNoETnUhnxVOo7vUfuC2+U8dceRpYhshmQ=\"}");
    const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    EXPECT_EQ(BiometricVaultKeyEnvelope::decodeJSON(bytes(json)), envelope);
    // Key order does not matter and extra keys are ignored.
    EXPECT_EQ(BiometricVaultKeyEnvelope::decodeJSON(bytes(
                  "{\"check\":\"LGRuYiVpilNoETnUhnxVOo7vUfuC2+U8dceRpYhshmQ=\",\"extra\":1,\"storedAt\":787654321.5,"
                  "\"key\":\"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\"}")),
              envelope);
    // In turn: no text, an array instead of an object, a missing time, a key that is not valid
    // base64 because it is a single character, and a time given as a string. Each yields no
    // envelope rather than an exception.
    for (const char* refused :
         {"", "[]", "{\"key\":\"AA==\",\"check\":\"AA==\"}", "{\"key\":\"A\",\"check\":\"AA==\",\"storedAt\":1}",
          "{\"key\":\"AA==\",\"check\":\"AA==\",\"storedAt\":\"1\"}"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(BiometricVaultKeyEnvelope::decodeJSON(bytes(refused)), std::nullopt);
    }
}

// A keychain for the biometric items that a test can script, per operation.
class ScriptedBiometricKeychain : public BiometricKeychainSeam {
public:
    // Keyed by service and account together, so an account's entry and its pending item sit side
    // by side under different services.
    std::map<std::pair<std::string, std::string>, Bytes> items;
    std::map<std::string, std::deque<OSStatus>> failures; // "add:<service>" and the like
    std::vector<std::string> calls;

    // Records the call, then takes the next scripted status for it; an empty queue means success.
    // With failures["copy:x"] set to {-128}, the first copy from x returns -128 and the second
    // goes through.
    OSStatus next(const std::string& key) {
        calls.push_back(key);
        auto& queue = failures[key];
        if (queue.empty()) return errSec::success;
        const OSStatus status = queue.front();
        queue.pop_front();
        return status;
    }
    OSStatus add(const std::string& service, const std::string& account, const Bytes& data,
                 const BiometricItemAccess&) override {
        // A scripted failure returns before the items are touched, so a failed add leaves nothing
        // behind. The other operations follow the same order.
        if (OSStatus s = next("add:" + service); s != errSec::success) return s;
        // An add does not overwrite, so the store has to remove an old entry before it can put a
        // new one in its place.
        if (items.contains({service, account})) return errSec::duplicateItem;
        items[{service, account}] = data;
        return errSec::success;
    }
    OSStatus presence(const std::string& service, const std::string& account) override {
        if (OSStatus s = next("presence:" + service); s != errSec::success) return s;
        return items.contains({service, account}) ? errSec::success : errSec::itemNotFound;
    }
    Copied copy(const std::string& service, const std::string& account, const std::string&) override {
        if (OSStatus s = next("copy:" + service); s != errSec::success) return {s, std::nullopt};
        const auto found = items.find({service, account});
        if (found == items.end()) return {errSec::itemNotFound, std::nullopt};
        return {errSec::success, found->second};
    }
    OSStatus remove(const std::string& service, const std::string& account) override {
        if (OSStatus s = next("remove:" + service); s != errSec::success) return s;
        // erase returns the number of items removed, so 0 becomes itemNotFound.
        return items.erase({service, account}) ? errSec::success : errSec::itemNotFound;
    }
};

// The entry's service name. The store keeps the pending item under the same name with ".pending"
// added, and the scripted failures use both names.
const std::string bioService = "com.velmora.account.biometric-vault-key";

struct BiometricStoreFixture {
    // Must stay declared above the store: members are initialised in declaration order, and the
    // store's initialiser uses this pointer.
    std::shared_ptr<ScriptedBiometricKeychain> keychain = std::make_shared<ScriptedBiometricKeychain>();
    // A store whose access control can be made, to exercise the two-phase write.
    SystemBiometricVaultKeyStore store{
        bioService, keychain, nullptr, [](std::int32_t&) {
            return std::optional<BiometricItemAccess>(BiometricItemAccess{"whenUnlockedThisDeviceOnly", true});
        }};
    // Gives the bytes the store would have written, so a test can plant an item directly in the
    // keychain.
    Bytes json(const BiometricVaultKeyEnvelope& e) {
        const std::string text = e.encodedJSON();
        return Bytes(text.begin(), text.end());
    }
};

TEST(SystemBiometricVaultKeyStoreTest, OnThisDesktopBiometryIsUnavailableAndNothingIsWritten) {
    auto items = std::make_shared<MemoryKeychainSeam>();
    // Built without an evaluator or an access control maker, unlike the fixture above, so it shows
    // the defaults on this platform.
    SystemBiometricVaultKeyStore store(
        bioService, std::make_shared<SystemBiometricKeychain>(std::make_shared<KeychainSeamItems>(items)));
    EXPECT_FALSE(store.biometryAvailable());
    EXPECT_EQ(bioErrorOf([&] { syncWait(store.verifyBiometry("unlock")); }), BioCode::unavailable);
    EXPECT_EQ(bioErrorOf([&] { store.store(envelopeAt(0), "user-1"); }), BioCode::unexpected);
    // The refused write must stop before the keychain, leaving not even a pending item.
    EXPECT_EQ(items->itemCount(), 0u);
    EXPECT_FALSE(store.hasEntry("user-1"));
    EXPECT_EQ(bioErrorOf([&] { store.retrieve("user-1", "unlock"); }), BioCode::unavailable);
    // Having nothing to remove counts as success, for clearing and for confirming alike.
    EXPECT_NO_THROW(store.clear("user-1"));
    EXPECT_NO_THROW(store.confirmRemoved("user-1"));
    // The marker needs no biometry; it works over the keychain.
    store.storeOptIn("user-1");
    // Storing the marker twice, and clearing it twice below, must both pass, so callers need not
    // check first.
    store.storeOptIn("user-1");
    EXPECT_TRUE(store.hasOptIn("user-1"));
    // No key was stored in this test, so the marker by itself is enough to make the confirmation
    // fail.
    EXPECT_EQ(bioErrorOf([&] { store.confirmRemoved("user-1"); }), BioCode::removalUnconfirmed);
    store.clearOptIn("user-1");
    store.clearOptIn("user-1");
    EXPECT_NO_THROW(store.confirmRemoved("user-1"));
}

TEST(SystemBiometricVaultKeyStoreTest, VerificationMapsTheEvaluatorsAnswer) {
    const struct {
        const char* label;
        std::function<Task<bool>(std::string)> evaluate;
        std::optional<BioCode> expected;
    } cases[] = {
        {"match", [](std::string) -> Task<bool> { co_return true; }, std::nullopt},
        {"no match", [](std::string) -> Task<bool> { co_return false; }, BioCode::unavailable},
        {"user cancel",
         [](std::string) -> Task<bool> {
             // The co_return after the throw is unreachable but needed: it makes the lambda a
             // coroutine, so the error is raised inside the task and not by the call that creates
             // it.
             throw BiometricEvaluationError(-2);
             co_return true;
         },
         BioCode::canceled},
        {"system cancel",
         [](std::string) -> Task<bool> {
             throw BiometricEvaluationError(-4);
             co_return true;
         },
         BioCode::canceled},
        {"app cancel",
         [](std::string) -> Task<bool> {
             throw BiometricEvaluationError(-9);
             co_return true;
         },
         BioCode::canceled},
        {"lockout",
         [](std::string) -> Task<bool> {
             // A lockout is reported as unavailable, not canceled, because the person did not
             // dismiss the prompt.
             throw BiometricEvaluationError(-8);
             co_return true;
         },
         BioCode::unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SystemBiometricVaultKeyStore store(bioService, std::make_shared<ScriptedBiometricKeychain>(), c.evaluate);
        EXPECT_EQ(bioErrorOf([&] { syncWait(store.verifyBiometry("prompt")); }), c.expected);
    }
}

TEST(SystemBiometricVaultKeyStoreTest, ACompleteWriteLeavesOnlyTheEntry) {
    BiometricStoreFixture f;
    f.store.store(envelopeAt(10), "user-1");
    EXPECT_TRUE(f.keychain->items.contains({bioService, "user-1"}));
    // The pending item is removed once the entry is in place, so a finished write leaves one copy
    // of the key.
    EXPECT_FALSE(f.keychain->items.contains({bioService + ".pending", "user-1"}));
    EXPECT_TRUE(f.store.hasEntry("user-1"));
    EXPECT_EQ(f.store.retrieve("user-1", "unlock"), envelopeAt(10));

    // A second write replaces the envelope.
    f.store.store(envelopeAt(20), "user-1");
    EXPECT_EQ(f.store.retrieve("user-1", "unlock"), envelopeAt(20));
}

TEST(SystemBiometricVaultKeyStoreTest, AWriteThatStopsPartWayStillUnlocksFromThePendingEntry) {
    BiometricStoreFixture f;
    // Fails the add of the real entry alone; the pending item has its own service name and is
    // written normally. The store reports the error, yet the key can still be read from the
    // pending item.
    f.keychain->failures["add:" + bioService] = {-34018};
    EXPECT_EQ(bioErrorOf([&] { f.store.store(envelopeAt(30), "user-1"); }), BioCode::unexpected);
    EXPECT_TRUE(f.store.hasEntry("user-1"));
    EXPECT_EQ(f.store.retrieve("user-1", "unlock"), envelopeAt(30));

    // A failing pending write changes nothing.
    BiometricStoreFixture g;
    g.store.store(envelopeAt(1), "user-1");
    // Set after the first write, so it hits the second one. The old envelope survives because the
    // pending item is written before the old entry is touched; removing the entry first would lose
    // the key here.
    g.keychain->failures["add:" + bioService + ".pending"] = {-25308};
    EXPECT_EQ(bioErrorOf([&] { g.store.store(envelopeAt(2), "user-1"); }), BioCode::unexpected);
    EXPECT_EQ(g.store.retrieve("user-1", "unlock"), envelopeAt(1));
}

TEST(SystemBiometricVaultKeyStoreTest, RetrieveFallsBackOnlyForAMissingOrUnreadableEntry) {
    BiometricStoreFixture f;
    // The entry is present but cannot be decoded, which is treated like a missing one, so the read
    // moves on to the pending item.
    f.keychain->items[{bioService, "user-1"}] = Bytes{'n', 'o', 't', ' ', 'j', 's', 'o', 'n'};
    f.keychain->items[{bioService + ".pending", "user-1"}] = f.json(envelopeAt(40));
    EXPECT_EQ(f.store.retrieve("user-1", "unlock"), envelopeAt(40));

    // The pending item from above is still there and readable, so a fallback would succeed. These
    // statuses must be passed on instead.
    const struct {
        const char* label;
        OSStatus entryStatus;
        BioCode expected;
    } cases[] = {
        {"cancelled sheet", -128, BioCode::canceled},
        {"unexpected status", -25308, BioCode::unexpected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        f.keychain->failures["copy:" + bioService] = {c.entryStatus};
        f.keychain->calls.clear();
        EXPECT_EQ(bioErrorOf([&] { f.store.retrieve("user-1", "unlock"); }), c.expected);
        // Exactly one copy call shows that the pending item was not tried, so a cancelled sheet is
        // not followed by another read.
        EXPECT_EQ(f.keychain->calls, std::vector<std::string>{"copy:" + bioService});
    }
    // Neither entry: the pending entry's error.
    BiometricStoreFixture empty;
    EXPECT_EQ(bioErrorOf([&] { empty.store.retrieve("user-1", "unlock"); }), BioCode::unavailable);
}

TEST(SystemBiometricVaultKeyStoreTest, ClearKeepsTheMarkerAndReportsTheFirstFailure) {
    BiometricStoreFixture f;
    f.store.store(envelopeAt(1), "user-1");
    f.store.storeOptIn("user-1");
    f.store.clear("user-1");
    EXPECT_FALSE(f.store.hasEntry("user-1"));
    EXPECT_TRUE(f.store.hasOptIn("user-1"));
    // The key is gone at this point and the marker alone holds the confirmation back.
    EXPECT_EQ(bioErrorOf([&] { f.store.confirmRemoved("user-1"); }), BioCode::removalUnconfirmed);

    // Different statuses for the two removals show which one is reported. Nothing is stored any
    // more, but a scripted status is returned before the items are looked at.
    f.keychain->failures["remove:" + bioService] = {-25308};
    f.keychain->failures["remove:" + bioService + ".pending"] = {-25293};
    f.keychain->calls.clear();
    // Catches the error itself because bioErrorOf keeps just the code. Both failures have the code
    // unexpected, and the status is what tells them apart.
    try {
        f.store.clear("user-1");
        ADD_FAILURE() << "clear should fail";
    } catch (const BiometricUnlockError& error) {
        EXPECT_EQ(error, BiometricUnlockError::unexpected(-25308));
    }
    // Two calls show that clear goes on to the pending item after the entry's removal fails,
    // rather than leaving that copy of the key untried.
    EXPECT_EQ(f.keychain->calls.size(), 2u);
}

TEST(InMemoryBiometricVaultKeyStoreTest, ControlsFailOnceAndVerificationRunsTheHook) {
    InMemoryBiometricVaultKeyStore store;
    store.store(envelopeAt(5), "user-1");
    // The failure is used up by one call, so the next retrieve finds the envelope intact.
    store.failNextRetrieve(BiometricUnlockError::expired());
    EXPECT_EQ(bioErrorOf([&] { store.retrieve("user-1", "p"); }), BioCode::expired);
    EXPECT_EQ(store.retrieve("user-1", "p"), envelopeAt(5));

    store.failNextStore(BiometricUnlockError::unexpected(-1));
    EXPECT_EQ(bioErrorOf([&] { store.store(envelopeAt(6), "user-1"); }), BioCode::unexpected);
    // A failed store must leave the earlier envelope, as the keychain store does when its pending
    // write fails.
    EXPECT_EQ(store.retrieve("user-1", "p"), envelopeAt(5));

    bool hookRan = false;
    store.setOnVerify([&]() -> Task<void> {
        hookRan = true;
        co_return;
    });
    store.failNextVerify(BiometricUnlockError::canceled());
    EXPECT_EQ(bioErrorOf([&] { syncWait(store.verifyBiometry("first")); }), BioCode::canceled);
    // The hook runs even when the verification is set to fail, so a test can act while the prompt
    // would be showing.
    EXPECT_TRUE(hookRan);
    EXPECT_NO_THROW(syncWait(store.verifyBiometry("second")));
    store.setBiometryAvailable(false);
    EXPECT_EQ(bioErrorOf([&] { syncWait(store.verifyBiometry("third")); }), BioCode::unavailable);
    // Prompts are recorded for the canceled and unavailable attempts too, in the order they were
    // made.
    EXPECT_EQ(store.verifyPrompts(), (std::vector<std::string>{"first", "second", "third"}));

    store.storeOptIn("user-1");
    store.clear("user-1");
    // Matches the keychain store: clear leaves the marker, and removal is confirmed after
    // clearOptIn.
    EXPECT_TRUE(store.hasOptIn("user-1"));
    EXPECT_EQ(bioErrorOf([&] { store.confirmRemoved("user-1"); }), BioCode::removalUnconfirmed);
    store.clearOptIn("user-1");
    EXPECT_NO_THROW(store.confirmRemoved("user-1"));
}

TEST(BiometricSetupOfferLedgerTest, FingerprintsAndRecordsEachAccountOnce) {
    EXPECT_EQ(BiometricSetupOfferLedger::fingerprint("abc"), "ba7816bf8f01cfea414140de5dae2223");
    // Account IDs differing only in case count as different accounts, so the ID must not be
    // lower-cased before it is fingerprinted.
    EXPECT_NE(BiometricSetupOfferLedger::fingerprint("User-A"), BiometricSetupOfferLedger::fingerprint("user-a"));

    auto defaults = UserDefaults::makeInMemory();
    BiometricSetupOfferLedger ledger(*defaults);
    EXPECT_FALSE(ledger.wasOffered("user-a"));
    ledger.recordOffered("user-a");
    ledger.recordOffered("user-a");
    EXPECT_TRUE(ledger.wasOffered("user-a"));
    EXPECT_FALSE(ledger.wasOffered("User-A"));
    // The list holds one item after two recordings, and that item is a fingerprint, so the account
    // ID itself is not written to the defaults.
    EXPECT_EQ(defaults->stringArrayForKey("biometricUnlockSetupOfferedAccounts"),
              std::vector<std::string>{"fc95297aa4f56781f0decb7d4bf59b14"});
    ledger.clearAll();
    EXPECT_FALSE(ledger.wasOffered("user-a"));
    // Clearing removes the key altogether instead of leaving an empty list.
    EXPECT_FALSE(defaults->objectForKey("biometricUnlockSetupOfferedAccounts").has_value());

    // A value of the wrong type reads as nobody having been offered, and the next recording
    // replaces it.
    defaults->set("biometricUnlockSetupOfferedAccounts", "not a list");
    EXPECT_FALSE(ledger.wasOffered("user-a"));
    ledger.recordOffered("user-a");
    EXPECT_TRUE(ledger.wasOffered("user-a"));
}

TEST(BiometricSetupOfferLedgerTest, PolicyOffersOnlyWhenAvailableAndNeitherOptedInNorOffered) {
    // Counts through the eight combinations of three flags, one bit each. Bits 1 means available
    // and nothing else, the one case that offers; bits 3 adds the opt-in and bits 5 an earlier
    // offer, and both refuse.
    for (int bits = 0; bits < 8; ++bits) {
        const bool available = bits & 1, optedIn = bits & 2, offered = bits & 4;
        EXPECT_EQ(BiometricSetupOfferPolicy::shouldOffer(available, optedIn, offered),
                  available && !optedIn && !offered)
            << bits;
    }
}

} // namespace
} // namespace velmora
