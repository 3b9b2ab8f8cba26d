#pragma once

#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/crypto/keychain/KeyConflict.hpp"
#include "app/crypto/keychain/KeyStoreOutcome.hpp"
#include "app/model/SecurityAuditEvent.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace velmora {

class KeychainManager;

// The one holder of the local master key. The key lives in the keyring at
// "encryption_key_<id>"; the item "encryption_key_current_id" names the id in
// use. The first use loads the key (creating and storing one on first run);
// a failed load is retried across lock boundaries and on the user's request.
//
// Lock order: initLock_ may be held while the keychain front is called (the
// front enters its own queue synchronously); nothing the front runs on its
// queue calls back in here. Audit events leave through auditSink, which must
// not block (MasterKeyAuditSink hands them to a background queue).
class KeyRotationManager : public EncryptionKeyProvider {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using NowFunction = std::function<TimePoint()>;
    using AuditSink = std::function<void(const SecurityAuditEvent&)>;

    static constexpr const char* initialKeyId = "test-v1";
    static constexpr const char* currentKeyIDStorageKey = "encryption_key_current_id";
    static constexpr const char* keyAccountPrefix = "encryption_key_";
    // A key id that always means the active key.
    static constexpr const char* currentIdAlias = "current_id";
    static constexpr std::size_t maxVersionsKnownAbsent = 256;

    struct KeyVersion {
        std::string version;
        TimePoint createdAt;
    };

    // `usesInMemoryKey` (testing mode) keeps a fresh random key in memory and
    // never reads or writes a master key or pointer in the keyring. The
    // constructor installs the key-conflict handler on `keychain`.
    KeyRotationManager(KeychainManager& keychain, bool usesInMemoryKey, NowFunction now, AuditSink auditSink);
    ~KeyRotationManager() override;
    KeyRotationManager(const KeyRotationManager&) = delete;
    KeyRotationManager& operator=(const KeyRotationManager&) = delete;

    // The process-wide manager over KeychainManager::shared(), with an
    // in-memory key when that front keeps its keys in memory, auditing through
    // MasterKeyAuditSink::shared().
    static KeyRotationManager& shared();
    static bool isTestingMode();

    // --- The active key ---------------------------------------------------------------
    // Runs the first load if it has not run; true when an active key is present.
    bool prepareActiveKey();
    // Runs the first load if it has not run; throws EncryptionError::keyNotAvailable without a key.
    KeyMaterial currentKeyMaterial() override;
    // The key stored under `keyId`, else the active key; absent when there is no active key.
    std::optional<SymmetricKey> getEncryptionKey(const std::string& keyId) override;
    // True exactly when a load has failed and no key is present; never starts a load, nor waits
    // for one in the keychain (a load in flight answers as the last one committed).
    bool isActiveKeyUnavailable() const;
    KeyVersion keyVersion() const;
    std::string currentKeyId() const;

    // --- Where the active key lives -------------------------------------------------------
    bool isActiveKeyEnclaveWrapped();
    // Absent when the key is unavailable or the keyring cannot answer.
    std::optional<bool> isActiveKeyInLoginKeychain();

    // --- Retries across lock boundaries ------------------------------------------------------
    void noteLockBoundary();
    void noteUnlockBoundary();
    // One automatic retry per lock-and-unlock cycle (or one after a failed
    // first load), never while the screen is known locked or after the user
    // cancelled a prompt. Blocks for the keychain work; call it off the main thread.
    bool retryActiveKeyAfterUnlockIfNeeded();
    // The user's explicit retry: may prompt. Blocks; call it off the main thread.
    bool retryActiveKeyLoadFromUserAction();

    // --- Audit events -----------------------------------------------------------------------
    // The event for a new key stored below the best home, or absent.
    static std::optional<SecurityAuditEvent> storageEvent(const KeyStoreOutcome& outcome, const std::string& account,
                                                          TimePoint now);
    static SecurityAuditEvent conflictEvent(const std::string& account, KeyConflict conflict, TimePoint now);
    // Logs and sends the storage event of a new key, when there is one.
    void record(const KeyStoreOutcome& outcome, const std::string& account);

private:
    struct ResolvedActiveKey {
        std::string keyId;
        SymmetricKey key;
        bool generated = false;
    };
    struct LoadFailure {
        std::string description;
        bool userCanceled = false;
    };
    using LoadResult = std::variant<ResolvedActiveKey, LoadFailure>;

    static std::string account(const std::string& keyId) { return keyAccountPrefix + keyId; }
    bool isUnavailableLocked() const REQUIRES(initLock_) { return !activeKey_ && keyLoadFailedAt_.has_value(); }
    void ensureFirstLoad();
    void loadActiveKeyFromKeychainLocked(bool resolveCurrentKeyIdFromPointer) REQUIRES(initLock_);
    LoadResult resolveActiveKey(const std::string& startingKeyId, bool resolvePointer, bool allowingUserInteraction,
                                bool forcingNonInteractiveContext);
    ResolvedActiveKey resolveOrThrow(const std::string& startingKeyId, bool resolvePointer,
                                     bool allowingUserInteraction, bool forcingNonInteractiveContext);
    void commitLoadLocked(LoadResult result) REQUIRES(initLock_);

    const Logger logger_{"KeyRotation"};
    KeychainManager& keychain_;
    const NowFunction now_;
    const AuditSink auditSink_;

    // isUnavailableLocked() as of the last load committed: asked from main (the tray, the popup)
    // without waiting behind a load that is in the keyring.
    std::atomic<bool> unavailable_{false};
    mutable Mutex initLock_; // guards everything below
    std::string currentKeyId_ GUARDED_BY(initLock_) = initialKeyId;
    KeyVersion keyVersion_ GUARDED_BY(initLock_);
    std::optional<SymmetricKey> activeKey_ GUARDED_BY(initLock_);
    std::map<std::string, SymmetricKey> knownKeys_ GUARDED_BY(initLock_);
    std::optional<TimePoint> keyLoadFailedAt_ GUARDED_BY(initLock_);
    std::set<std::string> versionsKnownAbsent_ GUARDED_BY(initLock_);
    bool keychainInitialized_ GUARDED_BY(initLock_) = false;
    bool userRetryInFlight_ GUARDED_BY(initLock_) = false;
    bool autoRetryBudget_ GUARDED_BY(initLock_) = false;
    bool isKnownLocked_ GUARDED_BY(initLock_) = false;
    bool sawLockSinceLastRetry_ GUARDED_BY(initLock_) = false;
    bool autoRetryInFlight_ GUARDED_BY(initLock_) = false;
    bool lastFailureWasUserCanceled_ GUARDED_BY(initLock_) = false;
};

} // namespace velmora
