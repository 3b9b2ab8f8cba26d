#pragma once

#include "core/account/keychain/KeychainItemOperations.hpp"
#include "core/account/keys/BiometricVaultKeyStoring.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// An error of a biometric evaluation, with its authentication error code
// (-2 cancelled by the user, -4 by the system, -9 by the app).
class BiometricEvaluationError : public std::runtime_error {
public:
    explicit BiometricEvaluationError(int code)
        : std::runtime_error("Biometric evaluation failed (" + std::to_string(code) + ")"), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// The access an item is created with: its protection class and whether it is
// released only after a match with the currently enrolled biometry.
struct BiometricItemAccess {
    std::string accessible{};
    bool biometryCurrentSet = false;
};

// The keychain calls of the biometric copy, one item at a time.
class BiometricKeychainSeam {
public:
    struct Copied {
        OSStatus status = 0;
        std::optional<Bytes> data{};
    };

    virtual ~BiometricKeychainSeam() = default;
    virtual OSStatus add(const std::string& service, const std::string& account, const Bytes& data,
                         const BiometricItemAccess& access) = 0;
    // presence is 0 or -25308 (there, but needs authentication).
    virtual bool exists(const std::string& service, const std::string& account);
    // Never prompts.
    virtual OSStatus presence(const std::string& service, const std::string& account) = 0;
    // The only call that may prompt.
    virtual Copied copy(const std::string& service, const std::string& account, const std::string& prompt) = 0;
    virtual OSStatus remove(const std::string& service, const std::string& account) = 0;
};

// The production seam over item operations: generic passwords in the
// data-protection home, never synchronised, no access group.
class SystemBiometricKeychain final : public BiometricKeychainSeam {
public:
    explicit SystemBiometricKeychain(std::shared_ptr<KeychainItemOperations> items) : items_(std::move(items)) {}

    OSStatus add(const std::string& service, const std::string& account, const Bytes& data,
                 const BiometricItemAccess& access) override;
    OSStatus presence(const std::string& service, const std::string& account) override;
    Copied copy(const std::string& service, const std::string& account, const std::string& prompt) override;
    OSStatus remove(const std::string& service, const std::string& account) override;

private:
    KeychainDictionary baseQuery(const std::string& service, const std::string& account) const;

    std::shared_ptr<KeychainItemOperations> items_;
};

// The keychain store: the entry under `service`, a pending entry under
// `service` + ".pending" (the two-phase write never leaves the account
// without a readable copy) and the opt-in marker "on" under `service` +
// ".opt-in", each per user id.
//
// This desktop has no biometric sensor the keyring can bind an item to:
// biometry is reported unavailable, the evaluation answers no, and the
// biometric access control cannot be made, so nothing is ever written to the
// entries. Reads, removal and the marker work over the keychain as they are.
class SystemBiometricVaultKeyStore final : public BiometricVaultKeyStoring {
public:
    // From a reason text to whether the user matched; may throw.
    using EvaluateBiometry = std::function<Task<bool>(std::string reason)>;
    // The access of the entries, or the error code of a failed creation.
    using MakeBiometricAccess = std::function<std::optional<BiometricItemAccess>(std::int32_t& errorCode)>;

    // The evaluation and the access control default to this desktop's:
    // evaluateDeviceBiometry and a creation that fails.
    SystemBiometricVaultKeyStore(std::string service, std::shared_ptr<BiometricKeychainSeam> keychain,
                                 EvaluateBiometry evaluateBiometry = nullptr,
                                 MakeBiometricAccess makeBiometricAccess = nullptr);

    // No biometric evaluation exists here: always false.
    static Task<bool> evaluateDeviceBiometry(std::string localizedReason);

    bool biometryAvailable() const override { return false; }
    Task<void> verifyBiometry(std::string prompt) override;
    bool hasEntry(const std::string& userID) override;
    void store(const BiometricVaultKeyEnvelope& envelope, const std::string& userID) override;
    BiometricVaultKeyEnvelope retrieve(const std::string& userID, const std::string& prompt) override;
    void clear(const std::string& userID) override;
    bool hasOptIn(const std::string& userID) override;
    void storeOptIn(const std::string& userID) override;
    void clearOptIn(const std::string& userID) override;
    void confirmRemoved(const std::string& userID) override;

private:
    std::string pendingService() const { return service_ + ".pending"; }
    std::string optInService() const { return service_ + ".opt-in"; }
    BiometricVaultKeyEnvelope copyEnvelope(const std::string& service, const std::string& userID,
                                           const std::string& prompt);

    std::string service_;
    std::shared_ptr<BiometricKeychainSeam> keychain_;
    EvaluateBiometry evaluateBiometry_;
    MakeBiometricAccess makeBiometricAccess_;
};

// The store in memory with controls for exercising its callers. The
// application never builds it.
class InMemoryBiometricVaultKeyStore final : public BiometricVaultKeyStoring {
public:
    explicit InMemoryBiometricVaultKeyStore(bool biometryAvailable = true) : available_(biometryAvailable) {}

    bool biometryAvailable() const override;
    Task<void> verifyBiometry(std::string prompt) override;
    bool hasEntry(const std::string& userID) override;
    void store(const BiometricVaultKeyEnvelope& envelope, const std::string& userID) override;
    BiometricVaultKeyEnvelope retrieve(const std::string& userID, const std::string& prompt) override;
    void clear(const std::string& userID) override;
    bool hasOptIn(const std::string& userID) override;
    void storeOptIn(const std::string& userID) override;
    void clearOptIn(const std::string& userID) override;
    void confirmRemoved(const std::string& userID) override;

    void setBiometryAvailable(bool available);
    std::vector<std::string> verifyPrompts() const;
    void failNextVerify(BiometricUnlockError error);
    void failNextRetrieve(BiometricUnlockError error);
    void failNextStore(BiometricUnlockError error);
    // Runs once, outside the lock, during the next verification.
    void setOnVerify(std::function<Task<void>()> hook);

private:
    mutable Mutex lock_;
    std::map<std::string, BiometricVaultKeyEnvelope> entries_ GUARDED_BY(lock_);
    std::set<std::string> optIns_ GUARDED_BY(lock_);
    bool available_ GUARDED_BY(lock_) = true;
    std::optional<BiometricUnlockError> nextVerifyError_ GUARDED_BY(lock_);
    std::optional<BiometricUnlockError> nextRetrieveError_ GUARDED_BY(lock_);
    std::optional<BiometricUnlockError> nextStoreError_ GUARDED_BY(lock_);
    std::vector<std::string> recordedVerifyPrompts_ GUARDED_BY(lock_);
    std::function<Task<void>()> verifyHook_ GUARDED_BY(lock_);
};

} // namespace velmora
