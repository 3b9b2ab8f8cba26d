/*
 * Checks how the account session and the device id are kept as keychain items: the bytes written,
 * what is read back, and what happens when an item is damaged, missing or unreachable. Most tests
 * use a memory keychain that they also read and write directly, so the stored form is checked
 * apart from the store's own reader. A scripted keychain adds failures with a chosen status and
 * counts write attempts. The last test repeats the main path against the desktop keyring and is
 * skipped where there is none.
 */
#include "core/account/identity/AccountSessionStores.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keychain/KeychainServiceNames.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/keychain/KeychainTestSupport.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velmora {
namespace {

constexpr const char* sessionAccount = KeychainAccountSessionStore::programAccount;
constexpr const char* deviceAccount = DeviceIdentity::programAccount;

Bytes storeBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string storeText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A memory seam whose calls can be made to fail with a keychain status.
class ScriptedKeychainSeam final : public account::KeychainSeam {
public:
    // While one of these three is set, every call of its kind throws that status, until the test
    // resets it.
    std::optional<std::int32_t> failReads;
    std::optional<std::int32_t> failWrites;
    std::optional<std::int32_t> failRemoves;
    // Counts attempts and not successes: it goes up before the failure check, so a write that
    // throws is counted too.
    int writes = 0;

    std::optional<Bytes> read(const std::string& service, const std::string& account) override {
        if (failReads) throw KeychainSeamError::unexpectedStatus(*failReads);
        return items_.read(service, account);
    }
    void write(const Bytes& data, const std::string& service, const std::string& account) override {
        ++writes;
        // Thrown before the memory items are touched, so a failed write leaves the old item in
        // place.
        if (failWrites) throw KeychainSeamError::unexpectedStatus(*failWrites);
        items_.write(data, service, account);
    }
    void remove(const std::string& service, const std::string& account) override {
        if (failRemoves) throw KeychainSeamError::unexpectedStatus(*failRemoves);
        items_.remove(service, account);
    }

private:
    account::MemoryKeychainSeam items_;
};

// Sets both optional members, and its half second shows whether the expiry keeps its fraction.
AccountSession fullSession() {
    return AccountSession{"access.jwt", "refresh-1", Date(60.5), "user-1", std::string("a@example.com"), true};
}

// Email and registered are absent here, which differs from registered being false.
AccountSession bareSession() { return AccountSession{"access.jwt", "refresh-1", Date(60), "user-1", {}, {}}; }

std::set<std::string> memberNames(const nlohmann::json& object) {
    std::set<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it) names.insert(it.key());
    return names;
}

// Absent members must be left out of the JSON, not written as null, while registered = false is a
// value and is written. The member sets of the three cases pin this down.
TEST(KeychainAccountSessionStore, WritesTheSessionJSONToItsItemAndReadsItBack) {
    struct Case {
        const char* name;
        AccountSession session;
        std::set<std::string> members;
    };
    const Case cases[] = {
        {"bare", bareSession(), {"accessToken", "refreshToken", "expiresAt", "userID"}},
        {"full", fullSession(), {"accessToken", "refreshToken", "expiresAt", "userID", "email", "registered"}},
        {"not registered",
         AccountSession{"a", "r", Date(0), "u", std::nullopt, false},
         {"accessToken", "refreshToken", "expiresAt", "userID", "registered"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        account::MemoryKeychainSeam keychain;
        KeychainAccountSessionStore store(KeychainServiceNames::account, sessionAccount, keychain);
        store.save(c.session);
        // Uses literal names and not the constants, so a changed constant fails here. Such a
        // change would leave sessions already stored under the old name unfound.
        const std::optional<Bytes> item = keychain.read("com.velmora.account", "session");
        ASSERT_TRUE(item.has_value());
        const std::string text = storeText(*item);
        // The JSON is compact; none of the case values holds a space, so any blank would come from
        // the formatting.
        EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << text;
        const nlohmann::json object = nlohmann::json::parse(text);
        EXPECT_EQ(memberNames(object), c.members);
        EXPECT_EQ(object["expiresAt"].get<double>(), c.session.expiresAt.timeIntervalSinceReferenceDate());
        EXPECT_EQ(object["userID"], c.session.userID);
        EXPECT_EQ(store.load(), c.session);
    }
}

TEST(KeychainAccountSessionStore, ExpiryIsSecondsSinceTheStartOf2001) {
    account::MemoryKeychainSeam keychain;
    KeychainAccountSessionStore store("svc", "acct", keychain);
    AccountSession session = bareSession();
    // 978307200 is the start of 2001 in Unix time, so a date 60 seconds later must be stored as
    // 60.
    session.expiresAt = Date::fromTimeIntervalSince1970(978307200.0 + 60.0);
    store.save(session);
    const nlohmann::json object = nlohmann::json::parse(storeText(*keychain.read("svc", "acct")));
    EXPECT_EQ(object["expiresAt"].get<double>(), 60.0);

    // A hand-written item with the members in another order, a time before 2001 and a null email.
    // All of it must load, and null reads as absent.
    keychain.write(storeBytes(R"({"userID":"u","expiresAt":-12.25,"refreshToken":"r","accessToken":"a","email":null})"),
                   "svc", "acct");
    EXPECT_EQ(store.load(), (AccountSession{"a", "r", Date(-12.25), "u", std::nullopt, std::nullopt}));
}

// The cases are a missing refresh token, an expiry as text, a key in the wrong letter case, a flag
// as text, an array, an empty item and bytes that are not UTF-8. Each must give the decoding error
// and not pass for "no session".
TEST(KeychainAccountSessionStore, ADamagedItemIsADecodingFailureAndStaysStored) {
    const char* damaged[] = {
        R"({"accessToken":"a","expiresAt":1,"userID":"u"})",
        R"({"accessToken":"a","refreshToken":"r","expiresAt":"1","userID":"u"})",
        R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"userid":"u"})",
        R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"userID":"u","registered":"yes"})",
        R"(["a","r",1,"u"])",
        "",
        "\xff\xfe",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        account::MemoryKeychainSeam keychain;
        KeychainAccountSessionStore store("svc", "acct", keychain);
        keychain.write(storeBytes(text), "svc", "acct");
        EXPECT_THROW((void)store.load(), AccountSessionDecodingError);
        // Loading must neither remove nor rewrite what it cannot read.
        EXPECT_EQ(keychain.read("svc", "acct"), storeBytes(text));
    }
}

