/*
 * Tests how the account keychain turns item-call statuses into values, silent successes or
 * KeychainSeamError. One test runs SystemKeychain over an in-memory store to check real round
 * trips. Others run it over scripted item calls, where a test sets the status to answer and then
 * inspects what was passed down. The remaining tests cover the in-memory seam, the refusal to work
 * inside a test process, the error texts and the service names.
 */
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keychain/KeychainServiceNames.hpp"
#include "core/account/keychain/KeychainTestIsolation.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

// The two values differ in length as well as content, so an overwrite that kept part of the old
// value would show.
const Bytes first{1, 2, 3};
const Bytes second{4, 5};

// Item calls that answer fixed outcomes and record what they were asked.
class ScriptedKeychainItems : public KeychainItemOperations {
public:
    // Set by a test before each read. The query is ignored, so the answer stays the same whatever
    // service or account is asked for.
    KeychainCopyOutcome copyOutcome;
    OSStatus addStatus = errSec::success;
    OSStatus updateStatus = errSec::success;
    OSStatus removeStatus = errSec::success;
    std::vector<std::string> calls;
    // Copies taken during the call, so a test can inspect them after write() has returned. They
    // stay empty until the first call of their kind.
    std::optional<KeychainDictionary> lastAdd;
    std::optional<KeychainDictionary> lastUpdate;

    KeychainCopyOutcome copyMatching(const KeychainDictionary&) override {
        calls.push_back("copyMatching");
        return copyOutcome;
    }
    OSStatus add(const KeychainDictionary& item) override {
        calls.push_back("add");
        lastAdd = item;
        return addStatus;
    }
    // The query is dropped and just the changes are kept, because the tests check which attributes
    // an update may touch.
    OSStatus update(const KeychainDictionary&, const KeychainDictionary& changes) override {
        calls.push_back("update");
        lastUpdate = changes;
        return updateStatus;
    }
    OSStatus remove(const KeychainDictionary&) override {
        calls.push_back("remove");
        return removeStatus;
    }
};

// Runs the body and returns the status it failed with, or nullopt when it finished normally. Any
// other exception type passes through and fails the test instead of being mistaken for a status.
std::optional<OSStatus> failureStatus(const std::function<void()>& body) {
    try {
        body();
    } catch (const KeychainSeamError& error) {
        return error.status();
    }
    return std::nullopt;
}

TEST(AccountKeychainSeamTest, SystemKeychainOverRealItemCalls) {
    // The unqualified MemoryKeychainSeam is the platform one, found in the outer namespace. It
    // isn't account::MemoryKeychainSeam, which a later test uses directly.
    account::SystemKeychain keychain(std::make_shared<KeychainSeamItems>(std::make_shared<MemoryKeychainSeam>()));
    // A missing item reads as nullopt and doesn't throw, so callers can tell "nothing saved" from
    // a keychain failure.
    EXPECT_EQ(keychain.read("com.velmora.account", "session"), std::nullopt);
    keychain.write(first, "com.velmora.account", "session");
    // The item exists by now, so this write must replace it through the duplicate path rather than
    // fail.
    keychain.write(second, "com.velmora.account", "session");
    EXPECT_EQ(keychain.read("com.velmora.account", "session"), second);
    EXPECT_EQ(keychain.read("com.velmora.account", "device-id"), std::nullopt);
    keychain.remove("com.velmora.account", "session");
    EXPECT_EQ(keychain.read("com.velmora.account", "session"), std::nullopt);
    // Deleting a missing item succeeds silently.
    EXPECT_NO_THROW(keychain.remove("com.velmora.account", "session"));
}

