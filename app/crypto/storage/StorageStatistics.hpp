#pragma once

#include "app/crypto/ThreadObserverSlot.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velmora {

// What the payload folder holds, for the storage settings.
struct StorageStatistics {
    std::int64_t fileCount = 0;
    std::int64_t totalSize = 0;
    std::optional<Date> oldestFile;
    std::optional<Date> newestFile;
    std::filesystem::path storageDirectory;

    // Told whether the statistics scan runs on the main thread.
    static ThreadObserverSlot scanObserver;
};

} // namespace velmora
