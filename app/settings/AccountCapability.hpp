#pragma once

namespace velmora {

class UserDefaults;

// Whether accounts are offered.
struct AccountCapability {
    // The environment's switch: true unless DISABLE_ACCOUNT is "1". Read on every call.
    static bool isEnabled();
    // Whether this computer can have an account at all: the environment's switch, and an
    // account service configured with its identity provider (this build ships none).
    static bool isEnabled(const UserDefaults& settings);
};

} // namespace velmora
