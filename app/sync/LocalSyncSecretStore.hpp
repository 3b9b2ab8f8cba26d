#pragma once

#include <string>
#include <vector>

namespace velmora {

// Where the secrets of paired peers live, as far as pairing reads it. The
// peer-to-peer layer implements it over the keychain.
class LocalSyncSecretStore {
public:
    virtual ~LocalSyncSecretStore() = default;

    // The ids of paired peers whose stored pairing record is missing, unreadable
    // or unusable. May throw the store's own error.
    virtual std::vector<std::string> peersNeedingRepair() = 0;
};

} // namespace velmora
