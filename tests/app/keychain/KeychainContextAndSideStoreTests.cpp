/*
 * Tests which authentication context the keychain front attaches to item calls, how it keeps clip
 * metadata, the CloudKit sync key and local sync secrets, and how its queue treats concurrent
 * callers. Tests drive front and then look at items, which remembers the last context and counts
 * calls, or at seam, which holds the stored items. Failures are scripted just before the call that
 * should meet them. Context age follows a clock the tests advance by hand, so none of them waits
 * out the 300 seconds.
 */
#include "KeychainTestSupport.hpp"

#include "app/crypto/keychain/KeychainLocalSyncSecretBackend.hpp"
#include "app/model/ClipboardMetadata.hpp"
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <future>
#include <mutex>
#include <thread>

namespace velmora::testing {
namespace {

using Op = MemoryKeychainSeam::Operation;
using namespace std::chrono_literals;
constexpr auto login = KeychainImplementation::fileBased;

// The key hands its bytes only to a callback, so they are copied out for comparison.
Bytes keyBytes(const SymmetricKey& key) {
    return key.withUnsafeBytes([](auto span) { return Bytes(span.begin(), span.end()); });
}

ClipboardMetadata metadataFor(const std::string& identifier, const std::string& checksum) {
    return ClipboardMetadata(identifier, "public.utf8-plain-text", Date(10), 4, checksum, 0, std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// --- Authentication context -------------------------------------------------------------

TEST_F(KeychainFrontTest, OwnContextNeverAllowsPrompts) {
    front->storeData(bytesOf("v"), "item", KeychainWriteMode::addOnly, login);
    const auto context = items->lastContext();
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->interactionNotAllowed());

    front->deleteData("item", login, true);
    // Shared pointers compare by address, so this demands the same context object, not an equal
    // one.
    EXPECT_EQ(items->lastContext(), context) << "reused within 300 seconds";

    // A read that may ask the user carries no context at all.
    front->retrieveData("item", true, false, login, true);
    EXPECT_EQ(items->lastContext(), nullptr);
}

TEST_F(KeychainFrontTest, OwnContextIsRenewedAfterThreeHundredSeconds) {
    front->deleteData("a", login, true);
    // Holding this pointer keeps the old context alive, so a new one cannot land at the same
    // address and the later comparison means something.
    const auto first = items->lastContext();
    clock.advance(299s);
    front->deleteData("a", login, true);
    EXPECT_EQ(items->lastContext(), first);
    // The context is now too old by either measure: 600 s since it was made and 301 s since it was
    // last used.
    clock.advance(301s);
    front->deleteData("a", login, true);
    EXPECT_NE(items->lastContext(), first);
    EXPECT_TRUE(first->isInvalidated());
}

TEST_F(KeychainFrontTest, LentContextIsUsedUntilWithdrawnAndThenAged) {
    auto lent = std::make_shared<AuthenticationContext>();
    front->setSharedAuthenticationContext(lent);
    front->deleteData("a", login, true);
    EXPECT_EQ(items->lastContext(), lent);
    EXPECT_TRUE(lent->allowsInteraction());

    // Locked: the same context, without prompts, until 300 s after its last adoption.
    front->setSharedAuthenticationContext(nullptr);
    clock.advance(200s);
    front->deleteData("a", login, true);
    EXPECT_EQ(items->lastContext(), lent);
    EXPECT_TRUE(lent->interactionNotAllowed());
    // 200 + 101 = 301 s since adoption. The use at 200 s did not restart the age, or the context
    // would still be in use.
    clock.advance(101s);
    front->deleteData("a", login, true);
    EXPECT_NE(items->lastContext(), lent);
}

TEST_F(KeychainFrontTest, AuthFailureInvalidatesTheLentContext) {
    auto lent = std::make_shared<AuthenticationContext>();
    front->setSharedAuthenticationContext(lent);
    seam->failNext(Op::remove, KeychainStatus::authFailed);
    ASSERT_TRUE(errorOf([&] { front->deleteData("a", login, true); }));
    // The caller's own object is invalidated, not just dropped by the front.
    EXPECT_TRUE(lent->isInvalidated());
}

TEST_F(KeychainFrontTest, FrontDoesNotKeepAWithdrawnContextAlive) {
    auto lent = std::make_shared<AuthenticationContext>();
    std::weak_ptr<AuthenticationContext> watch = lent;
    front->setSharedAuthenticationContext(lent);
    // Drops the test's last strong reference. The context can expire only if the front holds none,
    // and the front then falls back to a context of its own that allows no prompts.
    lent.reset();
    front->deleteData("a", login, true);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(items->lastContext()->interactionNotAllowed());
}

// --- Side stores --------------------------------------------------------------------------

TEST_F(KeychainFrontTest, MetadataTableKeepsLatestRecordInMemoryOnly) {
    front->storeClipboardMetadata(metadataFor("clip", "first"), "clip");
    front->storeClipboardMetadata(metadataFor("clip", "second"), "clip");
    const auto found = front->retrieveClipboardMetadata("clip");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->checksum, "second");
    EXPECT_EQ(items->callCount(), 0u);
    EXPECT_FALSE(makeFront()->retrieveClipboardMetadata("clip")) << "a new front starts empty";

    front->deleteClipboardMetadata("clip");
    // Deleting a record that is already gone must pass quietly.
    front->deleteClipboardMetadata("clip");
    EXPECT_FALSE(front->retrieveClipboardMetadata("clip"));
}

TEST_F(KeychainFrontTest, SyncKeyIsCreatedOnceAsSynchronizableItem) {
    const SymmetricKey key = front->getOrCreateCloudKitSyncKey();
    EXPECT_EQ(key.bitCount(), 256u);
    const auto read = seam->read({"com.velmora.encryption", "cloudkit-sync-key", KeychainHome::login, true});
    ASSERT_TRUE(read.item);
    EXPECT_TRUE(read.item->synchronizable);
    EXPECT_EQ(read.item->data, keyBytes(key));
    // A second front finds the stored key and returns it instead of creating another.
    EXPECT_TRUE(makeFront()->getOrCreateCloudKitSyncKey() == key);
}

TEST_F(KeychainFrontTest, SyncKeyFailures) {
    seam->failNext(Op::add, KeychainStatus::missingEntitlement);
    EXPECT_EQ(*errorOf([&] { front->getOrCreateCloudKitSyncKey(); }), KeychainError::storeFailed(-34018));
    EXPECT_EQ(seam->itemCount(), 0u);

    // A failed read is not taken for a missing key: the call throws, and no second key is created.
    seam->failNext(Op::read, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(*errorOf([&] { front->getOrCreateCloudKitSyncKey(); }), KeychainError::retrieveFailed(-25308));

    // Success without any data is an error too, and it carries the success status 0.
    items->scriptNextCopy({errSec::success, std::nullopt});
    EXPECT_EQ(*errorOf([&] { front->getOrCreateCloudKitSyncKey(); }), KeychainError::retrieveFailed(0));
}

TEST_F(KeychainFrontTest, SyncKeyOfOtherLengthIsKeptAsStored) {
    // New keys have 32 bytes, but a stored key of 16 is returned unchanged. One of 5 bytes is
    // refused as invalid data.
    items->scriptNextCopy({errSec::success, KeychainCopyResult(Bytes(16, 7))});
    EXPECT_EQ(keyBytes(front->getOrCreateCloudKitSyncKey()), Bytes(16, 7));
    items->scriptNextCopy({errSec::success, KeychainCopyResult(Bytes(5, 7))});
    EXPECT_EQ(*errorOf([&] { front->getOrCreateCloudKitSyncKey(); }), KeychainError::invalidData());
}

TEST_F(KeychainFrontTest, TestModeSyncKeyStaysForTheProcessOnly) {
    auto first = makeFront(std::string(group), SecureEnclaveBackend::system(), true, true);
    const SymmetricKey key = first->getOrCreateCloudKitSyncKey();
    EXPECT_TRUE(first->getOrCreateCloudKitSyncKey() == key);
    // A second front in this mode makes a different key, and the call count of zero shows that
    // neither key reached the item store.
    auto second = makeFront(std::string(group), SecureEnclaveBackend::system(), true, true);
    EXPECT_FALSE(second->getOrCreateCloudKitSyncKey() == key);
    EXPECT_EQ(items->callCount(), 0u);
}

TEST_F(KeychainFrontTest, LocalSyncSecretsAreLoginDataItems) {
    KeychainLocalSyncSecretBackend backend(*front);
    InMemoryLocalSyncSecretBackend memory;
    // Both backends go through the same steps, so the in-memory one has to match the keychain one:
    // a second store replaces the first, and removing an absent secret does not throw.
    for (LocalSyncSecretBackend* store : std::initializer_list<LocalSyncSecretBackend*>{&backend, &memory}) {
        EXPECT_EQ(store->retrieve("peer"), std::nullopt);
        store->store(bytesOf("one"), "peer");
        store->store(bytesOf("two"), "peer");
        EXPECT_EQ(store->retrieve("peer"), bytesOf("two"));
        store->remove("peer");
        EXPECT_EQ(store->retrieve("peer"), std::nullopt);
        EXPECT_NO_THROW(store->remove("peer"));
    }
    backend.store(bytesOf("secret"), "peer");
    EXPECT_EQ(storedData("peer", KeychainHome::login), bytesOf("secret"));

    seam->failNext(Op::add, KeychainStatus::interactionNotAllowed);
    // The status -25308 becomes authenticationDeferred here, whereas the sync key's read reports
    // it as retrieveFailed.
    EXPECT_EQ(*errorOf([&] { backend.store(bytesOf("x"), "other"); }), KeychainError::authenticationDeferred(-25308));
}

// --- Lock order ------------------------------------------------------------------------------

// The key manager holds its lock while it calls the front, and its conflict
// handler takes the same lock. Because the handler runs outside the front's
// queue, a conflict found on one thread never blocks the front for another.
TEST_F(KeychainFrontTest, ConflictHandlerRunsOutsideTheQueue) {
    std::mutex managerLock;
    std::promise<void> handlerEntered;
    // Setting a promise twice throws, so only the first handler call may do it.
    std::atomic<bool> enteredOnce{false};
    front->setKeyConflictHandler([&](const std::string&, KeyConflict) {
        if (!enteredOnce.exchange(true)) handlerEntered.set_value();
        std::lock_guard lock(managerLock);
        // The handler may use the front again.
        front->dataItemExists("audit-tip", login);
    });
    // Different bytes under one identifier in the two homes are what raises the conflict.
    putData("encryption_key_test-v1", KeychainHome::dataProtection, Bytes(32, 1));
    putData("encryption_key_test-v1", KeychainHome::login, Bytes(32, 2));

    // Taken before the reader starts, so the handler is certain to block on it.
    std::unique_lock holder(managerLock);
    auto reader = std::async(std::launch::async, [&] {
        return front->retrieveKeyDataSEWrapped("encryption_key_test-v1", false, true, true);
    });
    const bool handlerCalled = handlerEntered.get_future().wait_for(30s) == std::future_status::ready;
    // The handler now waits for managerLock; the front must still answer.
    auto other = std::async(std::launch::async, [&] {
        front->storeData(bytesOf("tip"), "audit-tip", KeychainWriteMode::addOrUpdate, login);
        return front->retrieveData("audit-tip", false, false, login, true);
    });
    // If the handler ran inside the queue, this call would wait behind it and time out. The 30 s
    // limit turns such a deadlock into a failed check.
    const bool frontAnswered = other.wait_for(30s) == std::future_status::ready;
    // Must come before the ASSERT lines. A failing ASSERT returns, and the futures' destructors
    // wait for their threads before holder is destroyed, so a handler still waiting for the lock
    // would hang the test.
    holder.unlock();
    ASSERT_TRUE(handlerCalled);
    ASSERT_TRUE(frontAnswered) << "the front was blocked while the handler waited";
    EXPECT_EQ(other.get(), bytesOf("tip"));
    // The data protection copy, filled with 1, wins over the login copy.
    EXPECT_EQ(reader.get(), Bytes(32, 1));
}

TEST_F(KeychainFrontTest, ConcurrentCallersAreSerialised) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Identifiers are unique across all 100 rounds, so a wrong read or a leftover item
                // points to interference between callers, not to a shared name.
                const std::string id = "item-" + std::to_string(t) + "-" + std::to_string(i);
                front->storeData(bytesOf(id), id, KeychainWriteMode::addOnly, login);
                EXPECT_EQ(front->retrieveData(id, false, false, login, true), bytesOf(id));
                front->deleteData(id, login, true);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(seam->itemCount(), 0u);
}

} // namespace
} // namespace velmora::testing
