#include "app/crypto/storage/StorageStatistics.hpp"

#include "app/crypto/storage/StorageErase.hpp"
#include "app/crypto/storage/StorageReview.hpp"

namespace velmora {

// The hook slots live here so that there is one of each per process.
ThreadObserverSlot StorageStatistics::scanObserver;
ThreadObserverSlot StorageErase::threadObserver;
ThreadObserverSlot StorageReview::orphanScanObserver;

} // namespace velmora
