/*
 * Holds secrets in a map from key to bytes. Each operation locks the same mutex, and a retrieved
 * secret is handed out by value, so callers hold no reference into the map.
 */
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"

namespace velmora {

void InMemoryLocalSyncSecretBackend::store(const Bytes& secret, const std::string& key) {
    MutexLock lock(mutex_);
    secrets_[key] = secret;
}

std::optional<Bytes> InMemoryLocalSyncSecretBackend::retrieve(const std::string& key) {
    MutexLock lock(mutex_);
    auto found = secrets_.find(key);
    if (found == secrets_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void InMemoryLocalSyncSecretBackend::remove(const std::string& key) {
    MutexLock lock(mutex_);
    secrets_.erase(key);
}

} // namespace velmora
