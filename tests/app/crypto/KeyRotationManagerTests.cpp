/*
 * Checks how KeyRotationManager finds or makes the active key and how it answers lookups by id. A
 * pointer item in the keychain holds the active id, and the key is stored under "encryption_key_"
 * plus that id. The fixture's in-memory items can be made to fail and count their reads, so
 * comparing copyCalls before and after a call tells a remembered answer from a keychain read.
 * Tests that replace the items also rebuild the front and then the manager, since each is bound to
 * the one before it.
 */
#include "KeyRotationTestSupport.hpp"

namespace velmora::testing {
namespace {

// The two keys differ in every byte, so a comparison shows which one was returned.
const Bytes keyA(32, 0xAA);
const Bytes keyB(32, 0xBB);

TEST_F(KeyRotationTest, FirstRunCreatesTheKeyAndItsPointer) {
    LogCapture log;
    EXPECT_FALSE(manager->isActiveKeyUnavailable()); // nothing has been tried yet
    EXPECT_TRUE(manager->prepareActiveKey());
    // The info line appears on generation, so a count of one shows that a single key was made.
    EXPECT_EQ(log.count(LogLevel::info, "Generated and stored new encryption key for id"), 1);
    EXPECT_EQ(pointer(), bytesOf("test-v1"));

    const KeyMaterial material = manager->currentKeyMaterial();
    EXPECT_EQ(material.keyId, "test-v1");
    EXPECT_EQ(manager->keyVersion().version, "test-v1");

    // The next process loads the same key.
    auto next = makeManager();
    // Equal keys in two managers show that the key came back from the keychain and was not just
    // kept in the first manager's memory.
    EXPECT_EQ(next->currentKeyMaterial().key, material.key);
    EXPECT_TRUE(auditEvents().empty()); // the data-protection home is the best this computer has
}

TEST_F(KeyRotationTest, ThePointerChoosesTheKeyId) {
    struct Case {
        const char* name;
        std::optional<Bytes> pointer;
        // Empty means that no key is stored, which forces the load to generate one.
        std::optional<std::string> storedId;
        std::string expectedId;
        bool generated;
    };
    // An unusable pointer, empty or not valid UTF-8, leads to the default id "test-v1". A readable
    // pointer is followed even when its key is missing: "key-lost" keeps its id and gets a new
    // key, and does not fall back to "test-v1".
    const Case cases[] = {
        {"pointer to a stored key", bytesOf("key-9"), "key-9", "key-9", false},
        {"empty pointer", Bytes{}, "test-v1", "test-v1", false},
        {"pointer not UTF-8", Bytes{0xFF, 0xFE}, "test-v1", "test-v1", false},
        {"pointer to a missing key", bytesOf("key-lost"), std::nullopt, "key-lost", true},
    };
    for (const auto& c : cases) {
        // Fresh items for each row, or a key or pointer left by the row before would change which
        // id is chosen.
        items = std::make_shared<ScriptedItems>();
        front = std::make_unique<KeychainManager>(items, SecureEnclaveBackend::system(), false,
                                                  std::string("com.velmora.app"), true,
                                                  [this] { return clock.wallNow(); });
        if (c.pointer) {
            front->storeData(*c.pointer, "encryption_key_current_id", KeychainWriteMode::addOnly,
                             KeychainImplementation::fileBased);
        }
        if (c.storedId) putKey(*c.storedId, keyA);
        manager = makeManager();

        const KeyMaterial material = manager->currentKeyMaterial();
        EXPECT_EQ(material.keyId, c.expectedId) << c.name;
        EXPECT_EQ(manager->currentKeyId(), c.expectedId) << c.name;
        // Compares two truth values: a stored key must come back as keyA, and a generated one must
        // differ from it.
        EXPECT_EQ(keyBytes(material.key) == keyA, !c.generated) << c.name;
        if (c.generated) {
            EXPECT_EQ(pointer(), bytesOf(c.expectedId)) << c.name;
        }
    }
}

// A read error is not the same as an absent key. Generating one here could leave a second key
// beside a stored one that merely could not be read.
TEST_F(KeyRotationTest, AFailedReadCreatesNothingAndLeavesTheKeyUnavailable) {
    items->failWith(errSec::notAvailable);
    LogCapture log;
    EXPECT_FALSE(manager->prepareActiveKey());
    EXPECT_TRUE(manager->isActiveKeyUnavailable());
    EXPECT_EQ(log.count(LogLevel::error, "Encryption key unavailable — nothing will be encrypted until the keychain answers (CLIP-917): "), 1);
    try {
        // Without a loaded key this throws instead of returning empty material, so the next line
        // is reached only if it wrongly succeeds.
        manager->currentKeyMaterial();
        ADD_FAILURE() << "a key without a load";
    } catch (const EncryptionError& error) {
        EXPECT_EQ(error.code(), EncryptionError::Code::keyNotAvailable);
    }
    const int calls = items->copyCalls;
    EXPECT_FALSE(manager->getEncryptionKey("key-1").has_value());
    EXPECT_EQ(items->copyCalls, calls); // no active key: no lookup
    EXPECT_FALSE(manager->isActiveKeyEnclaveWrapped());
    // The empty optional means that the home is unknown because no key is loaded; a definite "no"
    // would be false.
    EXPECT_FALSE(manager->isActiveKeyInLoginKeychain().has_value());

    // The failure has to be lifted first, otherwise the reads below would come back empty whether
    // or not something had been stored.
    items->failWith(std::nullopt);
    EXPECT_FALSE(pointer().has_value());
    EXPECT_FALSE(front->dataItemExists("encryption_key_test-v1", KeychainImplementation::dataProtection));
}

TEST_F(KeyRotationTest, LookupByIdRemembersKeysAndAbsentIds) {
    putKey("key-old", keyB);
    const KeyMaterial active = manager->currentKeyMaterial();

    // "current_id" is accepted as another name for the active key, next to its real id.
    EXPECT_EQ(manager->getEncryptionKey("current_id"), active.key);
    EXPECT_EQ(manager->getEncryptionKey("test-v1"), active.key);

    int calls = items->copyCalls;
    EXPECT_EQ(keyBytes(*manager->getEncryptionKey("key-old")), keyB);
    // The first lookup of a stored key that is not active reads the keychain; the repeat below
    // must be answered from memory.
    EXPECT_GT(items->copyCalls, calls);
    calls = items->copyCalls;
    EXPECT_EQ(keyBytes(*manager->getEncryptionKey("key-old")), keyB);
    EXPECT_EQ(items->copyCalls, calls);

    // An unknown id falls back to the active key and reaches the keychain once.
    EXPECT_EQ(manager->getEncryptionKey("key-unknown"), active.key);
    calls = items->copyCalls;
    EXPECT_EQ(manager->getEncryptionKey("key-unknown"), active.key);
    EXPECT_EQ(items->copyCalls, calls);
}

TEST_F(KeyRotationTest, TheSetOfAbsentIdsStartsAgainAfter256) {
    // The active key has to be loaded first, because without it a lookup returns before it reaches
    // the keychain and remembers nothing.
    manager->prepareActiveKey();
    // Fills the set exactly, with key-x0 to key-x255.
    for (int i = 0; i < 256; ++i) manager->getEncryptionKey("key-x" + std::to_string(i));
    int calls = items->copyCalls;
    manager->getEncryptionKey("key-x0");
    EXPECT_EQ(items->copyCalls, calls); // still remembered

    manager->getEncryptionKey("key-x256"); // the set is full: emptied, then this id is added
    EXPECT_GT(items->copyCalls, calls);
    calls = items->copyCalls;
    manager->getEncryptionKey("key-x256");
    EXPECT_EQ(items->copyCalls, calls);
    // Id key-x0 was forgotten when the set was emptied, so it costs a keychain read again.
    manager->getEncryptionKey("key-x0");
    EXPECT_GT(items->copyCalls, calls);
}

TEST_F(KeyRotationTest, ALookupThatFailsToReadGivesTheActiveKeyAndRemembersNothing) {
    const KeyMaterial active = manager->currentKeyMaterial();
    items->failWith(errSec::notAvailable);
    LogCapture log;
    // The caller gets the active key and no error, just as for an unknown id; only the log line
    // below tells the two apart.
    EXPECT_EQ(manager->getEncryptionKey("key-7"), active.key);
    EXPECT_EQ(log.count(LogLevel::error, "present but unwrap failed"), 1);
    items->failWith(std::nullopt);
    putKey("key-7", keyA);
    // Had the failed lookup been noted as an absent id, this call would give the active key and
    // not the stored one.
    EXPECT_EQ(keyBytes(*manager->getEncryptionKey("key-7")), keyA);
}

TEST_F(KeyRotationTest, StorageQueriesAskAboutTheActiveAccount) {
    putKey("test-v1", keyA);
    EXPECT_FALSE(manager->isActiveKeyEnclaveWrapped());
    // Holds a value this time: the account was found, and not in the login entries.
    EXPECT_EQ(manager->isActiveKeyInLoginKeychain(), std::optional<bool>(false));
}

TEST_F(KeyRotationTest, AStoredKeyOfAnUnusableLengthFailsTheLoadAndIsKept) {
    // Five bytes cannot serve as a key, so the item is found but the load fails.
    putKey("test-v1", Bytes(5, 0x01));
    EXPECT_FALSE(manager->prepareActiveKey());
    EXPECT_TRUE(manager->isActiveKeyUnavailable());
    // The load neither deletes nor replaces the item; its bytes are still there under the same
    // account.
    EXPECT_EQ(front->retrieveKeyDataSEWrapped("encryption_key_test-v1", false, false, false), Bytes(5, 0x01));
}

TEST_F(KeyRotationTest, TestingModeNeverTouchesTheKeychainForTheMasterKey) {
    // New items bring a read counter that starts at zero, which the check on copyCalls relies on.
    items = std::make_shared<ScriptedItems>();
    front = std::make_unique<KeychainManager>(items, SecureEnclaveBackend::system(), false,
                                              std::string("com.velmora.app"), true, [this] { return clock.wallNow(); });
    // True keeps the master key in memory, so it is made without a keychain read.
    manager = makeManager(true);
    const KeyMaterial material = manager->currentKeyMaterial();
    EXPECT_EQ(material.keyId, "test-v1");
    EXPECT_EQ(manager->getEncryptionKey("test-v1"), material.key);
    EXPECT_EQ(items->copyCalls, 0);
    EXPECT_FALSE(manager->isActiveKeyUnavailable());
    // The storage queries still ask the front about the account.
    EXPECT_FALSE(manager->isActiveKeyEnclaveWrapped());
    EXPECT_GT(items->copyCalls, 0);
}

} // namespace
} // namespace velmora::testing
