/*
 * Exercises the keyring front's handling of plain data items, from error texts and launch flags up
 * to storing, reading, probing and deleting. Most tests drive `front`, whose calls pass through
 * the recording `items` layer into the in-memory `seam`, so a test can script a failure below the
 * front and count what reached each layer. Because the front keeps state between calls, namely a
 * read cache and an authentication cooldown, the order of steps inside a test matters. Time moves
 * only when a test changes `clock`. Tests that need a differently configured front build one with
 * `makeFront`.
 */
#include "KeychainTestSupport.hpp"

#include "app/model/ClipboardMetadata.hpp"

namespace velmora::testing {
namespace {

using Code = KeychainError::Code;
using Op = MemoryKeychainSeam::Operation;

// The factory, not the number alone, selects the wording: -25308 yields a fixed sentence from
// `authenticationFailed` but a text with the status in it from `authenticationDeferred`. The three
// `authenticationFailed` rows pin one sentence per status.
TEST(KeychainErrorTest, DescriptionsNameTheStatus) {
    const std::vector<std::pair<KeychainError, std::string>> cases{
        {KeychainError::storeFailed(-25299), "Failed to store in the keyring: -25299"},
        {KeychainError::retrieveFailed(-25291), "Failed to retrieve from the keyring: -25291"},
        {KeychainError::deleteFailed(-34018), "Failed to delete from the keyring: -34018"},
        {KeychainError::authenticationFailed(-25308), "Keyring interaction not allowed at this time"},
        {KeychainError::authenticationFailed(-128), "Keyring access canceled by user"},
        {KeychainError::authenticationFailed(-25293), "Keyring authentication failed"},
        {KeychainError::authenticationDeferred(-25308), "Keyring authentication deferred (status: -25308)"},
        {KeychainError::invalidData(), "Invalid keyring data"},
        {KeychainError::secureEnclaveNotAvailable(), "Secure Enclave is not available on this device"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.what(), text);
    }
}

// Both signals are compared as whole values. "true" in the environment does not count as "1", and
// neither "--selftest=1" nor a bare "selftest" counts as "--selftest".
TEST(KeychainManagerFlagsTest, SelfTestIsRequestedOnlyByExactSignals) {
    using Env = std::map<std::string, std::string>;
    using Args = std::vector<std::string>;
    EXPECT_TRUE(KeychainManager::isSelfTestRequested(Env{{"VELMORA_SELFTEST", "1"}}, Args{"velmora"}));
    EXPECT_TRUE(KeychainManager::isSelfTestRequested(Env{}, Args{"velmora", "--selftest"}));
    EXPECT_FALSE(KeychainManager::isSelfTestRequested(Env{{"VELMORA_SELFTEST", "true"}}, Args{"velmora"}));
    EXPECT_FALSE(KeychainManager::isSelfTestRequested(Env{}, Args{"velmora", "--selftest=1", "selftest"}));
    // A test program is not in test mode by being one: only the explicit arguments count.
    EXPECT_FALSE(KeychainManager::isTestingMode());
}

// A test run keeps its keys in memory unless it asks for the session's keyring, which keeps them
// as a normal launch does; outside a test run that argument changes nothing.
TEST(KeychainManagerFlagsTest, KeysAreInMemoryOnlyInATestRunThatDoesNotKeepThemOnTheKeyring) {
    // The keyring argument has an effect only together with a testing argument, and their order
    // does not matter. In the last row "=1" makes it a different argument, so the run stays in
    // memory.
    const struct {
        std::vector<std::string> arguments;
        bool inMemory;
    } cases[] = {
        {{"velmora"}, false},
        {{"velmora", "--testing"}, true},
        {{"velmora", "--testing-library"}, true},
        {{"velmora", "--testing", "--testing-egress-port=4443"}, true},
        {{"velmora", "--testing", "--testing-account-keyring"}, false},
        {{"velmora", "--testing-account-keyring", "--testing-library"}, false},
        {{"velmora", "--testing-account-keyring"}, false},
        {{"velmora", "--testing", "--testing-account-keyring=1"}, true},
    };
    for (const auto& c : cases) {
        // The rows carry no name, so the joined arguments identify the failing one in the output.
        std::string joined;
        for (const auto& argument : c.arguments) joined += argument + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(KeychainManager::usesInMemoryKeys(c.arguments), c.inMemory);
    }
    EXPECT_FALSE(KeychainManager::usesInMemoryKeys()) << "this test program has none of the arguments";
}

// One identifier is used for both homes on purpose: the home is part of an item's identity, so the
// second `addOnly` is no duplicate. `storedData` checks the store itself, since a front can answer
// reads from its cache.
TEST_F(KeychainFrontTest, ItemsRoundTripInEachHomeSeparately) {
    front->storeData(bytesOf("login value"), "item", KeychainWriteMode::addOnly, login);
    front->storeData(bytesOf("dp value"), "item", KeychainWriteMode::addOnly, dataProtection);

    EXPECT_EQ(storedData("item", KeychainHome::login), bytesOf("login value"));
    EXPECT_EQ(storedData("item", KeychainHome::dataProtection), bytesOf("dp value"));
    EXPECT_EQ(front->retrieveData("item", false, false, login, true), bytesOf("login value"));
    EXPECT_EQ(front->retrieveData("item", false, false, dataProtection, true), bytesOf("dp value"));

    // The login value was read just before, so an empty answer afterwards also shows that the
    // delete dropped the cached entry and left the other home's entry alone.
    front->deleteData("item", login, true);
    EXPECT_EQ(front->retrieveData("item", false, false, login, true), std::nullopt);
    EXPECT_EQ(front->retrieveData("item", false, false, dataProtection, true), bytesOf("dp value"));
    // Deleting what is not there succeeds.
    EXPECT_NO_THROW(front->deleteData("item", login, true));
}

TEST_F(KeychainFrontTest, BinaryValuesSurviveUnchanged) {
    // A zero as first byte would give an empty value if the bytes were treated as a C string, and
    // 0xff and 0x80 would not survive a pass through UTF-8 text.
    const Bytes value{0x00, 0xff, 0x00, 0x10, 0x80};
    front->storeData(value, "binary", KeychainWriteMode::addOnly, login);
    // A second front does not share the first one's cache, so its answer has to come from the
    // common store.
    auto other = makeFront();
    EXPECT_EQ(other->retrieveData("binary", false, false, login, true), value);
}

TEST_F(KeychainFrontTest, ReadCacheServesFirstValueUntilFrontWritesTheItem) {
    front->storeData(bytesOf("one"), "cached", KeychainWriteMode::addOnly, login);
    // This read puts "one" in the cache; the steps below depend on it.
    ASSERT_EQ(front->retrieveData("cached", false, false, login, true), bytesOf("one"));

    // Another process changes the item: the cached value still wins.
    ASSERT_EQ(seam->update({"com.velmora.encryption.data", "cached", KeychainHome::login, true}, bytesOf("two")),
              KeychainStatus::success);
    // The count is taken after the direct update, so an unchanged count proves that the next read
    // was answered without reaching the seam.
    const int readsBefore = seam->callCount(Op::read);
    EXPECT_EQ(front->retrieveData("cached", false, false, login, true), bytesOf("one"));
    EXPECT_EQ(seam->callCount(Op::read), readsBefore);

    // The same identifier in the other home is its own entry.
    EXPECT_EQ(front->retrieveData("cached", false, false, dataProtection, true), std::nullopt);

    // The store holds "two" and the cache "one" at this point. Writing through the front must
    // replace or drop the cached value, or the read that follows would still return "one".
    front->storeData(bytesOf("three"), "cached", KeychainWriteMode::addOrUpdate, login);
    EXPECT_EQ(front->retrieveData("cached", false, false, login, true), bytesOf("three"));
    front->deleteData("cached", login, true);
    EXPECT_EQ(front->retrieveData("cached", false, false, login, true), std::nullopt);
}

TEST_F(KeychainFrontTest, WriteModes) {
    front->storeData(bytesOf("first"), "mode", KeychainWriteMode::addOnly, login);
    const auto duplicate = errorOf([&] { front->storeData(bytesOf("second"), "mode", KeychainWriteMode::addOnly, login); });
    // The assertion ends the test if nothing was thrown; dereferencing an empty optional on the
    // next line would be undefined.
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(*duplicate, KeychainError::storeFailed(-25299));
    EXPECT_EQ(storedData("mode", KeychainHome::login), bytesOf("first"));

    front->storeData(bytesOf("second"), "mode", KeychainWriteMode::addOrUpdate, login);
    EXPECT_EQ(storedData("mode", KeychainHome::login), bytesOf("second"));
    // The update matched the item without its value, accessibility or UI attributes.
    const auto updateQuery = items->queries().back();
    EXPECT_FALSE(updateQuery.contains(keychainAttr::valueData));
    EXPECT_FALSE(updateQuery.contains(keychainAttr::accessible));
}

// One row of the status table: the seam operation that is made to fail, the status it reports and
// the error code the front must turn it into.
struct StatusCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    // Chooses both the seam operation to break and the front call that reaches it. Only add, read
    // and remove have a branch in the test.
    Op failing;
    KeychainStatus status;
    std::optional<Code> expected; // absent: the call succeeds
};

class StatusMappingTest : public KeychainFrontTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusMappingTest, MapsKeyringStatusToError) {
    const StatusCase& c = GetParam();
    // With "present" in place, a result of "not found" can come only from the scripted status. The
    // item has to be put before `failNext`, because `putData` itself performs an add and would use
    // up a failure meant for the store.
    putData("present", KeychainHome::login, bytesOf("v"));
    seam->failNext(c.failing, c.status);
    std::optional<KeychainError> error;
    std::optional<Bytes> read;
    switch (c.failing) {
    case Op::add:
        // Uses a fresh identifier, so that an existing item cannot be the cause of the error.
        error = errorOf([&] { front->storeData(bytesOf("x"), "new", KeychainWriteMode::addOnly, login); });
        break;
    case Op::read:
        error = errorOf([&] { read = front->retrieveData("present", false, false, login, true); });
        break;
    case Op::remove:
        error = errorOf([&] { front->deleteData("present", login, true); });
        break;
    default:
        // An operation without a branch fails the test instead of passing with nothing checked.
        FAIL();
    }
    if (!c.expected) {
        EXPECT_FALSE(error) << error->what();
        // `read` starts out empty, so the missing error above is what shows that the call returned
        // normally with no value.
        if (c.failing == Op::read) {
            EXPECT_EQ(read, std::nullopt);
        }
        // Leaves before `*c.expected`, which is empty for these rows.
        return;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), *c.expected);
    EXPECT_EQ(error->status(), osStatus(c.status));
}

