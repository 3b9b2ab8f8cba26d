#pragma once

#include "platform/foundation/DefaultsValue.hpp"

namespace velmora {

// Where UserDefaults keeps its values between runs. load() is called once, when
// UserDefaults is made; save() after every change, with all values.
class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;
    virtual DefaultsValue::Dictionary load() = 0;
    // Throws when the values could not be kept.
    virtual void save(const DefaultsValue::Dictionary& values) = 0;
};

} // namespace velmora
