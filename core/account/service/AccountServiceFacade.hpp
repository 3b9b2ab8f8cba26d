#pragma once

#include "platform/runtime/Task.hpp"

#include <memory>
#include <optional>

namespace velmora {

namespace account {
class KeychainSeam;
}

class AccountEnrollment;
class AccountSessionManager;
class Clock;
class DeviceIdentity;
class Executor;
class KeychainItemOperations;
class NotificationCenter;
class UserDefaults;
struct AccountServiceStack;
struct PersistedVaultKeyRestore;

// The whole account over one account stack: the session manager that holds the signed-in
// session and the vault key, and the account facade over it with every store of the account
// in the keyring and the settings. The program builds exactly one (AppDependencies, and the
// tests' programs that act as the program on the same keyring); everything else talks to the
// facade.
//
// Where each piece lives:
//   the session              KeychainServiceNames::account, account "session"
//   this computer's id       KeychainServiceNames::account, account "device-id"
//   the stored vault key     KeychainServiceNames::accountVaultKey (keychain-only form)
//   the Secret Key           KeychainServiceNames::accountSecretKey
//   the synchronised copy    KeychainServiceNames::accountSecretKeyICloud (never available here)
//   the ledgers, notices     the settings ("accountKeyCommitmentLedger", "accountSessionEndedNotice",
//                            "biometricUnlockSetupOfferedAccounts", "accountICloudKeyBackupNoticeShown")
// There is no biometric copy of the vault key on this desktop, and no cloud keychain backup of it.
struct AccountServiceFacade {
    struct Dependencies {
        // The keyring's items (the Secret Service in the program, memory with --testing).
        std::shared_ptr<KeychainItemOperations> items{};
        // The account layer's view of the same keyring; none: the system seam over `items`.
        std::shared_ptr<account::KeychainSeam> keychain{};
        // The program's settings; outlives the facade.
        UserDefaults* defaults = nullptr;
        // Where the vault notifications go; none: the default centre.
        std::shared_ptr<NotificationCenter> notificationCenter{};
        std::shared_ptr<const Clock> clock{}; // none: the system clock
        // Where the facade's background writes run (commitments, device registration); none: the
        // facade's own queue. Outlives the facade.
        Executor* background = nullptr;
        // Where the two actors run (tests); none: a queue of their own each.
        Executor* sessionExecutor = nullptr;
        Executor* enrollmentExecutor = nullptr;
        // Replace the process's switches, read once (tests).
        std::optional<bool> capabilityOverride{};
        std::optional<bool> startsLockedOverride{};
    };

    std::shared_ptr<AccountSessionManager> sessions;
    std::shared_ptr<AccountEnrollment> enrollment;
    // What the stores hold by reference, kept alive with them.
    std::shared_ptr<account::KeychainSeam> keychain;
    std::shared_ptr<DeviceIdentity> deviceIdentity;

    // Builds the session manager (which reads the stored session at once: an unreadable one is
    // logged and flagged, never thrown) and the facade over `stack`. Throws std::invalid_argument
    // without the keyring's items or the settings, or for a stack without its clients.
    static AccountServiceFacade make(const AccountServiceStack& stack, Dependencies dependencies);

    // Makes `enrollment` the one the administrator's ban of the synchronised keychain reaches: the
    // policy registry's hook then runs its purge of the synchronised Secret Key copy while it
    // exists (held weakly), replacing any earlier hook.
    static void install(const std::shared_ptr<AccountEnrollment>& enrollment);

    // The launch's restore: the facade's restoreVaultKeyOnThisMac, for callers that keep the
    // facade's header out (it is held while the restore runs).
    static Task<PersistedVaultKeyRestore> restoreVaultKeyAtLaunch(std::shared_ptr<AccountEnrollment> enrollment);
};

} // namespace velmora
