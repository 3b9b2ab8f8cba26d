#pragma once

#include <mutex>

#include "platform/foundation/DefaultsStore.hpp"
#include "platform/runtime/Mutex.hpp"

namespace velmora {

// Keeps the values in memory only: for tests and runs that must not touch the
// user's settings. Can start with values, as if loaded from an earlier run.
class MemoryDefaultsStore : public DefaultsStore {
public:
    explicit MemoryDefaultsStore(DefaultsValue::Dictionary initialValues = {});

    DefaultsValue::Dictionary load() override;
    void save(const DefaultsValue::Dictionary& values) override;

    // What the last save() handed over (the initial values before any).
    DefaultsValue::Dictionary savedValues() const;

private:
    mutable Mutex mutex_;
    DefaultsValue::Dictionary values_ GUARDED_BY(mutex_);
};

} // namespace velmora
