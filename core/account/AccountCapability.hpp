#pragma once

#include <map>
#include <string>

namespace velmora {

class UserDefaults;

// Whether accounts are offered, and whether the account starts locked.
struct AccountCapability {
    // The environment's switch: true unless DISABLE_ACCOUNT is "1". Read on every call.
    static bool isEnabled();
    // Whether this computer can have an account at all: the environment's switch, and an
    // account service configured with its identity provider (this build ships none).
    static bool isEnabled(const UserDefaults& settings);
    // True when VELMORA_START_LOCKED is exactly "1": this computer's stored vault key copy is not
    // read at launch. Read from the process environment on every call.
    static bool startsLocked();
    static bool startsLocked(const std::map<std::string, std::string>& environment);
};

} // namespace velmora
