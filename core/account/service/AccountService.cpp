/*
 * Builds the clients and settings stores of one configuration. makeStack checks its dependencies,
 * creates the session end guard, settles which wrapper the bearer calls use, and only then builds
 * the sign-in client, the profile store and the device store with that wrapper. A missing
 * dependency throws, while a configuration without a usable identity provider still gives a full
 * stack whose sign-in client is the unavailable one.
 */
#include "core/account/service/AccountService.hpp"

#include "core/account/identity/AccountAuthing.hpp"
#include "core/account/identity/AccountSessionEndGuard.hpp"
#include "core/account/identity/CognitoAuthClient.hpp"
#include "core/account/profile/AccountAPIDeviceStore.hpp"
#include "core/account/profile/AccountAPIProfileStore.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/Logger.hpp"

#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

Logger& accountServiceLogger() {
    static Logger logger("AccountService");
    return logger;
}

} // namespace

std::shared_ptr<AccountAuthing> AccountService::makeAuth(const AccountServiceConfig& config, ExecuteFunction execute,
                                                         Executor& timers, SessionEndGuarding sessionEndGuarding,
                                                         std::function<Date()> now) {
    // Checked ahead of construction so that a build without an identity provider gets its own log
    // line and not a construction error.
    if (!config.hasIdentity()) {
        accountServiceLogger().error("Account sign-in is unavailable: no identity provider is configured");
        return std::make_shared<UnavailableAuthClient>();
    }
    try {
        return std::make_shared<CognitoAuthClient>(CognitoAuthClient::Configuration::from(config), std::move(execute),
                                                   timers, std::move(now), CognitoAuthClient::composedWakeRetryDelay,
                                                   CognitoAuthClient::ReportFailure{}, std::move(sessionEndGuarding));
    } catch (const std::invalid_argument& error) {
        // Only std::invalid_argument is turned into the unavailable client; any other exception
        // from the construction reaches the caller.
        accountServiceLogger().error("Account sign-in is unavailable: the identity client could not be built ({})",
                                     {pub(error.what())});
        return std::make_shared<UnavailableAuthClient>();
    }
}

AccountServiceStack AccountService::makeStack(const AccountServiceConfig& config, Dependencies dependencies) {
    if (!dependencies.execute || dependencies.timers == nullptr || dependencies.defaults == nullptr ||
        dependencies.notificationCenter == nullptr) {
        throw std::invalid_argument("The account stack needs an executor, timers, settings and a notification centre");
    }
    // The nulls follow the order of the members in AccountServiceStack, so a member added there
    // needs a place here too.
    AccountServiceStack stack{config, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    stack.sessionEndGuard = std::make_shared<AccountSessionEndGuard>(config.url);
    // Must be settled before the clients below are built, because each of them receives its own
    // copy of the wrapper. The default one captures the guard's shared pointer, not the local
    // stack, so it stays valid after the stack is returned or destroyed.
    if (!dependencies.sessionEndGuarding) {
        dependencies.sessionEndGuarding = [guard = stack.sessionEndGuard](ExecuteFunction execute) {
            return guard->guarding(std::move(execute));
        };
    }
    stack.auth = makeAuth(config, dependencies.execute, *dependencies.timers, dependencies.sessionEndGuarding,
                          dependencies.now);
    stack.profiles =
        std::make_shared<AccountAPIProfileStore>(config.url, dependencies.execute, dependencies.sessionEndGuarding);
    stack.devices = std::make_shared<AccountAPIDeviceStore>(config.url, dependencies.execute, dependencies.now,
                                                            dependencies.sessionEndGuarding);
    stack.pendingDeletions =
        std::make_shared<PendingAccountDeletionStore>(*dependencies.defaults, *dependencies.notificationCenter);
    stack.terms = std::make_shared<UserDefaultsTermsAcceptanceStore>(*dependencies.defaults, dependencies.now);
    return stack;
}

} // namespace velmora
