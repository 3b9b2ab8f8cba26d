/*
 * Runs the Vault Key self-test over an in-memory keyring and compares the whole report with
 * expected lines. Calls pass from the self-test through NonInteractiveKeychainItems and a lockable
 * seam to the memory keyring, which tests also reach directly to plant and count items. cleanRun
 * gives the baseline report; other cases insert a line, flip one or replace a step in it by index,
 * so its order matters to them. Faults are injected by swapping the store in the live parts for a
 * MisbehavingStore. The last two tests cover the operation log and the rule against prompting on
 * their own.
 */
#include "app/selftest/NonInteractiveKeychainItems.hpp"
#include "app/selftest/VaultKeySelfTest.hpp"
#include "core/account/keychain/KeychainServiceNames.hpp"

#include "tests/app/selftest_keys/SelfTestKeysSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::holdsItem;
using testing::LockableSeam;
using testing::putItem;
using Line = VaultKeySelfTest::Line;

const auto dataProtectionHome = KeychainHome::dataProtection;

// Both wrapping keys read as absent because no fixture plants them; just the counts vary between
// cases.
std::string untouched(const std::string& counts) {
    return "The master key's wrapping key, the account's wrapping key and the account's own Vault Key items are "
           "untouched (master wrap absent, account wrap absent, " +
           counts + ")";
}

// The lines of a clean run on a computer without a hardware key store or a synchronised keychain.
std::vector<Line> cleanRun(const std::string& counts = "0 account copies, 0 synchronised keyring items") {
    // Tests address these lines by index: 3 is the refusal of another account's copy, 4 the
    // replacement in place, 9 the skipped backup steps and 11 the untouched comparison. A line
    // inserted here shifts those numbers in the tests below.
    return {
        Line::note("No hardware key store on this computer — testing the keyring-only path"),
        Line::check(true, "Keyring-only storage is used only where the computer reports no hardware key store"),
        Line::check(true, "Stored Vault Key copy reads back and opens to the same key"),
        Line::check(true, "A copy filed under another account id is refused (inner id checked)"),
        Line::check(true, "A second key replaced the copy in place (updated with no prompt, nothing deleted)"),
        Line::check(true, "The replacement reads back"),
        Line::check(true, "Listing the self-test service finds exactly the self-test item"),
        Line::check(true, "The self-test item was deleted (the first delete reached it: deleted, not absent)"),
        Line::check(true, "The listing is empty after the delete"),
        Line::skipped("the synchronised-keyring backup steps (this computer has no synchronised keyring)"),
        Line::check(true, "Nothing is left under the self-test names after the run"),
        Line::check(true, untouched(counts)),
    };
}

// Members initialise in declaration order and each wraps the one before it, so memory must stay
// first and items last. Writing through memory skips the lock and the no-prompt layer, which is
// how a test plants items as if another program had left them.
struct VaultKeyFixture {
    std::shared_ptr<MemoryKeychainSeam> memory = std::make_shared<MemoryKeychainSeam>();
    std::shared_ptr<LockableSeam> seam = std::make_shared<LockableSeam>(memory);
    std::shared_ptr<KeychainItemOperations> items =
        std::make_shared<NonInteractiveKeychainItems>(std::make_shared<KeychainSeamItems>(seam));

    // Returns the parts of a live self-test so that a test can replace one of them and keep the
    // others as they are.
    VaultKeySelfTest::Parts liveParts() { return VaultKeySelfTest::live(items).parts(); }
};

// A stored-copy store that misbehaves in one way over the real one.
class MisbehavingStore final : public PersistedVaultKeyStoring {
public:
    // Each fault is chosen to trip one check while the other lines of the report still pass.
    enum class Fault {
        replacesByDeleteAndAdd,
        deletesBesideUpdating,
        loadsAnyAccount,
        refusesOtherAccountAsMalformed,
        touchesRealCopy,
    };

    MisbehavingStore(std::shared_ptr<PersistedVaultKeyStoring> inner, Fault fault,
                     std::shared_ptr<MemoryKeychainSeam> memory)
        : inner_(std::move(inner)), fault_(fault), memory_(std::move(memory)) {}

