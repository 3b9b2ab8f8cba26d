#pragma once

#include "app/crypto/keychain/KeyConflict.hpp"
#include "app/crypto/keychain/KeyStoreOutcome.hpp"
#include "app/crypto/keychain/KeychainError.hpp"
#include "app/crypto/keychain/KeychainImplementation.hpp"
#include "app/crypto/keychain/KeychainWriteMode.hpp"
#include "app/crypto/keychain/SecureEnclaveBackend.hpp"
#include "app/model/ClipboardMetadata.hpp"
#include "core/account/keychain/AuthenticationContext.hpp"
#include "core/account/keychain/KeychainItemOperations.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Bytes.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class SerialQueue;
struct KeychainManagerState;

// The app's single front to the system keyring: secret data items by
// identifier, master keys in their best home, moves of keys between homes,
// the shared authentication context, and a few side stores.
//
// All state lives behind one serial queue ("com.velmora.keychain") that the
// public operations enter synchronously. Never call the front from code that
// runs on that queue. The key-conflict handler is called on the detecting
// thread, outside the queue, so it may call the front again.
class KeychainManager {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using NowFunction = std::function<TimePoint()>;

    // Seconds within which no keychain call is made after an authentication failure.
    static constexpr std::chrono::seconds authFailureCooldown{30};
    // The longest the front's own authentication context is reused.
    static constexpr std::chrono::seconds contextReuseInterval{300};
    static constexpr const char* cloudKitSyncKeyAccount = "cloudkit-sync-key";

    // A key found in a plaintext home.
    struct PlaintextKey {
        Bytes data;
        KeychainImplementation implementation = KeychainImplementation::fileBased;
        // Read from the login home because the data-protection home was
        // unreachable; such a key is never moved.
        bool stayInLoginKeychain = false;
    };
    struct PlaintextKeyRead {
        std::optional<PlaintextKey> key;
        bool dataProtectionUnreachable = false;
    };

    // `usesInMemoryStore` keeps every data item, master key and the sync key
    // in memory (test mode). Without `dataProtectionAccessGroup` the
    // data-protection home is not used. `movesKeysToDataProtection` is false in
    // a self-test run: keys are then read where they are.
    KeychainManager(std::shared_ptr<KeychainItemOperations> items, SecureEnclaveBackend enclave, bool usesInMemoryStore,
                    std::optional<std::string> dataProtectionAccessGroup, bool movesKeysToDataProtection,
                    NowFunction now = systemNow);
    ~KeychainManager();
    KeychainManager(const KeychainManager&) = delete;
    KeychainManager& operator=(const KeychainManager&) = delete;

    // The process-wide front over the Secret Service (in memory with --testing
    // or --testing-library, unless the run keeps its keys on the keyring),
    // built on first use.
    static KeychainManager& shared();
    // Builds a front the way shared() is built (the self test uses a second one).
    static std::unique_ptr<KeychainManager> makeDefault();

    // Computed once per process from the process arguments: "--testing" or
    // "--testing-library". Never inferred from the way the process was started.
    static bool isTestingMode();
    // Whether this process holds its keys in memory: a test run does, unless it
    // also has "--testing-account-keyring", which keeps the keys (the history's
    // and the account's) on the session's keyring as a normal launch does, so
    // that a history outlives a restart. Computed once per process.
    static bool usesInMemoryKeys();
    // The decision behind usesInMemoryKeys, for made-up arguments.
    static bool usesInMemoryKeys(const std::vector<std::string>& arguments);
    // VELMORA_SELFTEST=1 or the argument "--selftest" or "--self-test", computed once per process.
    static bool isSelfTestRun();
    static bool isSelfTestRequested(const std::map<std::string, std::string>& environment,
                                    const std::vector<std::string>& arguments);
    // The application identifier used as the data-protection access group.
    static std::optional<std::string> signedApplicationIdentifier();
    static TimePoint systemNow() { return std::chrono::system_clock::now(); }

    const std::string& serviceName() const { return serviceName_; }
    bool usesInMemoryStore() const { return usesInMemoryStore_; }

    // --- Data items -------------------------------------------------------------
    void storeData(const Bytes& data, const std::string& identifier, KeychainWriteMode mode,
                   KeychainImplementation in);
    // Absent when there is no item. A value read once is served from the
    // session cache until a store or delete of the same item through this front.
    std::optional<Bytes> retrieveData(const std::string& identifier, bool allowingUserInteraction,
                                      bool forcingNonInteractiveContext, KeychainImplementation in,
                                      bool recordsAuthFailure);
    // Deleting an item that is not there succeeds.
    void deleteData(const std::string& identifier, KeychainImplementation in, bool recordsAuthFailure);
    // Never prompts; an item that exists but is locked exists.
    bool dataItemExists(const std::string& identifier, KeychainImplementation in);
    std::optional<KeychainDictionary> storedAttributes(const std::string& identifier, KeychainImplementation in);
    void setKeyConflictHandler(KeyConflictHandler handler);

