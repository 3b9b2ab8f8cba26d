#pragma once

#include "core/account/keychain/AuthenticationContext.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

// A keychain status, as the system keychain reports it: 0 is success.
using OSStatus = std::int32_t;

namespace errSec {
inline constexpr OSStatus success = 0;
inline constexpr OSStatus userCanceled = -128;
inline constexpr OSStatus param = -50;
inline constexpr OSStatus notAvailable = -25291;
inline constexpr OSStatus authFailed = -25293;
inline constexpr OSStatus duplicateItem = -25299;
inline constexpr OSStatus itemNotFound = -25300;
inline constexpr OSStatus interactionNotAllowed = -25308;
inline constexpr OSStatus decode = -26275;
inline constexpr OSStatus missingEntitlement = -34018;
} // namespace errSec

// One attribute value of a keychain query or item.
using KeychainValue = std::variant<bool, std::int64_t, std::string, Bytes, std::shared_ptr<AuthenticationContext>>;

// A keychain query or item: attribute name to value.
using KeychainDictionary = std::map<std::string, KeychainValue>;

// Attribute names and the constant values they take.
namespace keychainAttr {
inline constexpr const char* itemClass = "class";
inline constexpr const char* service = "service";
inline constexpr const char* account = "account";
inline constexpr const char* valueData = "valueData";
inline constexpr const char* accessible = "accessible";
inline constexpr const char* synchronizable = "synchronizable";
inline constexpr const char* accessGroup = "accessGroup";
inline constexpr const char* useDataProtectionKeychain = "useDataProtectionKeychain";
inline constexpr const char* returnData = "returnData";
inline constexpr const char* returnAttributes = "returnAttributes";
inline constexpr const char* matchLimit = "matchLimit";
inline constexpr const char* useAuthenticationContext = "useAuthenticationContext";
inline constexpr const char* useAuthenticationUI = "useAuthenticationUI";
inline constexpr const char* useOperationPrompt = "useOperationPrompt";

// Values of itemClass.
inline constexpr const char* classGenericPassword = "genericPassword";
// Values of accessible.
inline constexpr const char* accessibleWhenUnlockedThisDeviceOnly = "whenUnlockedThisDeviceOnly";
inline constexpr const char* accessibleAfterFirstUnlock = "afterFirstUnlock";
inline constexpr const char* accessibleWhenUnlocked = "whenUnlocked";
// Value of synchronizable in a query that matches items either way.
inline constexpr const char* synchronizableAny = "any";
// Values of matchLimit. A query with matchLimitAll and returnAttributes, and
// without an account, lists the service's items.
inline constexpr const char* matchLimitOne = "one";
inline constexpr const char* matchLimitAll = "all";
// Value of useAuthenticationUI: fail instead of prompting.
inline constexpr const char* authenticationUIFail = "fail";
} // namespace keychainAttr

// What copyMatching found: the item's bytes (returnData), its attributes
// (returnAttributes), or the attributes of every item a listing matched.
using KeychainCopyResult = std::variant<Bytes, KeychainDictionary, std::vector<KeychainDictionary>>;

struct KeychainCopyOutcome {
    OSStatus status = errSec::success;
    std::optional<KeychainCopyResult> result;
};

// The item interface every keychain call of the app goes through. No
// operation throws: every outcome is a status.
class KeychainItemOperations {
public:
    virtual ~KeychainItemOperations() = default;

    virtual KeychainCopyOutcome copyMatching(const KeychainDictionary& query) = 0;
    virtual OSStatus add(const KeychainDictionary& item) = 0;
    virtual OSStatus update(const KeychainDictionary& query, const KeychainDictionary& attributesToUpdate) = 0;
    virtual OSStatus remove(const KeychainDictionary& query) = 0;
};

} // namespace velmora
