#pragma once

#include "core/sync/LocalSyncSecretBackend.hpp"

#include <map>
#include <mutex>

namespace velmora {

// Keeps the secrets in memory, for tests.
class InMemoryLocalSyncSecretBackend : public LocalSyncSecretBackend {
public:
    void store(const Bytes& secret, const std::string& key) override;
    std::optional<Bytes> retrieve(const std::string& key) override;
    void remove(const std::string& key) override;

private:
    std::mutex mutex_;
    std::map<std::string, Bytes> secrets_;
};

} // namespace velmora
