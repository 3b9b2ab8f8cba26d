#pragma once

#include "core/account/keychain/KeychainItemOperations.hpp"

#include <memory>

namespace velmora {

// An authentication context that allows no interaction: a query carrying it answers -25308 where
// the keyring would have asked the person.
std::shared_ptr<AuthenticationContext> nonInteractiveAuthenticationContext();

// Item operations that never let the keyring prompt: every query or item
// that carries no authentication context is given one that allows no
// interaction before it is forwarded, so a locked keyring answers -25308
// instead of asking to be unlocked. A context already present is kept.
class NonInteractiveKeychainItems final : public KeychainItemOperations {
public:
    explicit NonInteractiveKeychainItems(std::shared_ptr<KeychainItemOperations> inner) : inner_(std::move(inner)) {}

    KeychainCopyOutcome copyMatching(const KeychainDictionary& query) override;
    OSStatus add(const KeychainDictionary& item) override;
    OSStatus update(const KeychainDictionary& query, const KeychainDictionary& attributesToUpdate) override;
    OSStatus remove(const KeychainDictionary& query) override;

private:
    const std::shared_ptr<KeychainItemOperations> inner_;
};

} // namespace velmora
