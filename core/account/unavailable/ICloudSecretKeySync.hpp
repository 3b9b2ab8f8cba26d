#pragma once

#include "core/account/keychain/KeychainItemOperations.hpp"
#include "core/account/unavailable/ICloudKeychainAvailability.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace velmora {

struct ICloudSecretKeySyncWrite {
    enum class Kind { failed, saved };
    Kind kind = Kind::failed;
    std::int32_t status = 0; // failed

    static ICloudSecretKeySyncWrite failed(std::int32_t status) { return {Kind::failed, status}; }
    static ICloudSecretKeySyncWrite saved() { return {Kind::saved, 0}; }
    friend bool operator==(const ICloudSecretKeySyncWrite&, const ICloudSecretKeySyncWrite&) = default;
};

struct ICloudSecretKeySyncRead {
    enum class Kind { found, unreadable, absent, malformed };
    Kind kind = Kind::absent;
    std::string secretKey{}; // found: the canonical text
    std::int32_t status = 0; // unreadable

    static ICloudSecretKeySyncRead found(std::string key) { return {Kind::found, std::move(key), 0}; }
    static ICloudSecretKeySyncRead unreadable(std::int32_t status) { return {Kind::unreadable, {}, status}; }
    static ICloudSecretKeySyncRead absent() { return {Kind::absent, {}, 0}; }
    static ICloudSecretKeySyncRead malformed() { return {Kind::malformed, {}, 0}; }
    friend bool operator==(const ICloudSecretKeySyncRead&, const ICloudSecretKeySyncRead&) = default;
};

struct ICloudSecretKeySyncMarker {
    enum class Kind { unreadable, absent, present };
    Kind kind = Kind::absent;
    std::int32_t status = 0; // unreadable

    static ICloudSecretKeySyncMarker unreadable(std::int32_t status) { return {Kind::unreadable, status}; }
    static ICloudSecretKeySyncMarker absent() { return {Kind::absent, 0}; }
    static ICloudSecretKeySyncMarker present() { return {Kind::present, 0}; }
    friend bool operator==(const ICloudSecretKeySyncMarker&, const ICloudSecretKeySyncMarker&) = default;
};

// The user's switch for the synchronised copy of the Secret Key, as the
// settings show it.
struct SecretKeyICloudSyncState {
    ICloudKeychainAvailability availability{};
    bool isEnabled = false;
    friend bool operator==(const SecretKeyICloudSyncState&, const SecretKeyICloudSyncState&) = default;
};

struct SecretKeyICloudSyncUpdateResult {
    enum class Kind { updated, unavailable, failed };
    Kind kind = Kind::unavailable;
    SecretKeyICloudSyncState state{};          // updated, failed
    ICloudKeychainAvailability availability{}; // unavailable
    std::int32_t status = 0;                   // failed

    static SecretKeyICloudSyncUpdateResult updated(SecretKeyICloudSyncState state) {
        return {Kind::updated, state, {}, 0};
    }
    static SecretKeyICloudSyncUpdateResult unavailable(ICloudKeychainAvailability availability) {
        return {Kind::unavailable, {}, availability, 0};
    }
    static SecretKeyICloudSyncUpdateResult failed(std::int32_t status, SecretKeyICloudSyncState state) {
        return {Kind::failed, state, {}, status};
    }
    friend bool operator==(const SecretKeyICloudSyncUpdateResult&, const SecretKeyICloudSyncUpdateResult&) = default;
};

// The synchronised copy of the Secret Key per e-mail address, and the
// opt-out marker that carries the user's choice to every computer. Only text
// that is a Secret Key of the address is written or returned, always in
// canonical form. No operation throws.
class ICloudSecretKeySync {
public:
    virtual ~ICloudSecretKeySync() = default;
    virtual ICloudSecretKeySyncWrite store(const std::string& secretKey, const std::string& email) = 0;
    virtual ICloudSecretKeySyncRead load(const std::string& email) = 0;
    virtual std::int32_t remove(const std::string& email) = 0;
    virtual ICloudSecretKeySyncMarker optOutMarker(const std::string& email) = 0;
    // True opts out.
    virtual std::int32_t setOptedOut(bool optedOut, const std::string& email) = 0;

    // The keychain account of an address: its login salt in hexadecimal; the
    // address itself is never written.
    static std::string accountName(const std::string& email);
    static std::string markerAccount(const std::string& email) { return accountName(email) + "#off"; }
};

// Synchronisable generic-password items in the data-protection home, under
// one access group, accessible when unlocked, read without prompting.
class SystemICloudSecretKeySync final : public ICloudSecretKeySync {
public:
    static constexpr const char* service = "com.velmora.account.secret-key.icloud";

    // Without an access group, the one resolved from no information value.
    SystemICloudSecretKeySync(std::shared_ptr<KeychainItemOperations> items, std::string serviceName = service,
                              std::optional<std::string> accessGroup = std::nullopt);

    const std::string& accessGroup() const { return accessGroup_; }

    ICloudSecretKeySyncWrite store(const std::string& secretKey, const std::string& email) override;
    ICloudSecretKeySyncRead load(const std::string& email) override;
    std::int32_t remove(const std::string& email) override;
    ICloudSecretKeySyncMarker optOutMarker(const std::string& email) override;
    std::int32_t setOptedOut(bool optedOut, const std::string& email) override;

private:
    std::shared_ptr<KeychainItemOperations> items_;
    std::string service_;
    std::string accessGroup_;
};

// The same contract in memory, for tests and the self test.
class MemoryICloudSecretKeySync final : public ICloudSecretKeySync {
public:
    ICloudSecretKeySyncWrite store(const std::string& secretKey, const std::string& email) override;
    ICloudSecretKeySyncRead load(const std::string& email) override;
    std::int32_t remove(const std::string& email) override;
    ICloudSecretKeySyncMarker optOutMarker(const std::string& email) override;
    std::int32_t setOptedOut(bool optedOut, const std::string& email) override;

    int storeAttemptCount() const;
    std::optional<Bytes> rawStoredData(const std::string& email) const;
    bool hasOptOutMarker(const std::string& email) const;
    // Puts the bytes in place of a copy, unchecked.
    void seedRaw(const Bytes& data, const std::string& email);

private:
    mutable Mutex lock_;
    std::map<std::string, Bytes> items_ GUARDED_BY(lock_);
    std::set<std::string> optOutMarkers_ GUARDED_BY(lock_);
    int writeCount_ GUARDED_BY(lock_) = 0;
};

// The synchronisable item recipe shared by the Secret Key copy and the vault
// key backup: base query, write (add, then update on a duplicate), and the
// silent reads.
struct SynchronizableKeychainItems {
    static KeychainDictionary baseQuery(const std::string& service, const std::string& accessGroup,
                                        const std::string& account);
    // The final status: 0 when saved.
    static std::int32_t write(KeychainItemOperations& items, const std::string& service, const std::string& accessGroup,
                              const std::string& account, const Bytes& data);
    static KeychainCopyOutcome readData(KeychainItemOperations& items, const std::string& service,
                                        const std::string& accessGroup, const std::string& account);
    static std::int32_t readPresence(KeychainItemOperations& items, const std::string& service,
                                     const std::string& accessGroup, const std::string& account);
};

} // namespace velmora