TEST(AccountKeychainSeamTest, SystemKeychainMapsStatuses) {
    auto items = std::make_shared<ScriptedKeychainItems>();
    account::SystemKeychain keychain(items);

    // Found, but the result is no data.
    items->copyOutcome = {errSec::success, KeychainDictionary{}};
    // Success without bytes must not pass as an empty value or as a missing item, so it is
    // reported as a decode error. The next case has no result at all and ends the same way.
    EXPECT_EQ(failureStatus([&] { keychain.read("s", "a"); }), errSec::decode);
    items->copyOutcome = {errSec::success, std::nullopt};
    EXPECT_EQ(failureStatus([&] { keychain.read("s", "a"); }), errSec::decode);
    // A status other than these reaches the caller unchanged, so a locked keychain is not confused
    // with a missing item.
    items->copyOutcome = {errSec::interactionNotAllowed, std::nullopt};
    EXPECT_EQ(failureStatus([&] { keychain.read("s", "a"); }), errSec::interactionNotAllowed);

    // A duplicate is updated with the data only; a failed update is reported with its own status.
    items->addStatus = errSec::duplicateItem;
    items->updateStatus = errSec::param;
    EXPECT_EQ(failureStatus([&] { keychain.write(first, "s", "a"); }), errSec::param);
    ASSERT_TRUE(items->lastUpdate.has_value());
    // One entry means that the update carries the data alone and leaves the accessibility
    // attributes of the existing item as they were.
    EXPECT_EQ(items->lastUpdate->size(), 1u);
    // The protection is set when the item is added: readable while unlocked, bound to this device,
    // and not synchronised.
    EXPECT_EQ(std::get<std::string>(items->lastAdd->at(keychainAttr::accessible)),
              keychainAttr::accessibleWhenUnlockedThisDeviceOnly);
    EXPECT_FALSE(std::get<bool>(items->lastAdd->at(keychainAttr::synchronizable)));
    // updateStatus is still errSec::param, so getting missingEntitlement back shows that an update
    // is tried for duplicates and not for other add failures.
    items->addStatus = errSec::missingEntitlement;
    EXPECT_EQ(failureStatus([&] { keychain.write(first, "s", "a"); }), errSec::missingEntitlement);

    // The wanted end state, no item, already holds, so this status counts as success. The next one
    // leaves the item's state unknown and must be reported.
    items->removeStatus = errSec::itemNotFound;
    EXPECT_EQ(failureStatus([&] { keychain.remove("s", "a"); }), std::nullopt);
    items->removeStatus = errSec::interactionNotAllowed;
    EXPECT_EQ(failureStatus([&] { keychain.remove("s", "a"); }), errSec::interactionNotAllowed);
}

TEST(AccountKeychainSeamTest, ATestProcessIsRefusedWithoutTouchingTheItems) {
    auto items = std::make_shared<ScriptedKeychainItems>();
    // The second argument marks the process as a test run. The scripted statuses would all allow
    // success, so a refusal can come just from this flag.
    account::SystemKeychain keychain(items, true);
    EXPECT_EQ(failureStatus([&] { keychain.read("s", "a"); }), KeychainTestIsolation::refusedStatus);
    EXPECT_EQ(failureStatus([&] { keychain.write(first, "s", "a"); }), KeychainTestIsolation::refusedStatus);
    EXPECT_EQ(failureStatus([&] { keychain.remove("s", "a"); }), KeychainTestIsolation::refusedStatus);
    // The refusal must happen before the item calls, not after them; otherwise a test run could
    // already have changed a real keychain.
    EXPECT_TRUE(items->calls.empty());
    EXPECT_EQ(KeychainTestIsolation::refusedStatus, -25291);

    // The decision is taken from the process arguments. An empty list is accepted and means no
    // test run, and the match is case-sensitive, as "--Testing" shows.
    EXPECT_FALSE(KeychainTestIsolation::evaluate({"/usr/bin/velmora"}));
    EXPECT_FALSE(KeychainTestIsolation::evaluate({}));
    EXPECT_TRUE(KeychainTestIsolation::evaluate({"/usr/bin/velmora", "--testing"}));
    EXPECT_TRUE(KeychainTestIsolation::evaluate({"velmora", "--testing-library"}));
    EXPECT_FALSE(KeychainTestIsolation::evaluate({"velmora", "--Testing"}));
}

