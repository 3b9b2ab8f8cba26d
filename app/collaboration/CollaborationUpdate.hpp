#pragma once

#include "app/collaboration/CollaborationUpdateType.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

namespace velmora {

// One realtime change to a shared pinboard; `data` is an object of the
// change's details, of any kind.
struct CollaborationUpdate {
    CollaborationUpdateType type = CollaborationUpdateType::pinboardUpdated;
    Uuid pinboardId;
    Date timestamp;
    Json data = Json::object();
};

} // namespace velmora
