/*
 * Exercises where an encryption key is kept and how it moves between three places: wrapped by the
 * enclave, plaintext in the data-protection home, or plaintext in the login home. Storing first
 * looks for an existing key, then tries the best place available and reports the outcome,
 * including why a better one was not used. A migrating read returns the key and also tidies up,
 * moving it to a better place, removing identical copies and reporting different ones to a
 * handler. Failures are injected through `seam`, `items` or a simulated enclave. Several tests
 * build fresh fronts over the same store, so that results come from stored items and not from a
 * front's own state.
 */
#include "KeychainTestSupport.hpp"

namespace velmora::testing {
namespace {

using Op = MemoryKeychainSeam::Operation;
constexpr const char* account = "encryption_key_test-v1";
// Wrapped keys have their own service name and an account suffix, so a wrapped key and plaintext
// copies of the same account can exist side by side.
constexpr const char* wrappedService = "com.velmora.encryption";
const std::string wrappedAccount = std::string(account) + "-se-wrapped";

// The two keys differ, so the value a read returns tells which copy it came from.
const Bytes keyA(32, 0xA1);
const Bytes keyB(32, 0xB2);

// A simulated enclave whose "wrap" reverses the bytes; `failStage` breaks one step.
SecureEnclaveBackend reversingEnclave(std::string failStage = {}) {
    // Reversing twice restores the input, so unwrapping undoes wrapping. The lambdas hold
    // `failStage` by value because the backend outlives this call.
    return SecureEnclaveBackend::simulatedWithDeferral(
        true,
        [failStage](const Bytes& plain) -> std::optional<Bytes> {
            if (failStage == "wrap") return std::nullopt;
            return Bytes(plain.rbegin(), plain.rend());
        },
        [failStage](const Bytes& blob) {
            // Unwrapping appears to succeed here, but three zero bytes cannot equal a 32-byte key,
            // so only a comparison with the original detects the fault.
            if (failStage == "verify") return SecureEnclaveUnwrapResult::plaintext(Bytes(3, 0));
            if (failStage == "locked") return SecureEnclaveUnwrapResult::interactionNotAllowed(-25308);
            if (failStage == "unwrap") return SecureEnclaveUnwrapResult::failed();
            return SecureEnclaveUnwrapResult::plaintext(Bytes(blob.rbegin(), blob.rend()));
        });
}

// Collects reported conflicts in order. The handler captures `this`, so the object must stay in
// place and outlive any read made through a front that holds the handler.
struct Conflicts {
    std::vector<std::pair<std::string, KeyConflict>> seen;
    KeyConflictHandler handler() {
        return [this](const std::string& at, KeyConflict conflict) { seen.emplace_back(at, conflict); };
    }
};

TEST_F(KeychainFrontTest, NewKeyGoesToTheBestAvailableHome) {
    EXPECT_FALSE(front->isSecureEnclaveAvailable());
    // The empty optional in the outcome means that no wrap stage failed; there was simply no
    // enclave to try.
    EXPECT_EQ(front->storeKeyDataSEWrapped(keyA, account, true), KeyStoreOutcome::dataProtection(std::nullopt));
    EXPECT_EQ(storedData(account, KeychainHome::dataProtection), keyA);
    EXPECT_EQ(storedData(account, KeychainHome::login), std::nullopt);

    // Without an access group the data-protection home is out of reach, and the key goes to the
    // login home with the reason in the outcome.
    auto unsigned_ = makeFront(std::nullopt);
    EXPECT_EQ(unsigned_->storeKeyDataSEWrapped(keyB, "encryption_key_other", true),
              KeyStoreOutcome::loginKeychain(std::nullopt, "no application-identifier"));

    auto testMode = makeFront(std::string(group), SecureEnclaveBackend::system(), true, true);
    // This account already has a key in the data-protection home, yet the store is accepted: the
    // in-memory front does not look at the keyring. It does refuse to replace its own key, as the
    // duplicate below shows.
    EXPECT_EQ(testMode->storeKeyDataSEWrapped(keyA, account, true), KeyStoreOutcome::inMemory());
    EXPECT_EQ(testMode->retrieveKeyDataSEWrapped(account, false, true, true), keyA);
    EXPECT_EQ(*errorOf([&] { testMode->storeKeyDataSEWrapped(keyB, account, true); }),
              KeychainError::storeFailed(-25299));
}

TEST_F(KeychainFrontTest, StoreNeverReplacesAKeyInAnyHome) {
    // The lambdas capture by reference, so each one writes to whichever seam the fixture holds
    // when it runs, not the one present when the table was built.
    const std::vector<std::pair<const char*, std::function<void()>>> homes{
        {"login", [&] { putData(account, KeychainHome::login, keyA); }},
        {"data-protection", [&] { putData(account, KeychainHome::dataProtection, keyA); }},
        {"wrapped",
         [&] {
             // Added through the seam directly, because the wrapped key lives under another
             // service and account than the plaintext items that `putData` writes.
             KeychainItem item;
             item.query = {wrappedService, wrappedAccount, KeychainHome::login, true};
             item.data = keyA;
             ASSERT_EQ(seam->add(item), KeychainStatus::success);
         }},
    };
    for (const auto& [name, put] : homes) {
        SCOPED_TRACE(name);
        // Each home starts from an empty store. The order matters: `items` wraps the new seam, and
        // the front must be made after both.
        seam = std::make_shared<MemoryKeychainSeam>();
        items = std::make_shared<RecordingItems>(seam);
        front = makeFront();
        put();
        // Read after `put`, which performs an add of its own.
        const int addsBefore = seam->callCount(Op::add);
        const auto error = errorOf([&] { front->storeKeyDataSEWrapped(keyB, account, true); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, KeychainError::storeFailed(-25299));
        EXPECT_EQ(seam->itemCount(), 1u);
        // No add was even attempted, so the front checks the homes before it writes. A duplicate
        // status alone would not be enough: with a key in the login home, an add to the
        // data-protection home would succeed and leave two different keys.
        EXPECT_EQ(seam->callCount(Op::add), addsBefore);
    }
}

// One refused data-protection write: the status the add reports, whether the login home may be
// used instead, and the reason expected in the outcome.
struct FallbackCase {
    const char* name;
    KeychainStatus refusal;
    bool allowLogin;
    std::optional<std::string> reason; // absent: the store fails with the refusal
};

class FallbackTest : public KeychainFrontTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackTest, RefusedDataProtectionWrite) {
    const FallbackCase& c = GetParam();
    // Fails a single add, the one for the data-protection home. A following add to the login home
    // is accepted, which is what lets the fallback succeed.
    seam->failNext(Op::add, c.refusal);
    std::optional<KeyStoreOutcome> outcome;
    const auto error = errorOf([&] { outcome = front->storeKeyDataSEWrapped(keyA, account, c.allowLogin); });
    if (c.reason) {
        // The message is evaluated only if the assertion fails; `outcome` is then empty because
        // the store threw, so `error` holds a value.
        ASSERT_TRUE(outcome) << error->what();
        EXPECT_EQ(*outcome, KeyStoreOutcome::loginKeychain(std::nullopt, *c.reason));
        EXPECT_EQ(storedData(account, KeychainHome::login), keyA);
    } else {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->status(), osStatus(c.refusal));
        // A refusal without fallback leaves no key behind in any home.
        EXPECT_EQ(seam->itemCount(), 0u);
    }
}

// The reason carries the refusing status, such as -25291 or -25308. A duplicate is not passed on
// to the login home even though `allowLogin` is true, since that would create a second key beside
// the existing one.
INSTANTIATE_TEST_SUITE_P(
    Table, FallbackTest,
    ::testing::Values(
        FallbackCase{"refused", KeychainStatus::notAvailable, true, "data-protection write refused (-25291)"},
        FallbackCase{"locked", KeychainStatus::interactionNotAllowed, true,
                     "data-protection write needed authentication (-25308)"},
        FallbackCase{"noFallback", KeychainStatus::notAvailable, false, std::nullopt},
        FallbackCase{"duplicateNeverFallsBack", KeychainStatus::duplicateItem, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeychainFrontTest, MigratingReadMovesLoginKeyToDataProtection) {
    putData(account, KeychainHome::login, keyA);
    auto nonMigrating = makeFront();
    // The last argument decides whether a read may move or delete anything; with false it only
    // returns the key.
    EXPECT_EQ(nonMigrating->retrieveKeyDataSEWrapped(account, false, true, false), keyA);
    EXPECT_EQ(storedData(account, KeychainHome::dataProtection), std::nullopt) << "a plain read moves nothing";

    EXPECT_EQ(front->retrieveKeyDataSEWrapped(account, false, true, true), keyA);
    EXPECT_EQ(storedData(account, KeychainHome::dataProtection), keyA);
    EXPECT_EQ(storedData(account, KeychainHome::login), std::nullopt);

    // After the move, a fresh front finds the key in its final place, and a second migrating read
    // adds nothing.
    const int addsBefore = seam->callCount(Op::add);
    EXPECT_EQ(makeFront()->retrieveKeyDataSEWrapped(account, false, true, true), keyA);
    EXPECT_EQ(seam->callCount(Op::add), addsBefore);
    EXPECT_EQ(front->isKeyInLoginKeychain(account), false);
}

TEST_F(KeychainFrontTest, CopiesInBothHomesAreReconciled) {
    Conflicts conflicts;
    front->setKeyConflictHandler(conflicts.handler());
    putData(account, KeychainHome::dataProtection, keyA);
    putData(account, KeychainHome::login, keyB);

    // Repeated reads by fresh fronts give the data-protection key each time: a conflict is left
    // standing, not settled by the first read.
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(makeFront()->retrieveKeyDataSEWrapped(account, false, true, true), keyA);
    }
    EXPECT_TRUE(conflicts.seen.empty()) << "each front has its own handler";
    EXPECT_EQ(front->retrieveKeyDataSEWrapped(account, false, true, true), keyA);
    EXPECT_EQ(front->retrieveKeyDataSEWrapped(account, false, true, true), keyA);
    using Seen = std::pair<std::string, KeyConflict>;
    // Two reads give two reports, so the handler is told on each read and not just the first time.
    EXPECT_EQ(conflicts.seen, (std::vector<Seen>(2, Seen{account, KeyConflict::dataProtectionAndLogin})));
    EXPECT_EQ(storedData(account, KeychainHome::login), keyB) << "a different key is never deleted";
    EXPECT_EQ(storedData(account, KeychainHome::dataProtection), keyA);

    // The different login key has to go before an identical one can be put in its place.
    ASSERT_EQ(seam->remove({"com.velmora.encryption.data", account, KeychainHome::login, true}),
              KeychainStatus::success);
    putData(account, KeychainHome::login, keyA);
    EXPECT_EQ(makeFront()->retrieveKeyDataSEWrapped(account, false, true, true), keyA);
    EXPECT_EQ(storedData(account, KeychainHome::login), std::nullopt) << "an identical copy is removed";
}

TEST_F(KeychainFrontTest, UnreachableDataProtectionLeavesKeyInLogin) {
    putData(account, KeychainHome::login, keyA);
    // The first read goes to the data-protection home and takes this failure; the login read after
    // it succeeds.
    seam->failNext(Op::read, KeychainStatus::missingEntitlement);
    const auto read = front->readPlaintextKey(account, false, true);
    ASSERT_TRUE(read.key);
    EXPECT_TRUE(read.dataProtectionUnreachable);
    EXPECT_TRUE(read.key->stayInLoginKeychain);
    // `stayInLoginKeychain` makes settling leave the key alone, so no copy is written to a home
    // that could not be read.
    front->settlePlaintextKey(*read.key, account, false);
    EXPECT_EQ(storedData(account, KeychainHome::dataProtection), std::nullopt);

    seam->failNext(Op::read, KeychainStatus::missingEntitlement);
    // No key was found, but the flag tells the caller that one home could not be checked, so this
    // is not proof that no key exists.
    const auto none = front->readPlaintextKey("encryption_key_none", false, true);
    EXPECT_FALSE(none.key);
    EXPECT_TRUE(none.dataProtectionUnreachable);

    // An unavailable keyring is not treated as an unreachable home: the read throws instead of
    // going on to the login home.
    seam->failNext(Op::read, KeychainStatus::notAvailable);
    EXPECT_EQ(*errorOf([&] { front->readPlaintextKey(account, false, true); }), KeychainError::retrieveFailed(-25291));
}

// Migration writes the copy, reads it back and compares. The scripted result replaces that read,
// while the store keeps what was really written.
TEST_F(KeychainFrontTest, UnverifiedCopyIsWithdrawnOnlyWhileLoginKeyExists) {
    putData(account, KeychainHome::login, keyA);
    // The copy reads back different: the copy goes, the login key stays.
    items->scriptNextCopy({errSec::success, KeychainCopyResult(keyB)});
    EXPECT_FALSE(front->migrateKeyToDataProtection(keyA, account));
    EXPECT_EQ(storedData(account, KeychainHome::login), keyA);
    EXPECT_EQ(storedData(account, KeychainHome::dataProtection), std::nullopt);

    // The login key vanished meanwhile: the copy is the only key and stays.
    ASSERT_EQ(seam->remove({"com.velmora.encryption.data", account, KeychainHome::login, true}),
              KeychainStatus::success);
    items->scriptNextCopy({errSec::itemNotFound, std::nullopt});
    // Still reports failure, because the copy could not be confirmed. Withdrawing it would delete
    // the last remaining key, so it is kept.
    EXPECT_FALSE(front->migrateKeyToDataProtection(keyA, account));
    EXPECT_EQ(storedData(account, KeychainHome::dataProtection), keyA);
}

TEST_F(KeychainFrontTest, SelfTestRunReadsKeysWhereTheyAre) {
    // With false as third argument the front does not migrate, even when the read itself asks for
    // it.
    front = makeFront(std::string(group), SecureEnclaveBackend::system(), false);
    putData(account, KeychainHome::login, keyA);
    putData("encryption_key_both", KeychainHome::login, keyA);
    putData("encryption_key_both", KeychainHome::dataProtection, keyA);
    EXPECT_EQ(front->retrieveKeyDataSEWrapped(account, false, true, true), keyA);
    EXPECT_EQ(front->retrieveKeyDataSEWrapped("encryption_key_both", false, true, true), keyA);
    EXPECT_EQ(seam->itemCount(), 3u);
    // The three adds are those of `putData`. Even the identical pair, whose login copy a normal
    // migrating read would remove, is left as it was.
    EXPECT_EQ(seam->callCount(Op::add), 3);
    EXPECT_EQ(seam->callCount(Op::remove), 0);
}

TEST_F(KeychainFrontTest, StorageQueries) {
    putData(account, KeychainHome::login, keyA);
    EXPECT_EQ(front->isKeyInLoginKeychain(account), true);
    EXPECT_EQ(front->isKeyInLoginKeychain("encryption_key_none"), false);
    seam->failNext(Op::attributes, KeychainStatus::interactionNotAllowed);
    // The answer has three states: a locked keyring gives an empty optional, which must not be
    // read as "not in the login home".
    EXPECT_EQ(front->isKeyInLoginKeychain(account), std::nullopt);
    EXPECT_FALSE(front->isKeyEnclaveWrapped(account));

    const int before = seam->callCount(Op::attributes);
    auto testMode = makeFront(std::string(group), SecureEnclaveBackend::system(), true, true);
    // The login home does hold this key, but the in-memory front answers for its own storage and
    // sends no query, as the unchanged count confirms.
    EXPECT_EQ(testMode->isKeyInLoginKeychain(account), false);
    EXPECT_FALSE(testMode->isKeyEnclaveWrapped(account));
    EXPECT_EQ(seam->callCount(Op::attributes), before);
}

TEST_F(KeychainFrontTest, NoKeyringMeansNoKeyAndNoFile) {
    // Ten failures per operation are meant to outlast the lookups of both calls below, so that the
    // keyring stays unavailable throughout.
    seam->failNext(Op::read, KeychainStatus::notAvailable, 10);
    seam->failNext(Op::attributes, KeychainStatus::notAvailable, 10);
    const auto read = errorOf([&] { front->retrieveKeyDataSEWrapped(account, false, true, true); });
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, KeychainError::retrieveFailed(-25291));
    const auto store = errorOf([&] { front->storeKeyDataSEWrapped(keyA, account, true); });
    ASSERT_TRUE(store);
    // The store reports a retrieve error because it stops at the lookup: while it is unknown
    // whether a key exists, it must not write a new one.
    EXPECT_EQ(*store, KeychainError::retrieveFailed(-25291));
    EXPECT_EQ(seam->itemCount(), 0u);
}

// --- With a (simulated) Secure Enclave ------------------------------------------------

TEST_F(KeychainFrontTest, EnclaveWrappedKeyRoundTrips) {
    front = makeFront(std::string(group), reversingEnclave());
    EXPECT_EQ(front->storeKeyDataSEWrapped(keyA, account, true), KeyStoreOutcome::enclaveWrapped());
    EXPECT_EQ(stored(wrappedService, wrappedAccount, KeychainHome::login), Bytes(keyA.rbegin(), keyA.rend()));
    EXPECT_EQ(front->retrieveKeyDataSEWrapped(account, false, true, true), keyA);
    EXPECT_TRUE(front->isKeyEnclaveWrapped(account));
    EXPECT_EQ(*errorOf([&] { front->storeKeyDataSEWrapped(keyB, account, true); }),
              KeychainError::storeFailed(-25299));
}

TEST_F(KeychainFrontTest, FailedWrapStageIsReportedAndNextReadWraps) {
    for (const std::string stage : {"wrap", "verify"}) {
        SCOPED_TRACE(stage);
        // Each stage has its own account, so the key left by the previous round does not count as
        // a duplicate.
        const std::string at = "encryption_key_" + stage;
        front = makeFront(std::string(group), reversingEnclave(stage));
        EXPECT_EQ(front->storeKeyDataSEWrapped(keyA, at, true), KeyStoreOutcome::dataProtection(stage));

        auto healthy = makeFront(std::string(group), reversingEnclave());
        // A front with a working enclave finds the plaintext key, wraps it and removes the
        // data-protection copy, so an earlier failure is made good by the next migrating read.
        EXPECT_EQ(healthy->retrieveKeyDataSEWrapped(at, false, true, true), keyA);
        EXPECT_EQ(stored(wrappedService, at + "-se-wrapped", KeychainHome::login), Bytes(keyA.rbegin(), keyA.rend()));
        EXPECT_EQ(storedData(at, KeychainHome::dataProtection), std::nullopt);
    }
    front = makeFront(std::string(group), reversingEnclave());
    // Here wrapping works and the add of the wrapped item is refused. The next add, of the
    // plaintext key, goes through, and the outcome names "store" as the failed stage.
    seam->failNext(Op::add, KeychainStatus::notAvailable);
    EXPECT_EQ(front->storeKeyDataSEWrapped(keyA, "encryption_key_store", true), KeyStoreOutcome::dataProtection("store"));
}

TEST_F(KeychainFrontTest, WrappedKeyReadFailures) {
    front = makeFront(std::string(group), reversingEnclave());
    ASSERT_EQ(front->storeKeyDataSEWrapped(keyA, account, true), KeyStoreOutcome::enclaveWrapped());
    // A decoy: if a failed unwrap fell back to the plaintext homes, the read would return `keyB`
    // instead of throwing.
    putData(account, KeychainHome::login, keyB);

    const std::vector<std::pair<std::string, KeychainError>> cases{
        {"locked", KeychainError::authenticationDeferred(-25308)},
        {"unwrap", KeychainError::retrieveFailed(-26275)},
    };
    for (const auto& [stage, expected] : cases) {
        auto broken = makeFront(std::string(group), reversingEnclave(stage));
        const auto error = errorOf([&] { broken->retrieveKeyDataSEWrapped(account, false, true, true); });
        ASSERT_TRUE(error) << stage;
        EXPECT_EQ(*error, expected) << "the plaintext homes are not consulted";
    }
    // Here the keyring refuses to hand out the wrapped item, while in the "locked" case above the
    // enclave refuses to unwrap it. Both end in the same deferred error.
    seam->failNext(Op::read, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(*errorOf([&] { front->retrieveKeyDataSEWrapped(account, false, true, true); }),
              KeychainError::authenticationDeferred(-25308));
}

TEST_F(KeychainFrontTest, StrayPlaintextCopiesOfWrappedKey) {
    Conflicts conflicts;
    front = makeFront(std::string(group), reversingEnclave());
    front->setKeyConflictHandler(conflicts.handler());
    ASSERT_EQ(front->storeKeyDataSEWrapped(keyA, account, true), KeyStoreOutcome::enclaveWrapped());
    putData(account, KeychainHome::login, keyA);
    putData(account, KeychainHome::dataProtection, keyB);

    EXPECT_EQ(front->retrieveKeyDataSEWrapped(account, false, true, false), keyA);
    EXPECT_EQ(storedData(account, KeychainHome::login), keyA) << "only a migrating read removes copies";

    EXPECT_EQ(front->retrieveKeyDataSEWrapped(account, false, true, true), keyA);
    EXPECT_EQ(storedData(account, KeychainHome::login), std::nullopt);
    EXPECT_EQ(storedData(account, KeychainHome::dataProtection), keyB);
    using Seen = std::pair<std::string, KeyConflict>;
    // The list holds exactly one entry: the plain read before reported nothing, and the identical
    // login copy was removed without a report.
    EXPECT_EQ(conflicts.seen, (std::vector<Seen>{{account, KeyConflict::wrappedAndDataProtectionPlaintext}}));

    // The data-protection home uses a service name of its own. Clearing its copy leaves the login
    // key as the only possible conflict for the last read.
    ASSERT_EQ(seam->remove({"com.velmora.encryption.data-protection", account, KeychainHome::dataProtection, true}),
              KeychainStatus::success);
    putData(account, KeychainHome::login, keyB);
    EXPECT_EQ(front->retrieveKeyDataSEWrapped(account, false, true, true), keyA);
    EXPECT_EQ(conflicts.seen.back(), (Seen{account, KeyConflict::wrappedAndLoginPlaintext}));
}

} // namespace
} // namespace velmora::testing