TEST(KeychainAccountSessionStore, NoItemIsNoSessionAndClearingTwiceSucceeds) {
    account::MemoryKeychainSeam keychain;
    KeychainAccountSessionStore store("svc", "acct", keychain);
    // A neighbour under the same service, there to show that load and clear touch only their own
    // account.
    keychain.write(storeBytes("other"), "svc", "other-account");
    EXPECT_EQ(store.load(), std::nullopt);
    store.save(fullSession());
    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_NO_THROW(store.clear());
    EXPECT_EQ(keychain.read("svc", "other-account"), storeBytes("other"));
}

TEST(KeychainAccountSessionStore, KeychainFailuresReachTheCaller) {
    ScriptedKeychainSeam keychain;
    KeychainAccountSessionStore store("svc", "acct", keychain);
    store.save(fullSession());

    keychain.failReads = -25308;
    // Caught by hand and not with EXPECT_THROW, because the status has to come through unchanged
    // as well.
    try {
        (void)store.load();
        FAIL() << "the read failure was not reported";
    } catch (const KeychainSeamError& error) {
        EXPECT_EQ(error.status(), -25308);
    }
    keychain.failReads.reset();

    keychain.failWrites = -25293;
    EXPECT_THROW(store.save(bareSession()), KeychainSeamError);
    keychain.failRemoves = -25291;
    EXPECT_THROW(store.clear(), KeychainSeamError);
    keychain.failWrites.reset();
    keychain.failRemoves.reset();
    // The first session is still there, so the failed save did not remove the old item before
    // trying to write the new one.
    EXPECT_EQ(store.load(), fullSession());
}

TEST(InMemoryAccountSessionStore, HoldsReplacesAndForgetsOneSession) {
    InMemoryAccountSessionStore empty;
    EXPECT_EQ(empty.load(), std::nullopt);
    InMemoryAccountSessionStore store(fullSession());
    EXPECT_EQ(store.load(), fullSession());
    store.save(bareSession());
    EXPECT_EQ(store.load(), bareSession());
    store.clear();
    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);
}

// Digits and hyphens are not lower case, so the loop turns down only the letters a to f. The
// length check comes first and holds the text to the 36 characters of the hyphenated form.
bool isUpperCaseUUID(const std::string& text) {
    if (text.size() != 36 || !Uuid::parse(text)) return false;
    for (char letter : text) {
        if (std::islower(static_cast<unsigned char>(letter))) return false;
    }
    return true;
}

TEST(DeviceIdentity, MakesAnUpperCaseUUIDOnceAndKeepsIt) {
    account::MemoryKeychainSeam keychain;
    DeviceIdentity identity(keychain, KeychainServiceNames::account, deviceAccount);
    const std::string first = identity.deviceID();
    EXPECT_TRUE(isUpperCaseUUID(first)) << first;
    // The id is stored as its plain text, with no JSON around it.
    EXPECT_EQ(keychain.read("com.velmora.account", "device-id"), storeBytes(first));
    EXPECT_EQ(identity.deviceID(), first);
    // Nothing is cached: another identity over the same item reads the same id.
    EXPECT_EQ(DeviceIdentity(keychain, "com.velmora.account", "device-id").deviceID(), first);
}

