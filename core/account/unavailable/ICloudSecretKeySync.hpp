#pragma once

#include "core/account/keychain/KeychainItemOperations.hpp"
#include "core/account/keys/ICloudSecretKeySyncing.hpp"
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
