#pragma once

#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include <unistd.h>

namespace velmora::testing {

// Why the Secret Service tests cannot run here, or nothing when they must.
// scripts/with-session sets VELMORA_KEYRING_AVAILABLE=1 once its private
// gnome-keyring is up; from then on a keyring that does not work fails.
inline std::optional<std::string> keyringUnavailableReason() {
    const char* flag = std::getenv("VELMORA_KEYRING_AVAILABLE");
    if (flag != nullptr && std::string(flag) == "1") return std::nullopt;
    return "VELMORA_KEYRING_AVAILABLE is not set: run through scripts/with-session for a private, unlocked "
           "gnome-keyring";
}

// A service name no other run or test shares, so items never collide.
inline std::string uniqueTestService() {
    static const std::string run = [] {
        std::random_device random;
        return std::to_string(getpid()) + "." + std::to_string(random());
    }();
    static int counter = 0;
    return "com.velmora.tests.keychain." + run + "." + std::to_string(++counter);
}

} // namespace velmora::testing
