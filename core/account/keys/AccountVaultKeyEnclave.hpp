#pragma once

#include "core/account/keychain/KeychainItemOperations.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/foundation/Bytes.hpp"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace velmora {

// Keeps the real vault-key items apart from those the self test writes.
enum class AccountVaultKeyNamespace { account, selfTest };

// The names each namespace uses.
struct AccountVaultKeyNames {
    static constexpr std::array<AccountVaultKeyNamespace, 2> allCases{AccountVaultKeyNamespace::account,
                                                                      AccountVaultKeyNamespace::selfTest};
    // The keychain service of this computer's copy.
    static std::string service(AccountVaultKeyNamespace ns);
    // The keychain service of the synchronised backup copy.
    static std::string iCloudService(AccountVaultKeyNamespace ns);
    // The application tag of the hardware wrapping key, as bytes.
    static Bytes wrappingKeyTag(AccountVaultKeyNamespace ns);
};

// What sealing the vault-key payload did.
struct AccountVaultKeySealOutcome {
    enum class Kind { sealed, failed, noSecureEnclave };

    Kind kind = Kind::noSecureEnclave;
    Bytes sealedBytes{}; // sealed
    std::string stage{}; // failed: "key" or "wrap"

    static AccountVaultKeySealOutcome sealed(Bytes bytes) { return {Kind::sealed, std::move(bytes), {}}; }
    static AccountVaultKeySealOutcome failed(std::string stage) { return {Kind::failed, {}, std::move(stage)}; }
    static AccountVaultKeySealOutcome noSecureEnclave() { return {Kind::noSecureEnclave, {}, {}}; }

    friend bool operator==(const AccountVaultKeySealOutcome&, const AccountVaultKeySealOutcome&) = default;
};

// Seals the stored vault key to a hardware-held wrapping key where the machine
// has one. Never throws: the outcome says what happened.
class AccountVaultKeyEnclave {
public:
    virtual ~AccountVaultKeyEnclave() = default;
    virtual bool isAvailable() const = 0;
    virtual AccountVaultKeySealOutcome seal(std::span<const std::uint8_t> data) const = 0;
    // The plaintext, or nothing.
    virtual std::optional<SecureBytes> open(std::span<const std::uint8_t> sealed) const = 0;
    // The keychain status of deleting the wrapping key.
    virtual OSStatus destroyWrappingKey() const = 0;
};

// The production enclave. Desktop Linux offers no hardware-held key that the
// keyring can seal to, so it is never available: sealing reports
// noSecureEnclave (the stored copy is then keychain-only), nothing opens, and
// there is never a wrapping key to delete. It holds its item operations and
// namespace so that a machine with such a key can be served here later.
class SystemAccountVaultKeyEnclave final : public AccountVaultKeyEnclave {
public:
    SystemAccountVaultKeyEnclave(std::shared_ptr<KeychainItemOperations> items, AccountVaultKeyNamespace ns)
        : items_(std::move(items)), namespace_(ns) {}

    bool isAvailable() const override { return false; }
    AccountVaultKeySealOutcome seal(std::span<const std::uint8_t> data) const override;
    std::optional<SecureBytes> open(std::span<const std::uint8_t> sealed) const override;
    OSStatus destroyWrappingKey() const override;

private:
    std::shared_ptr<KeychainItemOperations> items_;
    AccountVaultKeyNamespace namespace_ = AccountVaultKeyNamespace::account;
};

} // namespace velmora
