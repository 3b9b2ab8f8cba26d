#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The result of a keychain item call, carrying the platform keychain's status
// codes so that callers compare and report the same numbers everywhere.
// Any other 32-bit value may also occur; keychainStatusName() then prints it.
enum class KeychainStatus : std::int32_t {
    success = 0,                     // errSecSuccess
    userCanceled = -128,             // errSecUserCanceled: the user dismissed the prompt
    param = -50,                     // errSecParam: a query the keychain cannot take
    authFailed = -25293,             // errSecAuthFailed
    notAvailable = -25291,           // errSecNotAvailable: no keyring reachable
    duplicateItem = -25299,          // errSecDuplicateItem
    itemNotFound = -25300,           // errSecItemNotFound
    interactionNotAllowed = -25308,  // errSecInteractionNotAllowed: locked, and no prompt allowed
    decode = -26275,                 // errSecDecode: stored data could not be read back
    missingEntitlement = -34018,     // errSecMissingEntitlement
};

constexpr std::int32_t osStatus(KeychainStatus status) { return static_cast<std::int32_t>(status); }

// "errSecItemNotFound (-25300)"; a value without a name prints as "OSStatus -1".
std::string keychainStatusName(KeychainStatus status);

} // namespace velmora
