#pragma once

#include "core/account/keychain/KeychainItemOperations.hpp"
#include "core/account/keys/AccountVaultKeyEnclave.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/unavailable/ICloudBackupLedgers.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

struct ICloudVaultKeyBackupWrite {
    enum class Kind { failed, saved };
    Kind kind = Kind::failed;
    std::int32_t status = 0; // failed

    static ICloudVaultKeyBackupWrite failed(std::int32_t status) { return {Kind::failed, status}; }
    static ICloudVaultKeyBackupWrite saved() { return {Kind::saved, 0}; }
    friend bool operator==(const ICloudVaultKeyBackupWrite&, const ICloudVaultKeyBackupWrite&) = default;
};

struct ICloudVaultKeyBackupMarker {
    enum class Kind { unreadable, absent, present };
    Kind kind = Kind::absent;
    std::int32_t status = 0; // unreadable

    static ICloudVaultKeyBackupMarker unreadable(std::int32_t status) { return {Kind::unreadable, status}; }
    static ICloudVaultKeyBackupMarker absent() { return {Kind::absent, 0}; }
    static ICloudVaultKeyBackupMarker present() { return {Kind::present, 0}; }
    friend bool operator==(const ICloudVaultKeyBackupMarker&, const ICloudVaultKeyBackupMarker&) = default;
};

// The synchronised backup of the vault key per user id, and its opt-out marker.
class ICloudVaultKeyBackup {
public:
    virtual ~ICloudVaultKeyBackup() = default;
    virtual ICloudVaultKeyBackupWrite store(const SymmetricKey& key, const std::string& userID) = 0;
    virtual PersistedVaultKeyRead load(const std::string& userID) = 0;
    virtual std::int32_t remove(const std::string& userID) = 0;
    virtual ICloudVaultKeyBackupMarker optOutMarker(const std::string& userID) = 0;
    // True opts out.
    virtual std::int32_t setOptedOut(bool optedOut, const std::string& userID) = 0;
};

// The keychain implementation: the vault-key payload under the iCloud-copy
// label at the user id (unchanged), the marker at the user id + "#off", both
// synchronisable items. A copy that names another account or fails its check
// is refused and left in place. No operation throws.
class SystemICloudVaultKeyBackup final : public ICloudVaultKeyBackup {
public:
    static constexpr const char* service = "com.velmora.account.vault-key.icloud";

    // Without an access group, the one resolved from no information value.
    SystemICloudVaultKeyBackup(std::shared_ptr<KeychainItemOperations> items,
                               AccountVaultKeyNamespace ns = AccountVaultKeyNamespace::account,
                               std::optional<std::string> accessGroup = std::nullopt);

    const std::string& serviceName() const { return service_; }

    ICloudVaultKeyBackupWrite store(const SymmetricKey& key, const std::string& userID) override;
    PersistedVaultKeyRead load(const std::string& userID) override;
    std::int32_t remove(const std::string& userID) override;
    ICloudVaultKeyBackupMarker optOutMarker(const std::string& userID) override;
    std::int32_t setOptedOut(bool optedOut, const std::string& userID) override;

private:
    std::shared_ptr<KeychainItemOperations> items_;
    std::string service_;
    std::string accessGroup_;
};

// The backup is not composed in this program: the account session is built
// without a pair, so the switch is never offered.
struct ICloudKeyBackupCapability {
    static constexpr bool isEnabled = false;
};

// The backup and its off ledger, held together by the account session.
struct ICloudBackupPair {
    std::shared_ptr<ICloudVaultKeyBackup> backup{};
    std::shared_ptr<ICloudBackupOffLedger> offLedger{};
};

} // namespace velmora
