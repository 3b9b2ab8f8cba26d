#pragma once

#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/BiometricSetupOfferLedger.hpp"
#include "core/account/keys/BiometricVaultKeyStoring.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

// The signed-in account as the session stores it.
struct AccountCustodySession {
    std::string userID{};
    std::optional<std::string> email{};
};

// What the key-custody rules use of the account session, which holds the
// unlocked vault key and owns its stored copies.
class AccountKeyCustodySessions {
public:
    virtual ~AccountKeyCustodySessions() = default;
    virtual std::optional<AccountCustodySession> session() = 0;
    // The held vault key when it belongs to `userID`.
    virtual std::optional<SymmetricKey> vaultKey(const std::string& userID) = 0;
    virtual Task<PersistedVaultKeyRestore> restorePersistedVaultKey(VaultKeyCommitmentSource commitments) = 0;
    virtual Task<void> eraseStoredVaultKeys() = 0;
    virtual Task<StoredVaultKeyErasureImpact> vaultKeyErasureImpact() = 0;
};

// The enrollment's rules for the vault key kept on this computer and for
// biometric unlock: the restore at launch, the erasure of the stored copies,
// whether biometric unlock is on and ready, its one-time setup offer, turning
// it on and off, the unlock, and the refresh that renews the biometric copy's
// 14-day window after another kind of unlock.
//
// Runs on the enrollment's actor. Without a biometric store (or where biometry
// is unavailable, as on this desktop) every biometric member takes its
// unavailable path.
class AccountVaultKeyCustody {
public:
    // A biometric copy older than this (seconds since its storedAt) is refused and removed.
    static constexpr double biometricCacheMaxAge = 1'209'600;
    static constexpr const char* enableBiometricReason = "turn on Touch ID unlock for your Velmora account";

    struct Dependencies {
        std::shared_ptr<AccountKeyCustodySessions> sessions{};
        std::shared_ptr<BiometricVaultKeyStoring> biometricCache{}; // none: biometric unlock is not available
        std::shared_ptr<BiometricSetupOfferLedger> setupOfferLedger{};
        std::shared_ptr<VaultKeyCommitmentLedger> commitmentLedger{}; // optional
        std::shared_ptr<AccountSecretKeyCustody> secretKeys{};
        VaultKeyCommitmentSource commitments{};
        // Hands an unlocked key to the session; throws AccountAuthError::notSignedIn when refused.
        std::function<Task<void>(SymmetricKey key, std::string userID)> holdVaultKey{};
        std::function<void(const std::string& userID)> scheduleDeviceRegistration{};
        std::shared_ptr<const Clock> clock{};
        bool capabilityEnabled = true;
        bool startsLocked = false;
    };

    explicit AccountVaultKeyCustody(Dependencies dependencies);

    // --- the copy kept on this computer ---
    Task<PersistedVaultKeyRestore> restoreVaultKeyOnThisMac();
    Task<void> eraseStoredVaultKeyCopies();
    Task<StoredVaultKeyErasureImpact> vaultKeyErasureImpact();

    // --- biometric unlock ---
    bool biometryAvailable() const;
    bool biometricUnlockEnabled();
    bool biometricUnlockReady();
    bool shouldOfferBiometricSetup();
    void recordBiometricSetupOffered();
    Task<void> enableBiometricUnlock();
    Task<void> refreshBiometricWindow(std::string expectedUserID);
    std::optional<std::string> takeBiometricRefreshFailure();
    void disableBiometricUnlock();
    Task<void> unlockWithBiometrics(std::string prompt);

private:
    Task<void> enableBiometricUnlock(std::optional<std::string> expectedUserID, bool requireStandingConsent);
    std::optional<std::string> signedInUserID();
    Date now() const;

    Dependencies deps_;
    std::optional<std::string> biometricRefreshFailure_{};
};

} // namespace velmora
