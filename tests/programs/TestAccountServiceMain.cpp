// velmora-test-account-service --state FILE --folder DIR [--port N]
// Runs the test account service until SIGTERM or SIGINT. Prints one line when it listens:
// "velmora-test-account-service listening on <port> ca <path> control <token>".
#include "tests/support/account_service/TestAccountService.hpp"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    std::optional<std::string> state;
    std::optional<std::string> folder;
    unsigned long port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--state") {
            state = argv[i + 1];
        } else if (name == "--folder") {
            folder = argv[i + 1];
        } else if (name == "--port") {
            port = std::strtoul(argv[i + 1], nullptr, 10);
        } else {
            std::cerr << "velmora-test-account-service: unknown argument " << name << "\n";
            return 2;
        }
    }
    if (!state || !folder || port > 65535 || argc % 2 == 0) {
        std::cerr << "usage: velmora-test-account-service --state FILE --folder DIR [--port N]\n";
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked before any thread starts, so only sigwait below receives them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        velmora::testing::TestAccountService service(*state, *folder);
        service.start(static_cast<std::uint16_t>(port));
        std::cout << "velmora-test-account-service listening on " << service.port() << " ca "
                  << service.caFile().string() << " control " << service.controlToken() << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        service.stop();
    } catch (const std::exception& failure) {
        std::cerr << "velmora-test-account-service: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
