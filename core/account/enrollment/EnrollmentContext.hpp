#pragma once

#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/PendingCommitmentRecord.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AccountAuthTracing;
class AccountDeviceStore;
class AccountProfileStore;
class AccountSecretKeyStore;
class AccountSessionManager;
class BiometricSetupOfferLedger;
class BiometricVaultKeyStoring;
class Clock;
class DeviceIdentity;
class Executor;
class ICloudKeyBackupNoticeLedger;
class ICloudSecretKeySync;
class NotificationCenter;
class PasswordKDF;
class PendingAccountDeletionStore;
class SerialQueue;
class TermsAcceptanceStoring;
class VaultKeyCommitmentLedger;
struct AccountProfile;
struct PasswordKeys;

// What the account is built over: its clients, stores and ledgers, and the switches of the process.
struct EnrollmentDependencies {
    std::shared_ptr<AccountSessionManager> sessions{};
    std::shared_ptr<AccountProfileStore> profiles{};
    std::shared_ptr<AccountDeviceStore> devices{}; // none: no device registry
    std::shared_ptr<DeviceIdentity> deviceIdentity{};
    std::shared_ptr<PasswordKDF> kdf{};
    std::shared_ptr<AccountSecretKeyStore> secretKeys{};
    std::shared_ptr<BiometricVaultKeyStoring> biometricCache{}; // none: no biometric unlock
    std::shared_ptr<BiometricSetupOfferLedger> setupOfferLedger{};
    std::shared_ptr<VaultKeyCommitmentLedger> commitmentLedger{};   // optional
    std::shared_ptr<TermsAcceptanceStoring> termsAcceptanceStore{}; // optional
    std::shared_ptr<ICloudKeyBackupNoticeLedger> iCloudBackupNoticeLedger{};
    std::shared_ptr<ICloudSecretKeySync> iCloudSecretKeySync{};
    // None: a source that always answers available (the composition passes the live one).
    AccountSecretKeyCustody::AvailabilityProvider iCloudKeychainAvailability{};
    // None: AccountCapability::isEnabled() / startsLocked() of the process, read once here.
    std::optional<bool> capabilityOverride{};
    std::optional<bool> startsLockedOverride{};
    std::shared_ptr<AccountAuthTracing> authTracer{}; // none in the composition
    std::shared_ptr<PendingAccountDeletionStore> pendingDeletionStore{};
    std::shared_ptr<NotificationCenter> notificationCenter{}; // none: the default centre
    std::shared_ptr<const Clock> clock{};                     // none: the system clock
    // Where the actor runs (a ManualExecutor in tests); none: a queue of its own.
    Executor* executor = nullptr;
    // Where background commitment writes and device registrations run; none: the actor's.
    Executor* background = nullptr;
    // This computer's user-visible name (the desktop's "pretty" host name); none: read from
    // the system. Empty answers fall back to the host name.
    std::function<std::optional<std::string>()> computerName{};
    // none: AccountDevicesFlow::posixHostName().
    std::function<std::optional<std::string>()> hostName{};
};

// What the account's facade and each of its flows run over, built before any of them: the
// dependencies, the actor's queue, the switches read once at launch, the Secret Key's custody,
// the background writes that a lock or a sign-out cancels, and the steps every flow takes alike
// (holding and dropping the vault key, deriving the password's keys, reading the signed-in
// profile, recording an opened vault's commitment).
//
// Every member coroutine starts on `queue`, as the facade's own do.
class EnrollmentContext {
public:
    // Throws nothing of its own; the facade checks the dependencies before building it.
    explicit EnrollmentContext(EnrollmentDependencies dependencies);
    EnrollmentContext(const EnrollmentContext&) = delete;
    EnrollmentContext& operator=(const EnrollmentContext&) = delete;

    EnrollmentDependencies deps;
    // Shared with the background work started on it, which may outlive the facade.
    std::shared_ptr<SerialQueue> ownQueue;
    Executor& queue;
    Logger logger{"AccountEnrollment"};
    bool capabilityEnabled = true;
    bool startsLocked = false;
    std::shared_ptr<PendingCommitmentRecord> pendingCommitmentRecord;
    std::shared_ptr<PendingCommitmentRecord> pendingDeviceRegistration;
    std::unique_ptr<AccountSecretKeyCustody> secretKeyCustody;
    // The one-shot action run after the next successful hold (set by the flows).
    std::function<Task<void>()> afterHoldingVaultKey{};

    // The log of re-authentication and of the "keys" windows the flows open.
    static const Logger& reauthLogger();
    // Same length and same bytes.
    static bool sameKey(const SymmetricKey& a, const SymmetricKey& b);

    NotificationCenter& notifications() const;
    Date now() const;
    Executor& backgroundExecutor() const;
    std::shared_ptr<void> backgroundKeepAlive() const;

    // Hands the key to the session manager (which keeps it, writes the stored copy and posts the
    // unlock), then runs the one-shot afterHoldingVaultKey action. notSignedIn when refused.
    Task<void> holdVaultKey(SymmetricKey key, std::string userID);
    // Drops the held key and this computer's stored copy; posts the lock only when one was held.
    Task<void> discardVaultKey();

    // --- the password's keys and the sign-in tracing ---
    // The version-1 keys of the password for the address (no Secret Key takes part).
    PasswordKeys deriveMaster(const std::string& email, const std::string& password) const;
    // The version-2 keys of the password and the Secret Key text; throws the parse error of the
    // text (another account's key, no Secret Key) and the derivation's error.
    PasswordKeys deriveMasterV2(const std::string& email, const std::string& password,
                                const std::string& secretKey) const;
    std::shared_ptr<AccountAuthTracing> selectedTracer() const;

    // --- what the flows ask of the service alike ---
    // The signed-in account's profile; none when the service has no row for it. Throws when the
    // account is turned off or no one is signed in. Continues on the account's queue.
    Task<std::optional<AccountProfile>> signedInProfile();
    // Best effort, once a vault is open: records the commitment of its key over the one the profile
    // holds (`over`); a key that is not 256 bits is logged and left out. Continues on the account's
    // queue.
    Task<void> recordOpenedVaultCommitment(SymmetricKey vaultKey, std::string userID, std::optional<std::string> over,
                                           std::string accessToken);
};

} // namespace velmora
