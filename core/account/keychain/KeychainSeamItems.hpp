#pragma once

#include "core/account/keychain/KeychainItemOperations.hpp"
#include "platform/keychain/KeychainSeam.hpp"

#include <memory>

namespace velmora {

// The production item interface: generic-password items of a KeychainSeam
// (the Secret Service in the app, a MemoryKeychainSeam in tests), addressed by
// service, account and home; the home is data-protection when the query asks
// for the data-protection keychain. A query's authentication context decides
// whether the keyring may prompt; a query without one may.
class KeychainSeamItems : public KeychainItemOperations {
public:
    explicit KeychainSeamItems(std::shared_ptr<KeychainSeam> seam) : seam_(std::move(seam)) {}

    KeychainCopyOutcome copyMatching(const KeychainDictionary& query) override;
    OSStatus add(const KeychainDictionary& item) override;
    OSStatus update(const KeychainDictionary& query, const KeychainDictionary& attributesToUpdate) override;
    OSStatus remove(const KeychainDictionary& query) override;

private:
    std::shared_ptr<KeychainSeam> seam_;
};

} // namespace velmora
