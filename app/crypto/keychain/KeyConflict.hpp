#pragma once

#include <functional>
#include <string>

namespace velmora {

// Two homes found to hold different keys at one account.
enum class KeyConflict {
    dataProtectionAndLogin,
    wrappedAndLoginPlaintext,
    wrappedAndDataProtectionPlaintext,
};

// Told of a conflict found at `account`.
using KeyConflictHandler = std::function<void(const std::string& account, KeyConflict conflict)>;

} // namespace velmora
