#pragma once

#include "core/account/keychain/KeychainItemOperations.hpp"
#include "core/account/keys/AccountVaultKeyEnclave.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The plaintext of every stored vault-key copy: the key bound to its account
// and purpose. Version byte 1, the user id's length (2 bytes, big-endian), the
// user id (UTF-8), the 32 key bytes, then a 32-byte check value: HMAC-SHA256
// keyed with the key over the purpose's label, one zero byte and the user id.
struct PersistedVaultKeyPayload {
    enum class Domain { thisMac, iCloudCopy };

    struct Decoded {
        enum class Kind { key, accountMismatch, malformed };
        Kind kind = Kind::malformed;
        std::optional<SymmetricKey> key{};
    };

    static constexpr std::uint8_t version = 1;
    static constexpr std::size_t maxUserIDLength = 65535;

    static std::string_view label(Domain domain);
    // Nothing for an empty or over-long user id, or a key that is not 256 bits.
    static std::optional<SecureBytes> encode(const SymmetricKey& key, const std::string& userID, Domain domain);
    static Decoded decode(std::span<const std::uint8_t> payload, const std::string& expectedUserID, Domain domain);
    static Bytes checkValue(std::span<const std::uint8_t> key, std::string_view userID, Domain domain);
};

// The result of writing a stored copy.
struct PersistedVaultKeyWrite {
    enum class Kind { notPersisted, failed, sealedByEnclave, keychainOnly };

    Kind kind = Kind::notPersisted;
    std::string stage{}; // notPersisted: "encode", "verify", "key" or "wrap"
    OSStatus status = 0; // failed

    static PersistedVaultKeyWrite notPersisted(std::string stage) { return {Kind::notPersisted, std::move(stage), 0}; }
    static PersistedVaultKeyWrite failed(OSStatus status) { return {Kind::failed, {}, status}; }
    static PersistedVaultKeyWrite sealedByEnclave() { return {Kind::sealedByEnclave, {}, 0}; }
    static PersistedVaultKeyWrite keychainOnly() { return {Kind::keychainOnly, {}, 0}; }

    friend bool operator==(const PersistedVaultKeyWrite&, const PersistedVaultKeyWrite&) = default;
};

// Why a stored copy could not be used.
struct PersistedVaultKeyFault {
    enum class Kind { keychain, unwrapFailed, malformed, accountMismatch, keychainOnlyOnEnclaveMac, sessionUnreadable };

    Kind kind = Kind::malformed;
    OSStatus status = 0; // keychain

    static PersistedVaultKeyFault keychain(OSStatus status) { return {Kind::keychain, status}; }
    static PersistedVaultKeyFault of(Kind kind) { return {kind, 0}; }

    // The case name, with the status for a keychain fault ("keychain(-25308)").
    std::string name() const;

    friend bool operator==(const PersistedVaultKeyFault&, const PersistedVaultKeyFault&) = default;
};

// The result of reading a stored copy.
struct PersistedVaultKeyRead {
    enum class Kind { found, unreadable, absent };

    Kind kind = Kind::absent;
    std::optional<SymmetricKey> key{}; // found
    PersistedVaultKeyFault fault{};    // unreadable

    static PersistedVaultKeyRead found(SymmetricKey key) { return {Kind::found, std::move(key), {}}; }
    static PersistedVaultKeyRead unreadable(PersistedVaultKeyFault fault) { return {Kind::unreadable, {}, fault}; }
    static PersistedVaultKeyRead absent() { return {Kind::absent, {}, {}}; }

    friend bool operator==(const PersistedVaultKeyRead& lhs, const PersistedVaultKeyRead& rhs) {
        return lhs.kind == rhs.kind && lhs.key == rhs.key && (lhs.kind != Kind::unreadable || lhs.fault == rhs.fault);
    }
};

// What the launch restore reported.
struct PersistedVaultKeyRestore {
    enum class Kind {
        unreadable,
        restored,
        restoredFromICloud,
        alreadyUnlocked,
        nothingStored,
        signedOut,
        accountsDisabled,
        skippedByLaunchOption,
        notConfigured,
    };
    Kind kind = Kind::notConfigured;
    PersistedVaultKeyFault fault{}; // unreadable

    friend bool operator==(const PersistedVaultKeyRestore& lhs, const PersistedVaultKeyRestore& rhs) {
        return lhs.kind == rhs.kind && (lhs.kind != Kind::unreadable || lhs.fault == rhs.fault);
    }
};

// What erasing this computer's stored copies would do.
enum class StoredVaultKeyErasureImpact { none, locksSignedInAccount, deletesStoredKey };

// This computer's stored copy of the account vault key, one per user id.
class PersistedVaultKeyStoring {
public:
    virtual ~PersistedVaultKeyStoring() = default;
    virtual PersistedVaultKeyWrite store(const SymmetricKey& key, const std::string& userID) = 0;
    virtual PersistedVaultKeyRead load(const std::string& userID) = 0;
    // True when the copy is confirmed gone.
    virtual bool remove(const std::string& userID) = 0;
    // Nothing when the listing failed.
    virtual std::optional<std::vector<std::string>> storedUserIDs() = 0;
    // How many copies it set out to remove; nothing when the listing failed.
    virtual std::optional<std::size_t> sweep(const std::optional<std::string>& keeping) = 0;
    virtual bool destroyWrappingKey() = 0;
};

// The keychain implementation: a generic-password item per user id in the
// data-protection home, never synchronised, readable when unlocked on this
// computer only, read without ever prompting. The value is a form byte (1:
// sealed by the enclave, 2: keychain-only) and then the sealed bytes or the
// payload. A read refuses rather than guesses: every doubt reads as
// unreadable, and a refused copy is left in place. No operation throws.
class SystemPersistedVaultKeyStore final : public PersistedVaultKeyStoring {
public:
    static constexpr std::uint8_t sealedForm = 1;
    static constexpr std::uint8_t keychainOnlyForm = 2;

    // Without an enclave, the system one over the same items and namespace.
    SystemPersistedVaultKeyStore(std::shared_ptr<KeychainItemOperations> items,
                                 AccountVaultKeyNamespace ns = AccountVaultKeyNamespace::account,
                                 std::shared_ptr<AccountVaultKeyEnclave> enclave = nullptr);

    const std::string& service() const { return service_; }

    PersistedVaultKeyWrite store(const SymmetricKey& key, const std::string& userID) override;
    PersistedVaultKeyRead load(const std::string& userID) override;
    bool remove(const std::string& userID) override;
    std::optional<std::vector<std::string>> storedUserIDs() override;
    std::optional<std::size_t> sweep(const std::optional<std::string>& keeping) override;
    bool destroyWrappingKey() override;

private:
    KeychainDictionary baseQuery(const std::string& userID) const;
    PersistedVaultKeyWrite write(const SymmetricKey& key, const std::string& userID);
    PersistedVaultKeyRead read(const std::string& userID);

    std::shared_ptr<KeychainItemOperations> items_;
    std::shared_ptr<AccountVaultKeyEnclave> enclave_;
    std::string service_;
};

} // namespace velmora
