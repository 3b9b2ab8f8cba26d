#pragma once

#include "core/account/AccountServiceConfig.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <functional>
#include <memory>

namespace velmora {

class AccountAuthing;
class AccountDeviceStore;
class AccountProfileStore;
class AccountSessionEndGuard;
class Executor;
class NotificationCenter;
class PendingAccountDeletionStore;
class TermsAcceptanceStoring;
class UserDefaults;

// The account service's clients for one configuration, built together: the
// sign-in client and the row stores (the profile and the device registry), all
// over one account executor, with the stores of the settings beside them (the
// scheduled-deletion record, the terms acceptance). The session that holds
// tokens and the account facade over it are built on top of this.
struct AccountServiceStack {
    AccountServiceConfig config;
    std::shared_ptr<AccountAuthing> auth;
    std::shared_ptr<AccountProfileStore> profiles;
    std::shared_ptr<AccountDeviceStore> devices;
    std::shared_ptr<PendingAccountDeletionStore> pendingDeletions;
    std::shared_ptr<TermsAcceptanceStoring> terms;
    // The guard of the configuration's API URL; the session manager installs its sink. The
    // bearer calls of the client and the stores go through it unless the caller gave its own
    // wrapper (then nothing goes through this one).
    std::shared_ptr<AccountSessionEndGuard> sessionEndGuard;
};

// The composition of the account clients.
class AccountService {
public:
    using ExecuteFunction = NetworkEgress::ExecuteFunction;
    // Wraps the executor of the calls that carry the session's bearer token (the
    // session end guard); empty: the stack's own guard wraps it.
    using SessionEndGuarding = std::function<ExecuteFunction(ExecuteFunction)>;

    struct Dependencies {
        // The account executor (accountEgressExecute in the program).
        ExecuteFunction execute;
        // Where the registration's retry waits; outlives the stack.
        Executor* timers = nullptr;
        UserDefaults* defaults = nullptr;
        NotificationCenter* notificationCenter = nullptr;
        // The wall clock when empty.
        std::function<Date()> now{};
        // Empty: the stack's own session end guard.
        SessionEndGuarding sessionEndGuarding{};
    };

    AccountService() = delete;

    // The sign-in client of `config`, or, when it cannot be built (no usable
    // identity provider), the client that answers every sign-in with "Sign-in
    // is unavailable in this build." The reason is logged.
    static std::shared_ptr<AccountAuthing> makeAuth(const AccountServiceConfig& config, ExecuteFunction execute,
                                                    Executor& timers, SessionEndGuarding sessionEndGuarding = {},
                                                    std::function<Date()> now = {});

    // The whole stack of `config`. Never fails: what cannot be built is the
    // unavailable client. Throws std::invalid_argument for missing dependencies.
    static AccountServiceStack makeStack(const AccountServiceConfig& config, Dependencies dependencies);
};

} // namespace velmora
