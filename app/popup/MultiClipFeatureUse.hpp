#pragma once

namespace velmora {

// Told each time the user uses a multi-clip feature on the app's paste stack.
// The multi-clip tip answers it and never shows again.
class MultiClipFeatureUse {
public:
    virtual ~MultiClipFeatureUse() = default;
    virtual void recordFeatureUsed() = 0;
};

} // namespace velmora
