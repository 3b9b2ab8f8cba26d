#pragma once

namespace velmora {

// What kind of vault the signed-in account has.
enum class AccountVaultState {
    none,        // no profile at the account service yet
    password,    // the profile holds a vault key wrapped with the password-derived key
    passwordless // the profile has no password-wrapped vault key
};

} // namespace velmora