// A missing item is an error for a store but a normal result for a read or delete. A locked
// keyring maps to `authenticationDeferred` for each operation, refusal and cancellation to
// `authenticationFailed`, and an absent keyring to the operation's own code. The generator yields
// names such as Table/StatusMappingTest.MapsKeyringStatusToError/storeLocked.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusMappingTest,
    ::testing::Values(
        StatusCase{"storeNotFound", Op::add, KeychainStatus::itemNotFound, Code::storeFailed},
        StatusCase{"storeLocked", Op::add, KeychainStatus::interactionNotAllowed, Code::authenticationDeferred},
        StatusCase{"storeAuthFailed", Op::add, KeychainStatus::authFailed, Code::authenticationFailed},
        StatusCase{"storeCanceled", Op::add, KeychainStatus::userCanceled, Code::authenticationFailed},
        StatusCase{"storeNoKeyring", Op::add, KeychainStatus::notAvailable, Code::storeFailed},
        StatusCase{"readNotFound", Op::read, KeychainStatus::itemNotFound, std::nullopt},
        StatusCase{"readLocked", Op::read, KeychainStatus::interactionNotAllowed, Code::authenticationDeferred},
        StatusCase{"readAuthFailed", Op::read, KeychainStatus::authFailed, Code::authenticationFailed},
        StatusCase{"readCanceled", Op::read, KeychainStatus::userCanceled, Code::authenticationFailed},
        StatusCase{"readNoKeyring", Op::read, KeychainStatus::notAvailable, Code::retrieveFailed},
        StatusCase{"deleteNotFound", Op::remove, KeychainStatus::itemNotFound, std::nullopt},
        StatusCase{"deleteLocked", Op::remove, KeychainStatus::interactionNotAllowed, Code::authenticationDeferred},
        StatusCase{"deleteAuthFailed", Op::remove, KeychainStatus::authFailed, Code::authenticationFailed},
        StatusCase{"deleteCanceled", Op::remove, KeychainStatus::userCanceled, Code::authenticationFailed},
        StatusCase{"deleteNoKeyring", Op::remove, KeychainStatus::notAvailable, Code::deleteFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// Success without bytes must not look like a missing item, which a read reports as an empty
// optional and a caller could take as leave to create a new one.
TEST_F(KeychainFrontTest, ReadOfSuccessWithoutBytesIsInvalidData) {
    items->scriptNextCopy({errSec::success, std::nullopt});
    const auto error = errorOf([&] { front->retrieveData("x", false, false, login, true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, KeychainError::invalidData());
}

TEST_F(KeychainFrontTest, AuthFailureStartsThirtySecondCooldown) {
    putData("item", KeychainHome::login, bytesOf("v"));
    seam->failNext(Op::read, KeychainStatus::authFailed);
    ASSERT_TRUE(errorOf([&] { front->retrieveData("item", false, false, login, true); }));

    // Counted after the failing read, so that later calls can be compared with it.
    const std::size_t calls = items->callCount();
    // One second short of the limit, so the cooldown must still hold.
    clock.advance(std::chrono::seconds(29));
    // The failure came from reading "item", yet a store to "other" and a delete are refused as
    // well: the cooldown belongs to the front, not to one operation or identifier.
    const auto blocked = {
        errorOf([&] { front->retrieveData("item", false, false, login, true); }),
        errorOf([&] { front->storeData(bytesOf("x"), "other", KeychainWriteMode::addOnly, login); }),
        errorOf([&] { front->deleteData("item", login, true); }),
    };
    for (const auto& error : blocked) {
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, KeychainError::authenticationFailed(-25293));
    }
    EXPECT_EQ(items->callCount(), calls) << "no keychain call during the cooldown";

    // A read that may ask the user is not held back, and its success ends the cooldown.
    EXPECT_EQ(front->retrieveData("item", true, false, login, true), bytesOf("v"));
    // The clock still stands at 29 seconds, so this store can succeed only because the interactive
    // read cleared the cooldown.
    EXPECT_NO_THROW(front->storeData(bytesOf("x"), "other", KeychainWriteMode::addOnly, login));
}

// A canceled delete starts the cooldown just as a failed read does. Setting the clock back does
// not lift it: the elapsed time becomes -5 seconds, which is below 30 and still blocks.
TEST_F(KeychainFrontTest, CooldownEndsAfterThirtySecondsAndOnClockGoingBack) {
    putData("item", KeychainHome::login, bytesOf("v"));
    seam->failNext(Op::remove, KeychainStatus::userCanceled);
    ASSERT_TRUE(errorOf([&] { front->deleteData("item", login, true); }));

    clock.setWallNow(clock.wallNow() - std::chrono::seconds(5));
    EXPECT_TRUE(errorOf([&] { front->deleteData("item", login, true); })) << "a negative difference still blocks";
    // Brings the elapsed time from -5 to exactly 30 seconds, which shows that the cooldown is over
    // at the limit itself and that the blocked attempt did not restart it.
    clock.advance(std::chrono::seconds(35));
    EXPECT_NO_THROW(front->deleteData("item", login, true));
}

TEST_F(KeychainFrontTest, FailuresNotRecordedDoNotStartCooldown) {
    putData("item", KeychainHome::dataProtection, bytesOf("v"));
    // A forced non-interactive read of the data-protection home never records one.
    seam->failNext(Op::read, KeychainStatus::authFailed);
    ASSERT_TRUE(errorOf([&] { front->retrieveData("item", false, true, dataProtection, true); }));
    // The clock has not moved, so a recorded failure would make this read throw.
    EXPECT_EQ(front->retrieveData("item", false, false, dataProtection, true), bytesOf("v"));

    seam->failNext(Op::remove, KeychainStatus::authFailed);
    // The last argument is false here, and the failure is not recorded; the same delete with true
    // goes straight through afterwards.
    ASSERT_TRUE(errorOf([&] { front->deleteData("item", dataProtection, false); }));
    EXPECT_NO_THROW(front->deleteData("item", dataProtection, true));
}

// A front without an access group rejects data-protection calls itself. Only the status is
// compared, so the test does not fix which error code each call uses, and the zero call count
// shows that the keyring was not asked.
TEST_F(KeychainFrontTest, WithoutAccessGroupDataProtectionIsRefusedBeforeTheKeyring) {
    front = makeFront(std::nullopt);
    const auto errors = {
        errorOf([&] { front->storeData(bytesOf("x"), "i", KeychainWriteMode::addOnly, dataProtection); }),
        errorOf([&] { front->retrieveData("i", false, false, dataProtection, true); }),
        errorOf([&] { front->deleteData("i", dataProtection, true); }),
        errorOf([&] { front->dataItemExists("i", dataProtection); }),
    };
    for (const auto& error : errors) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->status(), -34018);
    }
    EXPECT_EQ(items->callCount(), 0u);
}

TEST_F(KeychainFrontTest, ExistenceProbeNeverPromptsAndCountsLockedItems) {
    putData("item", KeychainHome::login, bytesOf("v"));
    EXPECT_TRUE(front->dataItemExists("item", login));
    EXPECT_FALSE(front->dataItemExists("item", dataProtection));
    EXPECT_FALSE(items->lastContext()->allowsInteraction());

    // A locked keyring answers that it may not interact, not that the item is absent, so the probe
    // reports the item as existing. An unavailable keyring gives no answer at all, and the probe
    // throws instead of guessing.
    seam->failNext(Op::attributes, KeychainStatus::interactionNotAllowed);
    EXPECT_TRUE(front->dataItemExists("item", login));
    seam->failNext(Op::attributes, KeychainStatus::notAvailable);
    const auto error = errorOf([&] { front->dataItemExists("item", login); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, KeychainError::retrieveFailed(-25291));
}

TEST_F(KeychainFrontTest, StoredAttributesTellWhereTheItemLives) {
    front->storeData(bytesOf("v"), "moved", KeychainWriteMode::addOnly, dataProtection);
    const auto attributes = front->storedAttributes("moved", dataProtection);
    ASSERT_TRUE(attributes);
    // `at` throws if the attribute is missing and `std::get` throws if it has another type, so
    // either mismatch fails the test.
    EXPECT_EQ(std::get<std::string>(attributes->at(keychainAttr::accessGroup)), group);
    EXPECT_EQ(std::get<bool>(attributes->at(keychainAttr::synchronizable)), false);
    EXPECT_FALSE(attributes->contains(keychainAttr::valueData));
    EXPECT_EQ(front->storedAttributes("moved", login), std::nullopt);
}

// The last argument switches this front to in-memory storage. Write modes still apply there: the
// second `addOnly` names the other home and is a duplicate all the same, because both homes share
// one entry.
TEST_F(KeychainFrontTest, TestModeKeepsEverythingInMemory) {
    front = makeFront(std::string(group), SecureEnclaveBackend::system(), true, true);
    front->storeData(bytesOf("v"), "item", KeychainWriteMode::addOnly, dataProtection);
    EXPECT_EQ(front->retrieveData("item", false, false, login, true), bytesOf("v")) << "the home is ignored";
    EXPECT_TRUE(front->dataItemExists("item", login));
    const auto duplicate = errorOf([&] { front->storeData(bytesOf("w"), "item", KeychainWriteMode::addOnly, login); });
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(*duplicate, KeychainError::storeFailed(-25299));

    // Filed under the data item's identifier, which is what ties the two together when the item is
    // deleted.
    ClipboardMetadata metadata("item", "public.utf8-plain-text", Date(0), 1, "sum", 0, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    front->storeClipboardMetadata(metadata, "item");
    front->deleteData("item", login, true);
    EXPECT_EQ(front->retrieveData("item", false, false, login, true), std::nullopt);
    EXPECT_FALSE(front->retrieveClipboardMetadata("item")) << "deleting a data item drops its metadata";
    // The two checks cover both layers: no call was made to the keyring interface, and nothing
    // lies in the store beneath it.
    EXPECT_EQ(items->callCount(), 0u);
    EXPECT_EQ(seam->itemCount(), 0u);
}

} // namespace
} // namespace velmora::testing
