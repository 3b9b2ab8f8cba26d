// velmora_account_session_seed sign-in --state FILE --folder DIR --email ADDRESS
// velmora_account_session_seed check --state FILE --folder DIR
//
// Acts as the program on this session's keyring and settings, so that the real executable's launch
// finds an account exactly as it would have left it. The test account service runs in this process
// over the given state file and folder while the program works, then stops (its state stays).
//
// sign-in: adds a confirmed user with a password, signs in through the real identity client over
// the account composition the program uses (the settings' account service, the Secret Service
// items), commits a fresh vault key on the account's profile and holds it through the facade,
// which writes the session item and this computer's stored copy. Prints "seeded account <id>".
// check: builds the same composition, which reads the stored session, and refreshes its access
// token on the service. Prints "check: signed in <id>" when the session is there and the service takes
// its refresh, "check: signed out" when there is none.
//
// Exits 0 when the step worked, 1 when it failed (the reason on stderr), 2 for a bad command line.
#include "core/account/AccountCrypto.hpp"
#include "core/account/AccountEnrollment.hpp"
#include "core/account/AccountProfile.hpp"
#include "core/account/AccountProfileStore.hpp"
#include "core/account/AccountService.hpp"
#include "core/account/AccountServiceConfig.hpp"
#include "core/account/AccountServiceFacade.hpp"
#include "core/account/AccountSessionManager.hpp"
#include "core/account/KeychainSeamItems.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

using velmora::testing::TestAccountService;

// The password's auth hash as the service stores it; the program never derives one.
const std::string seedAuthHash(64, 'b');

struct Composition {
    velmora::SerialQueue lookup{"velmora.accountSeed.lookup.v1"};
    velmora::SerialQueue timers{"velmora.accountSeed.timers.v1"};
    std::unique_ptr<velmora::NetworkEgress> egress;
    std::optional<velmora::AccountServiceStack> stack;
    std::optional<velmora::AccountServiceFacade> facade;

    Composition(TestAccountService& service, velmora::UserDefaults& settings) {
        const auto config = velmora::AccountServiceConfig::configured(settings);
        if (!config || !config->hasIdentity()) throw std::runtime_error("the settings name no account service");
        egress = std::make_unique<velmora::NetworkEgress>(
            2, velmora::NetworkEgress::TestLoopbackRoute{service.port(), service.caFile().string()});
        velmora::AccountService::Dependencies clients;
        clients.execute = velmora::accountEgressExecute(*egress, lookup);
        clients.timers = &timers;
        clients.defaults = &settings;
        clients.notificationCenter = &velmora::NotificationCenter::defaultCenter();
        stack.emplace(velmora::AccountService::makeStack(*config, std::move(clients)));
        velmora::AccountServiceFacade::Dependencies account;
        account.items = std::make_shared<velmora::KeychainSeamItems>(std::make_shared<velmora::SecretServiceKeychainSeam>());
        account.defaults = &settings;
        account.capabilityOverride = true;
        account.startsLockedOverride = false;
        facade.emplace(velmora::AccountServiceFacade::make(*stack, std::move(account)));
    }
    ~Composition() {
        facade.reset();
        stack.reset();
        egress->shutdown();
    }
};

int signIn(TestAccountService& service, velmora::UserDefaults& settings, const std::string& email) {
    const std::string accountID = service.createUser(email, seedAuthHash, true);
    Composition composition(service, settings);
    const auto& sessions = composition.facade->sessions;
    velmora::syncWait(sessions->signIn(email, seedAuthHash));
    const velmora::SymmetricKey vaultKey = velmora::AccountCrypto::generateVaultKey();
    const velmora::AccountCrypto::WrappedKey recovery = velmora::AccountCrypto::wrapVaultKey(
        vaultKey, velmora::AccountCrypto::generateRecoveryKey(), accountID, 1);
    const velmora::AccountProfile profile(std::nullopt, std::nullopt, recovery, std::nullopt, 1,
                                          velmora::AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
    const std::string token = velmora::syncWait(sessions->currentAccessToken(false));
    velmora::syncWait(composition.stack->profiles->insert(profile, accountID, token));
    velmora::syncWait(composition.facade->enrollment->holdVaultKey(vaultKey, accountID));
    std::cout << "seeded account " << accountID << std::endl;
    return 0;
}

int check(TestAccountService& service, velmora::UserDefaults& settings) {
    Composition composition(service, settings);
    const auto& sessions = composition.facade->sessions;
    if (velmora::syncWait(sessions->storedSessionUnreadable())) throw std::runtime_error("the stored session is unreadable");
    const auto userID = velmora::syncWait(sessions->currentUserID());
    if (!userID) {
        std::cout << "check: signed out" << std::endl;
        return 0;
    }
    velmora::syncWait(sessions->currentAccessToken(true, *userID));
    std::cout << "check: signed in " << *userID << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: velmora_account_session_seed sign-in|check --state FILE --folder DIR [--email ADDRESS]\n";
        return 2;
    }
    const std::string step = argv[1];
    std::map<std::string, std::string> options;
    for (int i = 2; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
    if ((step != "sign-in" && step != "check") || argc % 2 != 0 || !options.contains("--state") ||
        !options.contains("--folder") || (step == "sign-in" && !options.contains("--email"))) {
        std::cerr << "usage: velmora_account_session_seed sign-in|check --state FILE --folder DIR [--email ADDRESS]\n";
        return 2;
    }
    try {
        TestAccountService service(options["--state"], options["--folder"]);
        service.start();
        velmora::UserDefaults settings(std::make_unique<velmora::JSONFileDefaultsStore>());
        const int status = step == "sign-in" ? signIn(service, settings, options["--email"]) : check(service, settings);
        service.stop();
        return status;
    } catch (const std::exception& failure) {
        std::cerr << "velmora_account_session_seed: " << failure.what() << "\n";
        return 1;
    }
}
