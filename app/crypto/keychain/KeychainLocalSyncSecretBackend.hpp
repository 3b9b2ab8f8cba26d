#pragma once

#include "core/sync/LocalSyncSecretBackend.hpp"

namespace velmora {

class KeychainManager;

// Keeps the peer-to-peer secrets as login-home data items of the keychain
// front. The front's KeychainError passes through unchanged.
class KeychainLocalSyncSecretBackend : public LocalSyncSecretBackend {
public:
    explicit KeychainLocalSyncSecretBackend(KeychainManager& keychain) : keychain_(keychain) {}

    void store(const Bytes& secret, const std::string& key) override;
    std::optional<Bytes> retrieve(const std::string& key) override;
    void remove(const std::string& key) override;

private:
    KeychainManager& keychain_;
};

} // namespace velmora