    // --- Master keys --------------------------------------------------------------
    // Stores key bytes add-only in the best home available and says where they
    // went. Fails with storeFailed(errSec::duplicateItem) when any home already
    // holds a key at the account.
    KeyStoreOutcome storeKeyDataSEWrapped(const Bytes& key, const std::string& account,
                                          bool allowLoginKeychainFallback);
    // The plain key bytes at an account, or absent. With `migrating`, a key
    // found in a lower home is settled into the best one.
    std::optional<Bytes> retrieveKeyDataSEWrapped(const std::string& account, bool allowingUserInteraction,
                                                  bool forcingNonInteractiveContext, bool migrating);
    bool isKeyEnclaveWrapped(const std::string& account);
    // Absent when the answer cannot be given (keyring locked or unreachable).
    std::optional<bool> isKeyInLoginKeychain(const std::string& account);
    bool isSecureEnclaveAvailable() const;

    // --- Plaintext key homes -----------------------------------------------------------
    PlaintextKeyRead readPlaintextKey(const std::string& account, bool allowingUserInteraction,
                                      bool forcingNonInteractiveContext);
    void settlePlaintextKey(const PlaintextKey& key, const std::string& account, bool wrapped);
    void removeStrayPlaintextCopies(const Bytes& key, const std::string& account);
    // True only when the key now lives in the data-protection home alone.
    bool migrateKeyToDataProtection(const Bytes& key, const std::string& account);
    void reconcileLoginKeychainCopy(const Bytes& key, const std::string& account);

    // --- Authentication context -------------------------------------------------------
    // The authentication service lends its context after the user
    // authenticated, and withdraws it (nullptr) when the session locks. Only a
    // weak reference is kept.
    void setSharedAuthenticationContext(const std::shared_ptr<AuthenticationContext>& context);

    // --- Side stores ----------------------------------------------------------------------
    // The latest metadata per clip identifier, in memory only.
    void storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& identifier);
    std::optional<ClipboardMetadata> retrieveClipboardMetadata(const std::string& identifier);
    void deleteClipboardMetadata(const std::string& identifier);
    // The sync key, created once (an ordinary keyring item here).
    SymmetricKey getOrCreateCloudKitSyncKey();

private:
    enum class WrapOutcomeKind { wrapped, enclaveUnavailable, alreadyWrapped, failed };
    struct WrapOutcome {
        WrapOutcomeKind kind;
        std::string stage; // failed only: "wrap", "verify" or "store"
    };

    std::string dataService(KeychainImplementation in) const;
    bool aim(KeychainDictionary& query, KeychainImplementation at) const;
    OSStatus keyItemStatus(const std::string& service, const std::string& account, KeychainImplementation in);
    OSStatus writeItem(KeychainDictionary item, KeychainWriteMode mode);
    std::string cacheKey(const std::string& identifier, KeychainImplementation in) const;
    void checkCooldown() const;
    void configureAuthenticationContext(KeychainDictionary& query);
    void refreshAuthenticationContextIfNeeded();
    void markAuthFailure();
    void notifyConflict(const std::string& account, KeyConflict conflict);
    void dropCachedValue(const std::string& identifier, KeychainImplementation in);

    WrapOutcome secureEnclaveWrapAndStore(const Bytes& key, const std::string& account, KeychainWriteMode mode);
    std::optional<Bytes> readWrappedKeyBlob(const std::string& account, bool allowingUserInteraction);
    OSStatus storeWrappedKeyBlob(const Bytes& blob, const std::string& account, KeychainWriteMode mode);
    void reportWrapOutcomeForStore(const WrapOutcome& outcome, const std::string& account);
    KeyStoreOutcome storeFallbackKey(const Bytes& key, const std::string& account,
                                     const std::optional<std::string>& afterWrapFailure,
                                     bool allowLoginKeychainFallback);

    const std::string serviceName_;
    const std::shared_ptr<KeychainItemOperations> items_;
    const SecureEnclaveBackend enclave_;
    const bool usesInMemoryStore_;
    const std::optional<std::string> dataProtectionAccessGroup_;
    const bool movesKeysToDataProtection_;
    const NowFunction now_;
    std::unique_ptr<KeychainManagerState> state_; // touched only on queue_
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace velmora
