#pragma once

#include "app/crypto/ThreadObserverSlot.hpp"

namespace velmora {

// Hooks of the payload erasure.
struct StorageErase {
    // Told whether a secure erase of one file runs on the main thread.
    static ThreadObserverSlot threadObserver;
};

} // namespace velmora
