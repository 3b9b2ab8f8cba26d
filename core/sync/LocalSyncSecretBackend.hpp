#pragma once

#include "platform/foundation/Bytes.hpp"

#include <optional>
#include <string>

namespace velmora {

// Where the peer-to-peer pairing keeps its secrets. Each operation may throw
// the backend's own error.
class LocalSyncSecretBackend {
public:
    virtual ~LocalSyncSecretBackend() = default;

    // Replaces any secret stored under the key.
    virtual void store(const Bytes& secret, const std::string& key) = 0;
    // Absent for a key with no secret.
    virtual std::optional<Bytes> retrieve(const std::string& key) = 0;
    // Removing a key with no secret succeeds.
    virtual void remove(const std::string& key) = 0;
};

} // namespace velmora
