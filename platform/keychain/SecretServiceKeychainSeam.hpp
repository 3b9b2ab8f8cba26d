#pragma once

#include "platform/keychain/KeychainSeam.hpp"

namespace velmora {

// Items in the desktop's Secret Service (gnome-keyring, KWallet, KeePassXC…)
// over D-Bus, in the default collection, under the schema "com.velmora.Keychain"
// with the attributes service, account and home. The data is kept as Base64
// text so that every byte survives services that store secrets as text.
//
// Calls are synchronous and run on the calling thread. There is no fallback:
// without a reachable Secret Service every call answers notAvailable.
class SecretServiceKeychainSeam final : public KeychainSeam {
public:
    KeychainStatus add(const KeychainItem& item) override;
    KeychainStatus update(const KeychainQuery& query, const Bytes& newData) override;
    KeychainReadResult read(const KeychainQuery& query) override;
    KeychainReadResult attributes(const KeychainQuery& query) override;
    KeychainStatus remove(const KeychainQuery& query) override;
    KeychainListResult accounts(const std::string& service, KeychainHome home) override;

private:
    KeychainReadResult lookup(const KeychainQuery& query, bool withData);
};

} // namespace velmora