    PersistedVaultKeyWrite store(const SymmetricKey& key, const std::string& userID) override {
        // Deletes only when something is already stored, so the first store behaves normally and
        // the second becomes a delete and an add. The new key still reads back afterwards, so
        // comparing keys alone would not show the difference.
        if (fault_ == Fault::replacesByDeleteAndAdd &&
            inner_->load(userID).kind != PersistedVaultKeyRead::Kind::absent) {
            (void)inner_->remove(userID);
        }
        // Here the real copy is still updated in place; the extra delete aims at a different
        // account name and its result is dropped. It shows that the check wants no delete at all,
        // not merely an update.
        if (fault_ == Fault::deletesBesideUpdating &&
            inner_->load(userID).kind != PersistedVaultKeyRead::Kind::absent) {
            (void)inner_->remove(userID + "-stale");
        }
        // Writes under the real service straight into memory, past the item operations the
        // self-test is given. Further stores name the same account, so the count ends at 1 account
        // copy.
        if (fault_ == Fault::touchesRealCopy)
            putItem(*memory_, KeychainServiceNames::accountVaultKey, "user-1", dataProtectionHome);
        return inner_->store(key, userID);
    }
    PersistedVaultKeyRead load(const std::string& userID) override {
        PersistedVaultKeyRead read = inner_->load(userID);
        // The fault's kind is looked at only once the read is known to be unreadable. Other
        // results, such as found or absent, go back unchanged under every fault.
        const bool mismatch = read.kind == PersistedVaultKeyRead::Kind::unreadable &&
                              read.fault.kind == PersistedVaultKeyFault::Kind::accountMismatch;
        // The key is random because the check must fail on the mere fact that a foreign copy
        // loads, whatever key comes out.
        if (mismatch && fault_ == Fault::loadsAnyAccount) return PersistedVaultKeyRead::found(SymmetricKey::random());
        // Still a refusal, but for a different reason. The check has to insist on the account
        // mismatch, or a damaged copy would pass for a working id check.
        if (mismatch && fault_ == Fault::refusesOtherAccountAsMalformed) {
            return PersistedVaultKeyRead::unreadable(
                PersistedVaultKeyFault::of(PersistedVaultKeyFault::Kind::malformed));
        }
        return read;
    }
    // This and the calls below pass straight through, so a fault is confined to store and load and
    // cleanup works as usual.
    bool remove(const std::string& userID) override { return inner_->remove(userID); }
    std::optional<std::vector<std::string>> storedUserIDs() override { return inner_->storedUserIDs(); }
    std::optional<std::size_t> sweep(const std::optional<std::string>& keeping) override {
        return inner_->sweep(keeping);
    }
    bool destroyWrappingKey() override { return inner_->destroyWrappingKey(); }

private:
    std::shared_ptr<PersistedVaultKeyStoring> inner_;
    Fault fault_;
    // The bottom keyring, held beside the store so that touchesRealCopy can write without going
    // through it.
    std::shared_ptr<MemoryKeychainSeam> memory_;
};

TEST(VaultKeySelfTestTest, ACleanRunTakesTheKeychainOnlyPathAndLeavesNothing) {
    VaultKeyFixture fixture;
    EXPECT_EQ(VaultKeySelfTest::live(fixture.items).run(), cleanRun());
    EXPECT_EQ(fixture.memory->itemCount(), 0u);
    // Also shows that the run never asked for interaction, which its report lines alone would not
    // prove.
    EXPECT_EQ(fixture.seam->promptsAsked(), 0);
}

