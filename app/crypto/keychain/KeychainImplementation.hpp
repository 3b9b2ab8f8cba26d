#pragma once

namespace velmora {

// Which keychain home a data item lives in. Both are Secret Service items
// here; they differ by service suffix (".data" / ".data-protection").
enum class KeychainImplementation {
    fileBased,      // the "login" home
    dataProtection, // the "data-protection" home, the best plaintext home
};

// The display name used in log messages: "login" or "data-protection".
const char* keychainDisplayName(KeychainImplementation implementation);

} // namespace velmora