// Any non-empty valid UTF-8 text is kept as it is, even if it is no UUID, so an existing id does
// not change. In "\xc3\x28" the second byte cannot continue the first, so the item is not text and
// is replaced.
TEST(DeviceIdentity, KeepsAnyNonEmptyTextAndReplacesWhatIsNotText) {
    struct Case {
        const char* name;
        std::string stored;
        bool kept;
    };
    const Case cases[] = {
        {"not a UUID", "my-device", true},
        {"lower-case UUID", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
        {"UTF-8 text", "Schreibtisch \xc3\xa4", true},
        {"empty", "", false},
        {"not UTF-8", "\xc3\x28", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        account::MemoryKeychainSeam keychain;
        keychain.write(storeBytes(c.stored), "svc", "device-id");
        DeviceIdentity identity(keychain, "svc", "device-id");
        const std::string id = identity.deviceID();
        if (c.kept) {
            EXPECT_EQ(id, c.stored);
        } else {
            EXPECT_TRUE(isUpperCaseUUID(id)) << id;
            // The replacement must also be stored, or the next call would make yet another id.
            EXPECT_EQ(keychain.read("svc", "device-id"), storeBytes(id));
        }
    }
}

TEST(DeviceIdentity, AFailedReadOrWriteGivesNoIdAndALaterCallMakesANewOne) {
    ScriptedKeychainSeam keychain;
    DeviceIdentity identity(keychain, "svc", "device-id");

    keychain.failReads = -25308;
    EXPECT_THROW((void)identity.deviceID(), KeychainSeamError);
    // A failed read must not count as a missing item; otherwise a new id would overwrite the one
    // that could not be read.
    EXPECT_EQ(keychain.writes, 0);
    keychain.failReads.reset();

    keychain.failWrites = -25293;
    EXPECT_THROW((void)identity.deviceID(), KeychainSeamError);
    EXPECT_THROW((void)identity.deviceID(), KeychainSeamError);
    // Each failed call made its own write attempt, and neither handed out an id that was not
    // stored.
    EXPECT_EQ(keychain.writes, 2);
    keychain.failWrites.reset();

    const std::string id = identity.deviceID();
    EXPECT_TRUE(isUpperCaseUUID(id));
    EXPECT_EQ(identity.deviceID(), id);
    // Two failed attempts and one that worked. The second successful call found the item and wrote
    // nothing.
    EXPECT_EQ(keychain.writes, 3);
}

// The session and the device id in the desktop's Secret Service, as the program keeps them.
TEST(AccountSessionSecretService, KeepsTheSessionAndTheDeviceIdInTheKeyring) {
    if (auto reason = velmora::testing::keyringUnavailableReason()) GTEST_SKIP() << *reason;
    account::SystemKeychain keychain(
        std::make_shared<KeychainSeamItems>(std::make_shared<SecretServiceKeychainSeam>()));
    // A service name made for this run keeps the test away from items the program itself has
    // stored in the same keyring.
    const std::string service = velmora::testing::uniqueTestService();
    KeychainAccountSessionStore store(service, sessionAccount, keychain);
    DeviceIdentity identity(keychain, service, deviceAccount);

    EXPECT_EQ(store.load(), std::nullopt);
    store.save(bareSession());
    // The second save must replace the first item and not add another beside it.
    store.save(fullSession());
    EXPECT_EQ(store.load(), fullSession());
    // A new store object has nothing in memory, so this value has to come from the keyring.
    EXPECT_EQ(KeychainAccountSessionStore(service, sessionAccount, keychain).load(), fullSession());

    const std::string id = identity.deviceID();
    EXPECT_TRUE(isUpperCaseUUID(id)) << id;
    EXPECT_EQ(DeviceIdentity(keychain, service, deviceAccount).deviceID(), id);

    // Valid JSON but an incomplete session, written past the store into its own item.
    keychain.write(storeBytes(R"({"accessToken":"a"})"), service, sessionAccount);
    EXPECT_THROW((void)store.load(), AccountSessionDecodingError);

    store.clear();
    store.clear();
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_EQ(identity.deviceID(), id) << "clearing the session leaves the device id";
    // The session item is already cleared; this removes the other one, so the test leaves nothing
    // behind in the user's keyring.
    keychain.remove(service, deviceAccount);
}

} // namespace
} // namespace velmora
