#pragma once

namespace velmora {

// Two homes found to hold different keys at one account.
enum class KeyConflict {
    dataProtectionAndLogin,
    wrappedAndLoginPlaintext,
    wrappedAndDataProtectionPlaintext,
};

} // namespace velmora