TEST(AccountKeychainSeamTest, MemorySeamKeepsServiceAndAccountApart) {
    account::MemoryKeychainSeam seam;
    // Both pairs join to "ABC". A store keyed by the plain concatenation would let the second
    // write overwrite the first.
    seam.write(first, "A", "BC");
    seam.write(second, "AB", "C");
    EXPECT_EQ(seam.read("A", "BC"), first);
    EXPECT_EQ(seam.read("AB", "C"), second);
    seam.write(second, "A", "BC");
    EXPECT_EQ(seam.read("A", "BC"), second);
    // Removing one pair, even twice, must leave the other pair in place.
    seam.remove("A", "BC");
    EXPECT_EQ(seam.read("A", "BC"), std::nullopt);
    EXPECT_NO_THROW(seam.remove("A", "BC"));
    EXPECT_EQ(seam.read("AB", "C"), second);
}

TEST(AccountKeychainSeamTest, ErrorTexts) {
    const KeychainSeamError locked = KeychainSeamError::unexpectedStatus(-25308);
    EXPECT_STREQ(locked.what(), "The Keychain is locked, so Velmora can't read your saved session.");
    // The suggestion is optional: this status has one, while -25300 below has a description but no
    // suggestion.
    EXPECT_EQ(locked.recoverySuggestion(), "Unlock your computer and try again.");
    EXPECT_EQ(KeychainSeamError::description(-25300),
              "Keychain error: The specified item could not be found in the keychain. (-25300)");
    EXPECT_EQ(KeychainSeamError::recoverySuggestion(-25300), std::nullopt);
    // A status without a known text falls back to the bare number, so the message still identifies
    // the failure.
    EXPECT_EQ(KeychainSeamError::description(-99999), "Keychain error -99999.");
    // Errors compare by value, so two made separately from one status are equal.
    EXPECT_EQ(KeychainSeamError::unexpectedStatus(-50), KeychainSeamError::unexpectedStatus(-50));
}

TEST(AccountKeychainSeamTest, ServiceNamesAreDistinctAndTwinsOnlyAddSelfTest) {
    using Names = KeychainServiceNames;
    const std::vector<std::string> all{Names::encryption,
                                       Names::account,
                                       Names::accountVaultKey,
                                       Names::accountVaultKeySelfTest,
                                       Names::accountVaultKeyICloud,
                                       Names::accountVaultKeyICloudSelfTest,
                                       Names::biometricVaultKey,
                                       Names::biometricVaultKeySelfTest,
                                       Names::accountSecretKey,
                                       Names::accountSecretKeyICloud};
    // The set drops duplicates, so a smaller size means that two names coincide and their items
    // would share one service.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    for (const std::string& name : all) EXPECT_TRUE(name.starts_with("com.velmora.")) << name;
    // The left side is made a std::string so that the suffix can be appended and the comparison is
    // by characters, not by pointer.
    EXPECT_EQ(std::string(Names::accountVaultKey) + ".selftest", Names::accountVaultKeySelfTest);
    EXPECT_EQ(std::string(Names::accountVaultKeyICloud) + ".selftest", Names::accountVaultKeyICloudSelfTest);
    EXPECT_EQ(std::string(Names::biometricVaultKey) + ".selftest", Names::biometricVaultKeySelfTest);
    // Written out as literals because items are looked up by service name. Renaming a constant's
    // value would leave items saved earlier under a name that is no longer read.
    EXPECT_STREQ(Names::accountVaultKey, "com.velmora.account.vault-key");
    EXPECT_STREQ(Names::accountSecretKeyICloud, "com.velmora.account.secret-key.icloud");
}

} // namespace
} // namespace velmora
