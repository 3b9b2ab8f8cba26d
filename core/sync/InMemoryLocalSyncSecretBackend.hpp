/*
 * Declares a map-backed secret store whose operations share one mutex, so threads can use the same
 * instance; the secrets last only as long as the object.
 */
#pragma once

#include "core/sync/LocalSyncSecretBackend.hpp"
#include "platform/runtime/Mutex.hpp"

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
    Mutex mutex_;
    std::map<std::string, Bytes> secrets_ GUARDED_BY(mutex_);
};

} // namespace velmora