TEST(VaultKeySelfTestTest, LeftoversOfAnEarlierRunAreRemovedWithANote) {
    // Synchronised copies and opt-out markers share this service; the marker is told apart by the
    // "#off" at the end of its account.
    const std::string iCloudSelfTest = KeychainServiceNames::accountVaultKeyICloudSelfTest;
    struct Case {
        const char* name;
        std::string service;
        std::string account;
    };
    const std::vector<Case> cases{
        {"a stored copy", KeychainServiceNames::accountVaultKeySelfTest, "selftest-OLD"},
        {"a synchronised copy", iCloudSelfTest, "selftest-OLD"},
        {"an opt-out marker", iCloudSelfTest, "selftest-OLD#off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VaultKeyFixture fixture;
        // Only the items under the synchronised service are planted as synchronizable. Their data
        // is a few plain bytes and no real wrapped key, so removal must not depend on opening a
        // leftover.
        putItem(*fixture.memory, c.service, c.account, dataProtectionHome, c.service == iCloudSelfTest);
        std::vector<Line> expected = cleanRun();
        // The note comes before everything else and the rest of the report equals a clean run, so
        // a leftover must not fail any later check.
        expected.insert(expected.begin(),
                        Line::note("Removed what an earlier self-test run left under the self-test names"));
        EXPECT_EQ(VaultKeySelfTest::live(fixture.items).run(), expected);
        EXPECT_EQ(fixture.memory->itemCount(), 0u);
    }
}

TEST(VaultKeySelfTestTest, TheUserItemsAreCountedInTheComparisonAndLeftAsTheyWere) {
    struct Case {
        int copies;
        int iCloudItems;
        std::string counts;
    };
    // The two cases cover the singular and the plural wording of both counts.
    const std::vector<Case> cases{
        {1, 1, "1 account copy, 1 synchronised keyring item"},
        {2, 3, "2 account copies, 3 synchronised keyring items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counts);
        VaultKeyFixture fixture;
        for (int i = 0; i < c.copies; ++i) {
            putItem(*fixture.memory, KeychainServiceNames::accountVaultKey, "user-" + std::to_string(i),
                    dataProtectionHome);
        }
        for (int i = 0; i < c.iCloudItems; ++i) {
            putItem(*fixture.memory, KeychainServiceNames::accountVaultKeyICloud, "user-" + std::to_string(i),
                    dataProtectionHome, true);
        }
        EXPECT_EQ(VaultKeySelfTest::live(fixture.items).run(), cleanRun(c.counts));
        // The planted items are what remains, 2 in the first case and 5 in the second: the
        // self-test removed its own and none of the user's.
        EXPECT_EQ(fixture.memory->itemCount(), static_cast<std::size_t>(c.copies + c.iCloudItems));
    }
}

TEST(VaultKeySelfTestTest, AMisbehavingStoreFailsTheCheckThatCoversIt) {
    using Fault = MisbehavingStore::Fault;
    struct Case {
        const char* name;
        Fault fault;
        // Index into cleanRun of the one line expected to fail.
        std::size_t failingLine;
        // Matches the default of cleanRun, so only the case that plants a real copy has to give
        // its own counts.
        std::string counts = "0 account copies, 0 synchronised keyring items";
    };
    const std::vector<Case> cases{
        // The replacement still reads back (the next line passes); only the in-place check fails.
        {"replacement by delete and re-add", Fault::replacesByDeleteAndAdd, 4},
        {"an update in place beside a delete", Fault::deletesBesideUpdating, 4},
        {"a copy under another account that loads", Fault::loadsAnyAccount, 3},
        {"a copy under another account refused for another reason", Fault::refusesOtherAccountAsMalformed, 3},
        {"a real copy written during the run", Fault::touchesRealCopy, 11,
         "1 account copy, 0 synchronised keyring items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VaultKeyFixture fixture;
        VaultKeySelfTest::Parts parts = fixture.liveParts();
        // The argument copies the live store's pointer before the assignment replaces it, so the
        // faulty store wraps the real one.
        parts.store = std::make_shared<MisbehavingStore>(parts.store, c.fault, fixture.memory);
        std::vector<Line> expected = cleanRun(c.counts);
        // Only the flag flips, since a failed check keeps its wording. Comparing the full report
        // also proves that no other line fails with it.
        expected[c.failingLine].passed = false;
        EXPECT_EQ(VaultKeySelfTest(parts).run(), expected);
    }
}

TEST(VaultKeySelfTestTest, ALockedKeyringEndsTheStepsWithItsStatusAndNeverPrompts) {
    VaultKeyFixture fixture;
    // The keyring is empty as well as locked. Probes therefore answer not found, and the two
    // closing checks pass, while the first add would need an unlock and gets -25308.
    fixture.seam->setLocked(true);
    // The failed write ends the key steps at once, yet the closing checks still run. None of the
    // opening lines of a clean run appear.
    const std::vector<Line> expected{
        Line::check(false, "Vault Key copy not written to the keyring: -25308"),
        Line::skipped("the synchronised-keyring backup steps (this computer has no synchronised keyring)"),
        Line::check(true, "Nothing is left under the self-test names after the run"),
        Line::check(true, untouched("0 account copies, 0 synchronised keyring items")),
    };
    EXPECT_EQ(VaultKeySelfTest::live(fixture.items).run(), expected);
    EXPECT_EQ(fixture.seam->promptsAsked(), 0);
}

TEST(VaultKeySelfTestTest, WithASynchronisedKeychainTheBackupStepsRunAndCleanUp) {
    VaultKeyFixture fixture;
    VaultKeySelfTest::Parts parts = fixture.liveParts();
    // Turns the backup steps on by hand; their items go to the same memory keyring as the rest.
    parts.synchronisedKeychainAvailable = true;
    std::vector<Line> expected = cleanRun();
    const std::vector<Line> backup{
        Line::check(true,
                    "The synchronised keychain copy was added, synchronizable, in the app's access group (add 0)"),
        Line::check(true, "The synchronised keychain copy reads back to the same key"),
        Line::check(true, "A second key replaced the synchronised keychain copy in place, kSecAttrAccessible included "
                          "(update 0)"),
        Line::check(true, "The synchronised keychain opt-out marker is written and reads as present (0)"),
        Line::check(true, "The opt-out marker is deleted (deleted, not absent: 0)"),
        Line::check(true, "The synchronised keychain copy was deleted (deleted, not absent: 0)"),
        Line::check(true, "The synchronised keychain copy reads as absent after the delete"),
    };
    // Swaps the single skip line at index 9 for the seven backup lines, giving 18 lines in place
    // of 12. The position is computed afresh for the insert because erase invalidates iterators
    // from that point on.
    expected.erase(expected.begin() + 9);
    expected.insert(expected.begin() + 9, backup.begin(), backup.end());
    EXPECT_EQ(VaultKeySelfTest(parts).run(), expected);
    // Covers the opt-out marker too, which is an item of its own beside the synchronised copy.
    EXPECT_EQ(fixture.memory->itemCount(), 0u);
}

TEST(VaultKeySelfTestTest, TheOperationLogRecordsEveryForwardedCallInOrder) {
    auto memory = std::make_shared<MemoryKeychainSeam>();
    VaultKeySelfTest::OperationLog log(std::make_shared<KeychainSeamItems>(memory));
    const std::string service = KeychainServiceNames::accountVaultKeySelfTest;
    const KeychainDictionary item{{keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
                                  {keychainAttr::service, service},
                                  {keychainAttr::account, std::string("a")},
                                  {keychainAttr::valueData, Bytes{1}}};
    EXPECT_EQ(log.add(item), errSec::success);
    EXPECT_EQ(log.add(item), errSec::duplicateItem);
    EXPECT_EQ(log.update(item, {{keychainAttr::valueData, Bytes{2}}}), errSec::success);
    // This query names no service and an unsupported class. The log must keep the failed call,
    // with an empty service and -50, instead of dropping it.
    EXPECT_EQ(log.copyMatching({{keychainAttr::itemClass, std::string("key")}}).status, errSec::param);
    EXPECT_EQ(log.remove(item), errSec::success);
    using Entry = VaultKeySelfTest::OperationLog::Entry;
    const std::vector<Entry> all{{"add", service, 0},
                                 {"add", service, -25299},
                                 {"update", service, 0},
                                 {"copy", std::nullopt, -50},
                                 {"delete", service, 0}};
    EXPECT_EQ(log.entries(0), all);
    // The argument is a starting position: from 3, the copy and the delete are left.
    EXPECT_EQ(log.entries(3), std::vector<Entry>(all.begin() + 3, all.end()));
    EXPECT_TRUE(log.entries(5).empty());
    // A position past the end gives an empty list just as the end itself (5) does, so callers need
    // no range check.
    EXPECT_TRUE(log.entries(9).empty());
    EXPECT_EQ(log.count(), 5u);
}

TEST(NonInteractiveKeychainItemsTest, ACallWithoutAContextNeverPromptsAndAGivenContextIsKept) {
    auto memory = std::make_shared<MemoryKeychainSeam>();
    auto seam = std::make_shared<LockableSeam>(memory);
    // Planted in the login home, where the queries below find it; a locked seam answers not found
    // for an item it can't see, which would hide the refusal under test.
    putItem(*memory, "service", "present", KeychainHome::login);
    seam->setLocked(true);
    NonInteractiveKeychainItems items(std::make_shared<KeychainSeamItems>(seam));
    const KeychainDictionary present{{keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
                                     {keychainAttr::service, std::string("service")},
                                     {keychainAttr::account, std::string("present")}};
    KeychainDictionary absent = present;
    absent[keychainAttr::account] = std::string("absent");
    KeychainDictionary read = present;
    read[keychainAttr::returnData] = true;
    // The add needs an account that isn't there, because a locked seam reports an existing one as
    // a duplicate before it comes to unlocking. The three calls after it need the present item for
    // the opposite reason.
    EXPECT_EQ(items.add(absent), errSec::interactionNotAllowed);
    EXPECT_EQ(items.copyMatching(read).status, errSec::interactionNotAllowed);
    EXPECT_EQ(items.update(present, {{keychainAttr::valueData, Bytes{1}}}), errSec::interactionNotAllowed);
    EXPECT_EQ(items.remove(present), errSec::interactionNotAllowed);
    EXPECT_EQ(seam->promptsAsked(), 0);

    // A caller that lends a context that may prompt keeps it.
    KeychainDictionary interactive = present;
    // The wrapper must not replace a context that is already in the query. With this one the seam
    // may prompt, so it counts one prompt and answers cancelled where the same call without a
    // context got -25308.
    interactive[keychainAttr::useAuthenticationContext] = std::make_shared<AuthenticationContext>();
    EXPECT_EQ(items.remove(interactive), errSec::userCanceled);
    EXPECT_EQ(seam->promptsAsked(), 1);
}

} // namespace
} // namespace velmora
