/*
 * Builds the account objects on first demand and keeps them. enrollment() builds the facade on the
 * stack from service(), and facade() and restoreVaultKeyAtLaunch go through enrollment(). A flag
 * for each of the two stages makes its first answer final, including "none": switching accounts on
 * later changes nothing for this object. shutDownQueues stops what was built and builds nothing.
 */
#include "app/shell/assembly/AccountParts.hpp"

#include "core/account/AccountCapability.hpp"
#include "core/account/AccountServiceConfig.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/service/AccountService.hpp"
#include "core/account/service/AccountServiceFacade.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/JoinHandle.hpp"

namespace velmora {
namespace {

// The launch's vault-key restore, answered on the main executor in a turn of its own.
Task<void> restoreAccountVaultKey(std::shared_ptr<AccountEnrollment> enrollment, Executor& main,
                                  std::function<void(const PersistedVaultKeyRestore&)> done) {
    // The coroutine takes the enrollment and the callback by value, so they survive suspension;
    // the executor is a reference and must outlive the restore.
    auto restoring = AccountServiceFacade::restoreVaultKeyAtLaunch(std::move(enrollment));
    const PersistedVaultKeyRestore outcome = co_await std::move(restoring);
    // The outcome is copied into the closure because the coroutine's frame may be gone when the
    // posted work runs.
    main.post([done = std::move(done), outcome] { done(outcome); });
}

} // namespace

std::unique_ptr<AccountParts> AccountParts::build(Inputs inputs) {
    return std::unique_ptr<AccountParts>(new AccountParts(std::move(inputs)));
}

AccountParts::AccountParts(Inputs inputs) : inputs_(std::move(inputs)) {}

AccountParts::~AccountParts() = default;

const AccountServiceStack* AccountParts::service() {
    if (serviceResolved_) return service_.get();
    // Set before the work, so "accounts are off" is remembered and logged once. If building the
    // stack throws, later calls answer null instead of trying again.
    serviceResolved_ = true;
    if (!AccountCapability::isEnabled(*inputs_.settings)) {
        logger_.info("Accounts are off: no account service is configured with its identity provider");
        return nullptr;
    }
    AccountService::Dependencies dependencies;
    dependencies.execute = accountEgressExecute(*inputs_.egress, *inputs_.background);
    dependencies.timers = inputs_.background;
    dependencies.defaults = inputs_.settings;
    dependencies.notificationCenter = inputs_.notificationCenter;
    // The clock is captured by reference and must outlive the service's use of this function.
    dependencies.now = [&clock = *inputs_.clock] { return Date::fromTimePoint(clock.wallNow()); };
    service_ = std::make_unique<AccountServiceStack>(
        AccountService::makeStack(*AccountServiceConfig::configured(*inputs_.settings), std::move(dependencies)));
    return service_.get();
}

AccountServiceFacade* AccountParts::facade() {
    // Called for its side effect: it fills facade_ on the first call, and facade_ stays null when
    // accounts are off.
    enrollment();
    return facade_.get();
}

std::shared_ptr<AccountEnrollment> AccountParts::enrollment() {
    // A null facade after the first attempt means there was no service, and that answer is
    // repeated without another try.
    if (facadeResolved_) return facade_ ? facade_->enrollment : nullptr;
    facadeResolved_ = true;
    const AccountServiceStack* stack = service();
    if (stack == nullptr) return nullptr;
    AccountServiceFacade::Dependencies dependencies;
    // The in-memory variant keeps items within this process only, so they are gone after a
    // restart; the other one uses the desktop's Secret Service.
    dependencies.items = inputs_.inMemoryKeyring
                             ? std::make_shared<KeychainSeamItems>(std::make_shared<MemoryKeychainSeam>())
                             : std::make_shared<KeychainSeamItems>(std::make_shared<SecretServiceKeychainSeam>());
    dependencies.defaults = inputs_.settings;
    dependencies.background = inputs_.background;
    facade_ = std::make_unique<AccountServiceFacade>(AccountServiceFacade::make(*stack, std::move(dependencies)));
    AccountServiceFacade::install(facade_->enrollment);
    return facade_->enrollment;
}

void AccountParts::shutDownQueues() {
    // Reads the field rather than calling facade(), which would build the whole stack during
    // shutdown if nobody had asked for it before.
    if (!facade_) return;
    // Each may post to the other: what reaches a queue after it has stopped is dropped, and what the
    // last work of either asks of the egress still finds it running.
    facade_->enrollment->shutDownQueue();
    facade_->sessions->shutDownQueue();
}

bool AccountParts::restoreVaultKeyAtLaunch(std::function<void(const PersistedVaultKeyRestore&)> done) {
    const auto account = enrollment();
    // False means that `done` will not be called, so the caller has to carry on by itself. After
    // true, the outcome arrives later on the main executor.
    if (!account) return false;
    auto restoring = restoreAccountVaultKey(account, *inputs_.main, std::move(done));
    spawn(*inputs_.main, std::move(restoring));
    return true;
}

} // namespace velmora
