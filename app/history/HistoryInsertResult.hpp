#pragma once

#include "app/model/VelmoraItem.hpp"

#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

// What putting one clip into the history pushed out under the item cap.
struct HistoryInsertResult {
    std::vector<VelmoraItem> evicted;
    // Ids of evicted clips whose payloads now belong to Recently Deleted.
    std::unordered_set<std::string> keptInRecentlyDeleted;
};

} // namespace velmora
