// velmora_account_session_seed sign-in --state FILE --folder DIR --email ADDRESS
// velmora_account_session_seed check --state FILE --folder DIR
// velmora_account_session_seed join --port N --ca FILE --email ADDRESS --vault-key-file FILE
//
// Acts as the program on this session's keyring and settings, so that the real executable's launch
// finds an account exactly as it would have left it. The test account service runs in this process
// over the given state file and folder while the program works, then stops (its state stays).
//
// join: signs a computer in to an account of a running service (its port and CA), as a second or
// third computer of the account would be: the test made the user (its auth hash 64 "b"). The first
// computer to join makes the account's vault key, commits it on the profile and writes it to the
// key file (0600); the others read it from there. Each holds the key through the facade. Prints
// "joined account <id>".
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
#include "core/account/AccountServiceConfig.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/service/AccountService.hpp"
#include "core/account/service/AccountServiceFacade.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/AccountVaultSeed.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <filesystem>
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

    Composition(TestAccountService& service, velmora::UserDefaults& settings)
        : Composition(service.port(), service.caFile().string(), settings) {}
    Composition(std::uint16_t port, const std::string& caFile, velmora::UserDefaults& settings) {
        const auto config = velmora::AccountServiceConfig::configured(settings);
        if (!config || !config->hasIdentity()) throw std::runtime_error("the settings name no account service");
        egress = std::make_unique<velmora::NetworkEgress>(2, velmora::NetworkEgress::TestLoopbackRoute{port, caFile});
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
    velmora::testing::seedAccountVault(*composition.stack, *composition.facade);
    std::cout << "seeded account " << accountID << std::endl;
    return 0;
}

int join(std::uint16_t port, const std::string& caFile, velmora::UserDefaults& settings, const std::string& email,
         const std::filesystem::path& keyFile) {
    Composition composition(port, caFile, settings);
    const auto& sessions = composition.facade->sessions;
    velmora::syncWait(sessions->signIn(email, seedAuthHash));
    const auto userID = velmora::syncWait(sessions->currentUserID());
    if (!userID) throw std::runtime_error("the sign-in left no account");
    const std::string token = velmora::syncWait(sessions->currentAccessToken(false));
    const auto profile = velmora::syncWait(composition.stack->profiles->fetch(*userID, token));
    if (!profile) {
        const velmora::SymmetricKey vaultKey = velmora::testing::seedAccountVault(*composition.stack, *composition.facade);
        vaultKey.withUnsafeBytes(
            [&keyFile](std::span<const std::uint8_t> bytes) { velmora::Files::atomicWrite(keyFile, bytes, 0600); });
    } else {
        const velmora::Bytes bytes = velmora::Files::readFile(keyFile, 64);
        velmora::testing::seedAccountVault(*composition.stack, *composition.facade,
                                           velmora::SymmetricKey(std::span<const std::uint8_t>(bytes)));
    }
    std::cout << "joined account " << *userID << std::endl;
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
    if (step == "join") {
        if (argc % 2 != 0 || !options.contains("--port") || !options.contains("--ca") ||
            !options.contains("--email") || !options.contains("--vault-key-file")) {
            std::cerr << "usage: velmora_account_session_seed join --port N --ca FILE --email ADDRESS "
                         "--vault-key-file FILE\n";
            return 2;
        }
        try {
            velmora::UserDefaults settings(std::make_unique<velmora::JSONFileDefaultsStore>());
            const auto port = static_cast<std::uint16_t>(std::stoul(options["--port"]));
            return join(port, options["--ca"], settings, options["--email"], options["--vault-key-file"]);
        } catch (const std::exception& failure) {
            std::cerr << "velmora_account_session_seed: " << failure.what() << "\n";
            return 1;
        }
    }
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
