#pragma once

#include "platform/keychain/KeychainSeam.hpp"

#include <memory>

namespace velmora {

class SecretServiceConnections;

// Items in the desktop's Secret Service (gnome-keyring, KWallet, KeePassXC…)
// over D-Bus, in the default collection, under the schema "com.velmora.Keychain"
// (its name stored as the item's "xdg:schema" attribute) with the attributes
// service, account and home. The data is kept as Base64 text so that every byte
// survives services that store secrets as text.
//
// Calls are synchronous and run on the calling thread, each on a private bus
// connection of the seam's own that no other thread uses meanwhile; connections
// are kept for the next call. Secrets cross the bus only inside an encrypted
// session (SecretServiceTransport.hpp): a service that refuses it counts as no
// keyring. There is no fallback: without a reachable Secret Service every call
// answers notAvailable.
class SecretServiceKeychainSeam final : public KeychainSeam {
public:
    SecretServiceKeychainSeam();
    ~SecretServiceKeychainSeam() override;

    KeychainStatus add(const KeychainItem& item) override;
    KeychainStatus update(const KeychainQuery& query, const Bytes& newData) override;
    KeychainReadResult read(const KeychainQuery& query) override;
    KeychainReadResult attributes(const KeychainQuery& query) override;
    KeychainStatus remove(const KeychainQuery& query) override;
    KeychainListResult accounts(const std::string& service, KeychainHome home) override;

private:
    KeychainReadResult lookup(const KeychainQuery& query, bool withData);

    std::unique_ptr<SecretServiceConnections> connections_;
};

} // namespace velmora
