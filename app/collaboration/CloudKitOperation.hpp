#pragma once

#include "app/collaboration/CloudKitOperationType.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

namespace velmora {

// One pending collaboration cloud operation, identified by `id`.
struct CloudKitOperation {
    Uuid id;
    CloudKitOperationType type;
    Date timestamp;
};

} // namespace velmora
