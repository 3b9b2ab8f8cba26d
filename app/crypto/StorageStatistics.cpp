#include "app/crypto/StorageStatistics.hpp"

#include "app/crypto/StorageErase.hpp"
#include "app/crypto/StorageReview.hpp"

namespace velmora {

// The hook slots live here so that there is one of each per process.
ThreadObserverSlot StorageStatistics::scanObserver;
ThreadObserverSlot StorageErase::threadObserver;
ThreadObserverSlot StorageReview::orphanScanObserver;

} // namespace velmora
