#pragma once

#include "app/crypto/ThreadObserverSlot.hpp"

namespace velmora {

// Hooks of the storage review.
struct StorageReview {
    // Told whether the orphan scan runs on the main thread.
    static ThreadObserverSlot orphanScanObserver;
};

} // namespace velmora
