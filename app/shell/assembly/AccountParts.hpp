#pragma once

#include "platform/foundation/Logger.hpp"

#include <functional>
#include <memory>

namespace velmora {

class AccountEnrollment;
class Clock;
class Executor;
class NetworkEgress;
class NotificationCenter;
class UserDefaults;
struct AccountServiceFacade;
struct AccountServiceStack;
struct PersistedVaultKeyRestore;

// The account, as the container holds it (its settings tab is built in AccountSettingsAssembly):
// the account service's clients and the account facade over them, with the session and every
// account store in the keyring, each built once on first use; none while accounts are off (no
// account service configured with its identity provider, or DISABLE_ACCOUNT is "1"). Lives on
// the main executor.
class AccountParts {
public:
    // Everything here outlives the parts.
    struct Inputs {
        Executor* main = nullptr;
        Executor* background = nullptr;
        const Clock* clock = nullptr;
        UserDefaults* settings = nullptr;
        NotificationCenter* notificationCenter = nullptr;
        NetworkEgress* egress = nullptr;
        // The account keeps its items in memory (a test run's), not on the session's keyring.
        bool inMemoryKeyring = false;
    };
    static std::unique_ptr<AccountParts> build(Inputs inputs);
    ~AccountParts();
    AccountParts(const AccountParts&) = delete;
    AccountParts& operator=(const AccountParts&) = delete;

    // The account service's clients; none while accounts are off.
    const AccountServiceStack* service();
    // The account facade over those clients; none while accounts are off.
    AccountServiceFacade* facade();
    std::shared_ptr<AccountEnrollment> enrollment();
    // Reads this computer's stored copy of the account's vault key and unlocks the account with
    // it when it can. False when accounts are off (`done` never runs); otherwise `done` runs later
    // on the main executor with what the restore found.
    bool restoreVaultKeyAtLaunch(std::function<void(const PersistedVaultKeyRestore&)> done);
    // Quitting: the account's own queues (the facade's, then the session's) finish the work
    // already on them and take no more, so that no account flow calls out through the network
    // egress once it is shut down. Called after the background executor (whose work comes to these
    // queues) has stopped, before the egress.
    void shutDownQueues();

private:
    explicit AccountParts(Inputs inputs);

    Inputs inputs_;
    const Logger logger_{"AppDependencies"};
    std::unique_ptr<AccountServiceStack> service_;
    bool serviceResolved_ = false;
    // The account's session and facade over the stack, and the keyring they keep their items in.
    std::unique_ptr<AccountServiceFacade> facade_;
    bool facadeResolved_ = false;
};

} // namespace velmora
