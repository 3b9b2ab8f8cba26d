#pragma once

#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Mutex.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velmora {

// What this computer has seen of each account's switch for the synchronised
// backup of the vault key, so no copy is uploaded or restored after the user
// turned the backup off, and a switch back on from another computer is
// announced once. Accounts are keyed by the fingerprint of the lower-cased
// user id. Every change is one atomic read-modify-write; the change handler
// runs after the lock is released, only when the stored state changed.
class ICloudBackupOffLedger {
public:
    static constexpr const char* defaultsKey = "accountICloudBackupOffLedger";

    // The stored states.
    static constexpr const char* off = "off";
    static constexpr const char* offPending = "off+pending";
    static constexpr const char* offServerOff = "off+server-off";
    static constexpr const char* offNotice = "off+notice";

    // The state forgetServerOff removed, to hand back to rememberServerOff.
    struct ServerOffObservation {
        std::string state{};
        friend bool operator==(const ServerOffObservation&, const ServerOffObservation&) = default;
    };

    explicit ICloudBackupOffLedger(UserDefaults& defaults);
    explicit ICloudBackupOffLedger(std::shared_ptr<VaultKeyCommitmentLedgerStorage> storage)
        : storage_(std::move(storage)) {}

    bool isOff(const std::string& userID) const;
    bool isOffPending(const std::string& userID) const;
    void clear(const std::string& userID);
    // No entry becomes "off"; an existing state stays.
    void recordOff(const std::string& userID);
    void recordOffPending(const std::string& userID);
    // "off+pending" becomes "off+server-off".
    void recordOffConfirmed(const std::string& userID);
    // Any existing state becomes "off+server-off"; no entry stays no entry.
    void recordServerOff(const std::string& userID);
    // "off+server-off" becomes "off+notice" (true).
    bool recordServerOnAfterOff(const std::string& userID);
    // "off+notice" becomes "off" (true).
    bool takeNotice(const std::string& userID);
    // "off+server-off" or "off+notice" becomes "off"; returns what was removed.
    std::optional<ServerOffObservation> forgetServerOff(const std::string& userID);
    // A state of exactly "off" becomes the observed state again.
    void rememberServerOff(const std::optional<ServerOffObservation>& observation, const std::string& userID);

    void setOffChange(std::function<void()> handler);

private:
    using Rule = std::function<std::optional<std::string>(const std::optional<std::string>& old)>;
    // Applies `rule` to the account's state; returns the old state.
    std::optional<std::string> change(const std::string& userID, const Rule& rule);
    std::optional<std::string> state(const std::string& userID) const;
    static std::string entryKey(const std::string& userID);

    std::shared_ptr<VaultKeyCommitmentLedgerStorage> storage_;
    // Serialises each read-modify-write of the storage's entries.
    mutable Mutex lock_;
    std::function<void()> offChange_ GUARDED_BY(lock_){};
};

// The accounts already told that their vault key was backed up to the
// synchronised keychain, by the fingerprint of the user id (unchanged).
class ICloudKeyBackupNoticeLedger {
public:
    static constexpr const char* defaultsKey = "accountICloudKeyBackupNoticeShown";

    explicit ICloudKeyBackupNoticeLedger(UserDefaults& defaults) : defaults_(defaults) {}

    void recordShown(const std::string& userID);
    bool wasShown(const std::string& userID) const;

private:
    UserDefaults& defaults_;
};

} // namespace velmora
