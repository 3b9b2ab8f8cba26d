#pragma once

#include "platform/foundation/Bytes.hpp"

#include <string>

namespace velmora {

// One representation of the pasteboard's content: a type and its bytes.
struct PasteboardFlavor {
    std::string type;
    Bytes data;
};

} // namespace velmora
