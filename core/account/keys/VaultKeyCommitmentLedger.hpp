#pragma once

#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace velmora {

// One string-to-string dictionary kept for a ledger.
class VaultKeyCommitmentLedgerStorage {
public:
    virtual ~VaultKeyCommitmentLedgerStorage() = default;
    // Empty when nothing is stored or the stored value is not such a dictionary.
    virtual std::map<std::string, std::string> entries() const = 0;
    // An empty dictionary removes the stored value.
    virtual void setEntries(const std::map<std::string, std::string>& entries) = 0;
};

// The dictionary under one user-defaults key.
class UserDefaultsCommitmentLedgerStorage final : public VaultKeyCommitmentLedgerStorage {
public:
    UserDefaultsCommitmentLedgerStorage(UserDefaults& defaults, std::string key)
        : defaults_(defaults), key_(std::move(key)) {}

    std::map<std::string, std::string> entries() const override;
    void setEntries(const std::map<std::string, std::string>& entries) override;

private:
    UserDefaults& defaults_;
    std::string key_;
};

// What this computer learnt of each account's vault-key commitment: a
// confirmed commitment, or a conflict between the held key and the account's
// commitment. A conflict is never replaced by a confirmation and never
// removed. Accounts and commitments are kept as fingerprints. Every operation
// is atomic on one instance.
class VaultKeyCommitmentLedger {
public:
    static constexpr const char* defaultsKey = "accountKeyCommitmentLedger";

    explicit VaultKeyCommitmentLedger(UserDefaults& defaults);
    explicit VaultKeyCommitmentLedger(std::shared_ptr<VaultKeyCommitmentLedgerStorage> storage)
        : storage_(std::move(storage)) {}

    // The first 32 lower-case hexadecimal digits of the SHA-256 of the text.
    static std::string fingerprint(const std::string& text);

    bool isConfirmed(const std::string& userID, const std::string& commitment) const;
    bool hasConflict(const std::string& userID) const;
    // Ignored while the account has a conflict.
    void recordConfirmed(const std::string& userID, const std::string& commitment);
    void recordConflict(const std::string& userID);
    // Keeps the conflicts only.
    void clearConfirmations();

private:
    static std::string entryKey(const std::string& userID);

    std::shared_ptr<VaultKeyCommitmentLedgerStorage> storage_;
    // Serialises each read-modify-write of the storage's entries.
    mutable Mutex lock_;
};

// What the account profile says of a user's commitment.
struct VaultKeyCommitmentLookup {
    struct Committed {
        std::string commitment{};
        friend bool operator==(const Committed&, const Committed&) = default;
    };
    // A commitment exists but the backup may not serve this account.
    struct NotServable {
        std::string commitment{};
        friend bool operator==(const NotServable&, const NotServable&) = default;
    };
    struct BackupOff {
        bool servable = false;
        friend bool operator==(const BackupOff&, const BackupOff&) = default;
    };
    struct Uncommitted {
        friend bool operator==(const Uncommitted&, const Uncommitted&) = default;
    };
    struct NoVault {
        friend bool operator==(const NoVault&, const NoVault&) = default;
    };
    struct Unavailable {
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };

    std::variant<Committed, NotServable, BackupOff, Uncommitted, NoVault, Unavailable> value{Unavailable{}};
    friend bool operator==(const VaultKeyCommitmentLookup&, const VaultKeyCommitmentLookup&) = default;
};

// The commitment operations handed to the account session, so it can consult
// commitments without knowing the enrollment. Each is safe from any thread.
struct VaultKeyCommitmentSource {
    std::function<bool(const std::string& userID)> isConflicted{};
    std::function<Task<VaultKeyCommitmentLookup>(std::string userID)> lookup{};
    std::function<Task<bool>(std::string userID)> resendOff{};
    std::function<void(const SymmetricKey& vaultKey, const std::string& userID)> recordIfMissing{};
};

} // namespace velmora
