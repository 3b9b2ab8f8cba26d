/*
 * Turns a status into readable text that carries its number, whether or not the value has a name.
 */
#include "platform/keychain/KeychainStatus.hpp"

namespace velmora {

std::string keychainStatusName(KeychainStatus status) {
    // Stays null for a value outside the list, which the enum's 32-bit underlying type may hold.
    // The switch has no default, so the compiler can warn about an enumerator left out.
    const char* name = nullptr;
    switch (status) {
    case KeychainStatus::success: name = "errSecSuccess"; break;
    case KeychainStatus::userCanceled: name = "errSecUserCanceled"; break;
    case KeychainStatus::param: name = "errSecParam"; break;
    case KeychainStatus::authFailed: name = "errSecAuthFailed"; break;
    case KeychainStatus::notAvailable: name = "errSecNotAvailable"; break;
    case KeychainStatus::duplicateItem: name = "errSecDuplicateItem"; break;
    case KeychainStatus::itemNotFound: name = "errSecItemNotFound"; break;
    case KeychainStatus::interactionNotAllowed: name = "errSecInteractionNotAllowed"; break;
    case KeychainStatus::decode: name = "errSecDecode"; break;
    case KeychainStatus::missingEntitlement: name = "errSecMissingEntitlement"; break;
    }
    const std::string number = std::to_string(osStatus(status));
    if (name == nullptr) return "OSStatus " + number;
    return std::string(name) + " (" + number + ")";
}

} // namespace velmora
