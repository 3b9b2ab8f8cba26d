/*
 * Holds one dictionary behind a mutex; save replaces it whole, while load and savedValues return
 * copies made under the lock, so callers never share the stored one.
 */
#include "platform/foundation/MemoryDefaultsStore.hpp"

namespace velmora {

MemoryDefaultsStore::MemoryDefaultsStore(DefaultsValue::Dictionary initialValues)
    : values_(std::move(initialValues)) {}

DefaultsValue::Dictionary MemoryDefaultsStore::load() { return savedValues(); }

void MemoryDefaultsStore::save(const DefaultsValue::Dictionary& values) {
    MutexLock lock(mutex_);
    values_ = values;
}

DefaultsValue::Dictionary MemoryDefaultsStore::savedValues() const {
    MutexLock lock(mutex_);
    return values_;
}

} // namespace velmora
